#include "StandInPageView.h"

#include <QFile>
#include <QVBoxLayout>

#include "LogCategories.h"
#include "PortalOrigins.h"

namespace velquist {

namespace {

const QString kTestBuild = QStringLiteral(
    "测试版本：本程序没有网页引擎，只供测试，不可发布。\n"
    "Test build without a web engine: for tests only, never to be shipped.\n\n%1");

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
}

void StandInPageView::load(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !PortalOrigins::contains(address)) {
        qCInfo(lcBrowser) << "refused to load" << address.toDisplayString() << "outside the portal";
        return;
    }
    show(address);
}

void StandInPageView::reload() {
    if (!address_.isEmpty()) show(address_);
}

// Its pages never fail: there is nothing to stand in for.
void StandInPageView::setShowsOwnPage(bool) {}

double StandInPageView::zoomFactor() const { return zoom_; }

void StandInPageView::setZoomFactor(double factor) { zoom_ = factor; }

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
