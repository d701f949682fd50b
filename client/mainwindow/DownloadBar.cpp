#include "DownloadBar.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "DownloadList.h"
#include "DownloadTexts.h"
#include "LogCategories.h"

namespace velquist {

namespace {

std::function<bool(const QUrl&)>& OpenerForTesting() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

const QString kBarName = QStringLiteral("下载");
const QString kCancel = QStringLiteral("取消");
const QString kOpen = QStringLiteral("打开");
const QString kOpenFolder = QStringLiteral("打开文件夹");
const QString kClose = QStringLiteral("关闭");
const QString kCannotOpen = QStringLiteral("系统无法打开“%1”");

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

}  // namespace

DownloadBar::DownloadBar(QWidget* parent) : QWidget(parent), list_(DownloadList::current()) {
    setObjectName(QStringLiteral("downloadBar"));
    setAccessibleName(kBarName);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF2, 0xF4, 0xF7));
    setPalette(palette);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("downloadText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("downloadProgress"));
    progress_->setAccessibleName(kBarName);
    progress_->setTextVisible(false);
    progress_->setFixedSize(120, 8);
    cancel_ = makeButton(this, QStringLiteral("downloadCancel"), kCancel);
    open_ = makeButton(this, QStringLiteral("downloadOpen"), kOpen);
    openFolder_ = makeButton(this, QStringLiteral("downloadOpenFolder"), kOpenFolder);
    close_ = makeButton(this, QStringLiteral("downloadClose"), kClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(6);
    layout->addWidget(text_, 1);
    layout->addWidget(progress_);
    layout->addWidget(cancel_);
    layout->addWidget(open_);
    layout->addWidget(openFolder_);
    layout->addWidget(close_);
    connect(cancel_, &QPushButton::clicked, this, &DownloadBar::onCancel);
    connect(open_, &QPushButton::clicked, this, &DownloadBar::onOpen);
    connect(openFolder_, &QPushButton::clicked, this, &DownloadBar::onOpenFolder);
    connect(close_, &QPushButton::clicked, this, &DownloadBar::onClose);
    if (list_ != nullptr) {
        connect(list_, &DownloadList::added, this, &DownloadBar::onAdded);
        connect(list_, &DownloadList::changed, this, &DownloadBar::onChanged);
        connect(list_, &DownloadList::finished, this, &DownloadBar::onFinished);
    }
    hide();
}

void DownloadBar::setOpenerForTesting(std::function<bool(const QUrl&)> opener) {
    OpenerForTesting() = std::move(opener);
}

void DownloadBar::showDownload(int id) {
    shown_ = id;
    refresh();
    show();
}

void DownloadBar::refresh() {
    const auto entry = list_ != nullptr ? list_->entry(shown_) : std::nullopt;
    if (!entry) {
        shown_ = 0;
        hide();
        return;
    }
    const bool running = entry->state == DownloadList::State::Running;
    const bool done = entry->state == DownloadList::State::Done;
    text_->setText(running ? downloadProgressText(*entry) : downloadEndText(*entry));
    text_->setAccessibleName(text_->text());
    const int percent = downloadPercent(entry->received, entry->total);
    progress_->setVisible(running);
    // Without a known size the bar runs to and fro.
    progress_->setRange(0, percent < 0 ? 0 : 100);
    progress_->setValue(qMax(percent, 0));
    cancel_->setVisible(running);
    // A file that runs a program is not started from here: the folder shows it for what it is.
    open_->setVisible(done && !entry->runsCode);
    openFolder_->setVisible(done);
    close_->setVisible(!running);
}

void DownloadBar::onAdded(int id) { showDownload(id); }

void DownloadBar::onChanged(int id) {
    if (id == shown_) refresh();
}

void DownloadBar::onFinished(int id) {
    if (id != shown_) return;
    refresh();
    // The notice takes the keyboard's attention only where the member already is.
    if (close_->isVisible() && isActiveWindow()) close_->setFocus();
}

void DownloadBar::onCancel() {
    if (list_ != nullptr) list_->cancel(shown_);
}

void DownloadBar::onOpen() {
    const auto entry = list_ != nullptr ? list_->entry(shown_) : std::nullopt;
    if (entry) open(QUrl::fromLocalFile(entry->path));
}

void DownloadBar::onOpenFolder() {
    const auto entry = list_ != nullptr ? list_->entry(shown_) : std::nullopt;
    if (entry) open(QUrl::fromLocalFile(QFileInfo(entry->path).absolutePath()));
}

void DownloadBar::onClose() {
    // Back to a download that still runs, if any; otherwise the bar goes.
    const QList<int> running = list_ != nullptr ? list_->running() : QList<int>();
    if (!running.isEmpty()) {
        showDownload(running.last());
        return;
    }
    shown_ = 0;
    hide();
}

void DownloadBar::open(const QUrl& address) {
    const bool opened = OpenerForTesting() ? OpenerForTesting()(address) : QDesktopServices::openUrl(address);
    if (opened) return;
    qCInfo(lcBrowser) << "the system could not open" << address.toDisplayString();
    text_->setText(kCannotOpen.arg(address.toLocalFile()));
}

}  // namespace velquist
