#include "AboutDialog.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "AboutTexts.h"
#include "PictureLink.h"
#include "PortalAddress.h"
#include "SongFont.h"
#include "Twips.h"
#include "WindowPlacement.h"

namespace velquist {

namespace {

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

PictureLink* makeLink(QWidget* parent, const char* name) {
    auto* link = new PictureLink(parent, QAccessible::Link);
    link->setObjectName(QString::fromLatin1(name));
    link->setAttribute(Qt::WA_TranslucentBackground);
    link->setAutoFillBackground(false);
    return link;
}

PictureLink* makePicture(QWidget* parent, const char* name, const char* resource,
                         const QString& accessibleName) {
    auto* picture = new PictureLink(parent, QAccessible::PushButton);
    picture->setAccessibleName(accessibleName);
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
    placeTwips(heading, 360, 72, 3255, 240);
    heading->setFont(songFont(10.5, true));
    setTextColour(heading, palette().color(QPalette::Window));

    versionLabel = makeLabel(this, "versionLabel");
    placeTwips(versionLabel, 120, 1680, 3975, 255);

    // Qt has no desktop colour; the palette's link colour plays its part for the two links.
    const QColor linkColour = palette().color(QPalette::Link);
    auto* portal = makeLink(this, "portalLink");
    portalLink = portal;
    placeTwips(portalLink, 120, 2235, 3735, 255);
    setTextColour(portalLink, linkColour);
    portalLink->setCursor(Qt::PointingHandCursor);
    auto* agreement = makeLink(this, "agreementLink");
    agreementLink = agreement;
    placeTwips(agreementLink, 5160, 2235, 1095, 255);
    setTextColour(agreementLink, linkColour);
    agreementLink->setCursor(Qt::PointingHandCursor);

    agreementBox = new QPlainTextEdit(this);
    agreementBox->setObjectName(QStringLiteral("agreementBox"));
    agreementBox->setFrameStyle(QFrame::NoFrame);
    agreementBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agreementBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    agreementBox->document()->setDocumentMargin(2);
    placeTwips(agreementBox, 120, 2608, 6070, 1376);

    auto* closeButton =
        makePicture(this, "closePicture", ":/pictures/about-close.png", QStringLiteral("关闭"));
    closePicture = closeButton;
    placeTwips(closePicture, 5591, 22, 675, 240);
    auto* ok = makePicture(this, "okPicture", ":/pictures/about-ok.png", QStringLiteral("确定"));
    okPicture = ok;
    placeTwips(okPicture, 5128, 4170, 1095, 345);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    placeTwips(okButton, 8565, 8265, 1500, 345);
    okButton->setDefault(true);
    // It lies outside the window: Enter reaches it as the default button, Tab never does.
    okButton->setFocusPolicy(Qt::NoFocus);

    onClick(portalLink, [this] { portalLinkClicked(); });
    onClick(agreementLink, [this] { agreementLinkClicked(); });
    onClick(closePicture, [this] { closePictureClicked(); });
    onClick(okPicture, [this] { okPictureClicked(); });
    connect(okButton, &QPushButton::clicked, this, &AboutDialog::okButtonClicked);
    connect(portal, &PictureLink::activated, this, &AboutDialog::portalLinkClicked);
    connect(agreement, &PictureLink::activated, this, &AboutDialog::agreementLinkClicked);
    connect(closeButton, &PictureLink::activated, this, &AboutDialog::closePictureClicked);
    connect(ok, &PictureLink::activated, this, &AboutDialog::okPictureClicked);
    // Tab goes from the close picture at the top through the links to OK; Enter on OK closes, as before.
    setTabOrder(closeButton, portal);
    setTabOrder(portal, agreement);
    setTabOrder(agreement, ok);
    ok->setFocus();

    centreOnScreen(*this);

    fillTexts();
}

void AboutDialog::fillTexts() {
    const QString version = ownVersionText();
    heading->setText(QStringLiteral("关于Orrinda") + version);
    // No title bar is drawn, but screen readers and the window list name the window by its title.
    setWindowTitle(heading->text());
    versionLabel->setText(QStringLiteral("Velquist ") + version);
    portalLink->setText(portalAddress("/"));
    agreementLink->setText(QStringLiteral("查看用户协议"));
    agreementBox->setPlainText(agreementText());
    agreementBox->setEnabled(false);
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), QPixmap(QStringLiteral(":/pictures/about-back.png")));
}

void AboutDialog::portalLinkClicked() {
    if (openOutside_) openOutside_(portalAddress("/"));
}

void AboutDialog::agreementLinkClicked() {
    if (openOutside_) openOutside_(portalAddress("/agreement.php"));
}

void AboutDialog::closePictureClicked() { close(); }

void AboutDialog::okPictureClicked() { close(); }

void AboutDialog::okButtonClicked() { close(); }

}  // namespace velquist
