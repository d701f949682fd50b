#include "PortalNotices.h"

#include <QPixmap>

#include <algorithm>

#include "LogCategories.h"
#include "MainWindow.h"
#include "TrayIcon.h"
#include "UnreadCount.h"

namespace velquist {

namespace {

PortalNotices* g_installed = nullptr;

constexpr qsizetype kMaxTitle = 200;
constexpr qsizetype kMaxText = 1000;

// A page's text as the tray shows it: bounded, without control characters but line breaks, and with no
// "<" a notification service or Qt's balloon could take for markup.
QString plainNoticeText(const QString& text, qsizetype maxChars) {
    QString plain;
    plain.reserve(std::min(text.size(), maxChars + 1));
    for (const QChar c : text) {
        if (plain.size() >= maxChars) {
            if (plain.back().isHighSurrogate()) plain.chop(1);  // never half a character
            plain += QChar(0x2026);
            break;
        }
        if (c == QLatin1Char('<'))
            plain += QChar(0xff1c);
        else if (c == QLatin1Char('\n') || !(c.category() == QChar::Other_Control || c == QChar(0x2028)))
            plain += c;
    }
    return plain;
}

}  // namespace

PortalNotices::PortalNotices(TrayIcon& tray, std::function<void()> showMainWindow, QObject* parent)
    : QObject(parent), tray_(tray), showMainWindow_(std::move(showMainWindow)) {
    g_installed = this;
    setPageNotificationPresenter(
        [this](std::unique_ptr<PageNotification> notification) { present(std::move(notification)); });
}

PortalNotices::~PortalNotices() {
    if (g_installed == this) {
        g_installed = nullptr;
        setPageNotificationPresenter({});
    }
    if (current_ != nullptr) current_->dismiss();
}

void PortalNotices::present(std::unique_ptr<PageNotification> notification) {
    if (notification == nullptr) return;
    if (!MainWindow::trayAvailable() || !tray_.isOn()) {
        qCInfo(lcBrowser) << "a notification of" << notification->origin().toDisplayString()
                          << "is not shown: no tray icon";
        notification->dismiss();
        return;
    }
    if (current_ != nullptr) current_->dismiss();
    forget();
    current_ = std::move(notification);
    PageNotification* shown = current_.get();
    connect(shown, &PageNotification::closedByPage, this, [this, shown] {
        if (current_.get() == shown) forget();
    });
    QString title = plainNoticeText(shown->title(), kMaxTitle);
    if (title.trimmed().isEmpty()) title = QStringLiteral("Orrinda");
    const QImage image = shown->icon();
    const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    qCInfo(lcBrowser) << "showing a notification of" << shown->origin().toDisplayString();
    tray_.showMessage(title, plainNoticeText(shown->message(), kMaxText), icon, [this] { onClicked(); });
    shown->markShown();
}

void PortalNotices::showTitle(const QString& title) {
    tray_.setUnreadCount(unreadCountInTitle(title).value_or(0));
}

PageNotification* PortalNotices::current() const { return current_.get(); }

void PortalNotices::onClicked() {
    if (showMainWindow_) showMainWindow_();
    if (current_ == nullptr) return;
    qCInfo(lcBrowser) << "the member clicked a notification of" << current_->origin().toDisplayString();
    // The balloon is gone once clicked: the page hears the click, then that it closed.
    current_->click();
    current_->dismiss();
    forget();
}

// Let go later: the notification may be in the middle of telling that it closed.
void PortalNotices::forget() {
    if (current_ == nullptr) return;
    current_->disconnect(this);
    current_.release()->deleteLater();
}

}  // namespace velquist
