#include "StandInPageView.h"

#include <QFile>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "LogCategories.h"
#include "MessageBox.h"
#include "PortalOrigins.h"

namespace velquist {

namespace {

const QString kTestBuild = QStringLiteral(
    "测试版本：本程序没有网页引擎，只供测试，不可发布。\n"
    "Test build without a web engine: for tests only, never to be shipped.\n\n%1");

const QString kCannotPrint = QStringLiteral("测试版本没有网页引擎，不能打印页面。");

void appendToNavigationLog(const QUrl& address) {
    const QString path = qEnvironmentVariable("VELQUIST_STANDIN_NAVIGATION_LOG");
    if (path.isEmpty()) return;
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::WriteOnly)) {
        qCInfo(lcBrowser) << "cannot append to the navigation log" << path;
        return;
    }
    log.write(address.toString(QUrl::FullyEncoded).toUtf8() + '\n');
}

// As many pages back as the engine keeps.
constexpr qsizetype kHistoryLength = 50;

}  // namespace

StandInPageView::StandInPageView(QWidget* parent) : PageView(parent), text_(new QLabel(this)) {
    text_->setObjectName(QStringLiteral("standInText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setAutoFillBackground(true);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    text_->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    text_->setText(kTestBuild.arg(QString()));
    // Takes the focus as a page does, so that the browser control's keys reach it.
    setFocusPolicy(Qt::StrongFocus);
}

void StandInPageView::load(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !PortalOrigins::contains(address)) {
        qCInfo(lcBrowser) << "refused to load" << address.toDisplayString() << "outside the portal";
        return;
    }
    history_.resize(shown_ + 1);
    history_.append(address);
    if (history_.size() > kHistoryLength) history_.removeFirst();
    shown_ = history_.size() - 1;
    show(address);
}

void StandInPageView::reload() {
    if (!address_.isEmpty()) show(address_);
}

// Its pages never fail: there is nothing to stand in for.
void StandInPageView::setShowsOwnPage(bool) {}

double StandInPageView::zoomFactor() const { return zoom_; }

void StandInPageView::setZoomFactor(double factor) { zoom_ = factor; }

void StandInPageView::findText(const QString& text, bool) {
    if (!text.isEmpty()) qCInfo(lcBrowser) << "the stand-in page cannot search for text";
    emit textFound(0, 0);
}

void StandInPageView::goBack() {
    if (canGoBack()) show(history_.at(--shown_));
}

void StandInPageView::goForward() {
    if (canGoForward()) show(history_.at(++shown_));
}

bool StandInPageView::canGoBack() const { return shown_ > 0; }

bool StandInPageView::canGoForward() const { return shown_ + 1 < history_.size(); }

void StandInPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        goBack();
    } else if (event->button() == Qt::ForwardButton) {
        goForward();
    } else {
        PageView::mouseReleaseEvent(event);
    }
}

void StandInPageView::print() {
    qCInfo(lcBrowser) << "the test build without a web engine cannot print";
    MessageBox::Show(window(), kCannotPrint, QStringLiteral("Orrinda"), QMessageBox::Information,
                     QMessageBox::Ok);
}

// Its page is a label: there is no renderer to let go while hidden.
void StandInPageView::setHiddenFromMember(bool hidden) {
    qCInfo(lcBrowser) << "stand-in page" << (hidden ? "hidden" : "shown") << "(nothing to let go)";
}

QUrl StandInPageView::address() const { return address_; }

void StandInPageView::show(const QUrl& address) {
    address_ = address;
    text_->setText(kTestBuild.arg(address.toDisplayString()));
    qCInfo(lcBrowser) << "stand-in page for" << address.toDisplayString();
    appendToNavigationLog(address);
    emit loadRequested(address);
}

}  // namespace velquist
