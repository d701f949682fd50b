#include "AboutDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

#include "AboutTexts.h"
#include "SongFont.h"
#include "Twips.h"
#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Twips::ToPixels(left, top, width, height));
}

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    return label;
}

void setTextColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

QLabel* makePicture(QWidget* parent, const char* name, const char* resource) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setPixmap(QPixmap(QString::fromLatin1(resource)));
    picture->setScaledContents(true);
    picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

}  // namespace

AboutDialog::AboutDialog(std::function<void(const QString&)> openOutside, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), openOutside_(std::move(openOutside)) {
    setObjectName(QStringLiteral("AboutDialog"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(Twips::SizeToPixels(6330, 4665));

    heading = makeLabel(this, "heading");
    Place(heading, 360, 72, 3255, 240);
    heading->setFont(songFont(10.5, true));
    setTextColour(heading, palette().color(QPalette::Window));

    versionLabel = makeLabel(this, "versionLabel");
    Place(versionLabel, 120, 1680, 3975, 255);

    // Qt has no desktop colour; the palette's link colour plays its part for the two links.
    const QColor linkColour = palette().color(QPalette::Link);
    portalLink = makeLabel(this, "portalLink");
    Place(portalLink, 120, 2235, 3735, 255);
    setTextColour(portalLink, linkColour);
    portalLink->setCursor(Qt::PointingHandCursor);
    agreementLink = makeLabel(this, "agreementLink");
    Place(agreementLink, 5160, 2235, 1095, 255);
    setTextColour(agreementLink, linkColour);
    agreementLink->setCursor(Qt::PointingHandCursor);

    agreementBox = new QPlainTextEdit(this);
    agreementBox->setObjectName(QStringLiteral("agreementBox"));
    agreementBox->setFrameStyle(QFrame::NoFrame);
    agreementBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agreementBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agreementBox->document()->setDocumentMargin(2);
    Place(agreementBox, 120, 2608, 6070, 1376);

    closePicture = makePicture(this, "closePicture", ":/pictures/about-close.png");
    Place(closePicture, 5591, 22, 675, 240);
    okPicture = makePicture(this, "okPicture", ":/pictures/about-ok.png");
    Place(okPicture, 5128, 4170, 1095, 345);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    Place(okButton, 8565, 8265, 1500, 345);
    okButton->setDefault(true);

    for (QLabel* clickable : {portalLink, agreementLink, closePicture, okPicture})
        clickable->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, &AboutDialog::okButtonClicked);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }

    fillTexts();
}

void AboutDialog::fillTexts() {
    const QString version = ownVersionText();
    heading->setText(QStringLiteral("关于Orrinda") + version);
    versionLabel->setText(QStringLiteral("Velquist ") + version);
    portalLink->setText(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/"));
    agreementLink->setText(QStringLiteral("查看用户协议"));
    agreementBox->setPlainText(agreementText());
    agreementBox->setEnabled(false);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* control = static_cast<QWidget*>(watched);
        if (control->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (watched == portalLink) portalLinkClicked();
            if (watched == agreementLink) agreementLinkClicked();
            if (watched == closePicture) closePictureClicked();
            if (watched == okPicture) okPictureClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), QPixmap(QStringLiteral(":/pictures/about-back.png")));
}

void AboutDialog::portalLinkClicked() {
    if (openOutside_) openOutside_(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/"));
}

void AboutDialog::agreementLinkClicked() {
    if (openOutside_) openOutside_(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/agreement.php"));
}

void AboutDialog::closePictureClicked() { close(); }

void AboutDialog::okPictureClicked() { close(); }

void AboutDialog::okButtonClicked() { close(); }

}  // namespace velquist
