/*
 * A frameless tool window that slides an advertisement page up from the taskbar's top edge at the
 * right of the primary screen, then closes itself. The constructor builds the web view, the close
 * picture and the caption. Form_Load sets the starting geometry with zero height and loads the
 * portal's ad page. timAni then grows the window one AdSlideStep at a time, and once a step
 * reports finished, timClose closes it a minute later. Open only marks the window as wanted, so it
 * is shown as soon as it has height.
 */
#include "frmAD.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "AdSlide.h"
#include "GetTaskbarHeight.h"
#include "ShellFont.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "velquist/BuildConfig.h"

namespace velquist {

frmAD::frmAD(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmAD"));
    // Closing deletes the window, whether through timClose or a click on the picture, so no caller
    // may use it after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);

    web = new WebBrowser(this);
    web->setObjectName(QStringLiteral("web"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/ad-close.png")));
    Image1->setScaledContents(true);
    Image1->setGeometry(Twips::ToPixels(4440, 105, 195, 165));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setFont(SongFont(10.5));
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::WindowText, palette().color(QPalette::Window));
    Label1->setPalette(labelPalette);
    Label1->resize(Twips::SizeToPixels(3015, 255));

    // timClose fires once, 60000 ms after the slide has finished; timAni steps the slide every
    // millisecond until then.
    timAni.setInterval(1);
    timClose.setInterval(60000);
    timClose.setSingleShot(true);
    connect(&timAni, &QTimer::timeout, this, &frmAD::timAni_Timer);
    connect(&timClose, &QTimer::timeout, this, &frmAD::timClose_Timer);

    Form_Load();
    timAni.start();
}

void frmAD::Form_Load() {
    targetHeight_ = kAdFullHeightTwips;
    Label1->move(Twips::PointToPixels(75, 90));
    Label1->setText(QStringLiteral("热点导航"));

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the position is worked out for a 1024×768 desktop at the origin.
    const QRect desktop = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const double screenHeight = Twips::FromPixelsY(desktop.height());
    const double top = screenHeight - GetTaskbarHeight();
    const int width = Twips::ToPixelsX(kAdWidthTwips);
    // The right edge sits flush with the desktop's, the top at the taskbar's top in twips
    // converted back to pixels, and the height is zero; each timAni step grows it from here.
    setGeometry(desktop.x() + desktop.width() - width, desktop.y() + Twips::ToPixelsY(top), width, 0);

    web->Navigate2(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/vlq_client.php?do=ad"));
}

void frmAD::Open() {
    opened_ = true;
    if (height() > 0) show();
}

void frmAD::resizeEvent(QResizeEvent*) { web->Move(0, 375, Twips::FromPixelsX(width()), 3105); }

void frmAD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), QPixmap(QStringLiteral(":/pictures/ad-back.png")));
}

void frmAD::timAni_Timer() {
    const AdSlideFrame next = AdSlideStep(y(), height(), Twips::PerPixelY(), targetHeight_);
    setGeometry(x(), next.topPx, width(), next.heightPx);
    // An Open call made while the window had no height only set opened_; this shows the window on
    // the first step that gives it height.
    if (opened_ && !isVisible() && height() > 0) show();
    if (next.finished) {
        timAni.stop();
        timClose.start();
    }
}

void frmAD::timClose_Timer() { close(); }

void frmAD::closeEvent(QCloseEvent* event) {
    timAni.stop();
    timClose.stop();
    QWidget::closeEvent(event);
}

bool frmAD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click: pressed and released on the picture, not dragged off it.
        if (Image1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) Image1_Click();
        // Every left release on the picture is consumed, including one that ends outside it, which
        // closes nothing.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmAD::Image1_Click() { close(); }

}  // namespace velquist
