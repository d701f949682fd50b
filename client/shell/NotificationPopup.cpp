#include "NotificationPopup.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "AccessibleControl.h"
#include "PictureLink.h"
#include "PopupSlide.h"
#include "PortalAddress.h"
#include "SongFont.h"
#include "Taskbar.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "WindowPlacement.h"

namespace velquist {

NotificationPopup::NotificationPopup(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("NotificationPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // It appears without being asked for: screen readers read it out as an alert, named by its heading.
    AccessibleControl::install();
    setProperty("accessibleRole", static_cast<int>(QAccessible::AlertMessage));
    setWindowTitle(QStringLiteral("热点导航"));

    web = new WebBrowser(this);
    web->setObjectName(QStringLiteral("web"));
    // A pop-up that cannot show the portal's page shows nothing rather than a page about the failure.
    web->setShowsOwnPage(false);
    web->setProperty("accessibleRole", static_cast<int>(QAccessible::Grouping));
    web->setAccessibleName(QStringLiteral("热点导航"));

    auto* closeButton = new PictureLink(this, QAccessible::PushButton);
    closeButton->setAccessibleName(QStringLiteral("关闭"));
    connect(closeButton, &PictureLink::activated, this, &NotificationPopup::closePictureClicked);
    closePicture = closeButton;
    closePicture->setObjectName(QStringLiteral("closePicture"));
    closePicture->setPixmap(QPixmap(QStringLiteral(":/pictures/ad-close.png")));
    closePicture->setScaledContents(true);
    closePicture->setGeometry(Twips::ToPixels(4440, 105, 195, 165));
    closePicture->setCursor(Qt::PointingHandCursor);
    onClick(closePicture, [this] { closePictureClicked(); });

    heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setAttribute(Qt::WA_TranslucentBackground);
    heading->setFont(songFont(10.5));
    QPalette labelPalette = heading->palette();
    labelPalette.setColor(QPalette::WindowText, palette().color(QPalette::Window));
    heading->setPalette(labelPalette);
    heading->resize(Twips::SizeToPixels(3015, 255));

    slideTimer.setInterval(1);
    closeTimer.setInterval(60000);
    closeTimer.setSingleShot(true);
    connect(&slideTimer, &QTimer::timeout, this, &NotificationPopup::slideStep);
    connect(&closeTimer, &QTimer::timeout, this, &NotificationPopup::closeTimerElapsed);

    placeAndLoad();
    slideTimer.start();
}

void NotificationPopup::placeAndLoad() {
    targetHeight_ = kPopupFullHeightTwips;
    heading->move(Twips::PointToPixels(75, 90));
    heading->setText(QStringLiteral("热点导航"));

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const double screenHeight = Twips::FromPixelsY(desktop.height());
    const double top = screenHeight - taskbarHeight();
    const int width = Twips::ToPixelsX(kPopupWidthTwips);
    setGeometry(desktop.x() + desktop.width() - width, desktop.y() + Twips::ToPixelsY(top), width, 0);

    web->navigate(portalAddress("/vlq_client.php?do=ad"));
}

void NotificationPopup::open() {
    opened_ = true;
    if (height() > 0) show();
}

void NotificationPopup::resizeEvent(QResizeEvent*) {
    web->moveTwips(0, 375, Twips::FromPixelsX(width()), 3105);
}

void NotificationPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), QPixmap(QStringLiteral(":/pictures/ad-back.png")));
}

void NotificationPopup::slideStep() {
    const PopupSlideFrame next = popupSlideStep(y(), height(), Twips::PerPixelY(), targetHeight_);
    setGeometry(x(), next.topPx, width(), next.heightPx);
    if (opened_ && !isVisible() && height() > 0) show();
    if (next.finished) {
        slideTimer.stop();
        closeTimer.start();
    }
}

void NotificationPopup::closeTimerElapsed() { close(); }

void NotificationPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (announced_) return;
    announced_ = true;
    AccessibleControl::announce(this);
}

void NotificationPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NotificationPopup::closeEvent(QCloseEvent* event) {
    slideTimer.stop();
    closeTimer.stop();
    QWidget::closeEvent(event);
}

void NotificationPopup::closePictureClicked() { close(); }

}  // namespace velquist
