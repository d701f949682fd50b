/*
 * The About dialog, a fixed, borderless window painted with a background picture. It holds
 * translucent labels for the version and two portal links, the agreement text, and clickable close
 * pictures. The constructor places each control in twips, routes clicks on the links and pictures
 * through one event filter, centres the window, and then fills in the texts in Form_Load. The
 * links open through the openOutside function given by the owner; every other clickable control
 * closes the dialog.
 */
#include "frmAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

#include "AboutText.h"
#include "ShellFont.h"
#include "Twips.h"
#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Twips::ToPixels(left, top, width, height));
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Translucent and not filled, so the background picture that paintEvent draws shows through
    // behind the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    return label;
}

void SetTextColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

QLabel* MakePicture(QWidget* parent, const char* name, const char* resource) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setPixmap(QPixmap(QString::fromLatin1(resource)));
    picture->setScaledContents(true);
    picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

}  // namespace

frmAbout::frmAbout(std::function<void(const QString&)> openOutside, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), openOutside_(std::move(openOutside)) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(Twips::SizeToPixels(6330, 4665));

    Label1 = MakeLabel(this, "Label1");
    Place(Label1, 360, 72, 3255, 240);
    Label1->setFont(SongFont(10.5, true));
    SetTextColour(Label1, palette().color(QPalette::Window));

    Label2 = MakeLabel(this, "Label2");
    Place(Label2, 120, 1680, 3975, 255);

    // Qt has no desktop colour; the palette's link colour plays its part for the two links.
    const QColor linkColour = palette().color(QPalette::Link);
    Label4 = MakeLabel(this, "Label4");
    Place(Label4, 120, 2235, 3735, 255);
    SetTextColour(Label4, linkColour);
    Label4->setCursor(Qt::PointingHandCursor);
    Label5 = MakeLabel(this, "Label5");
    Place(Label5, 5160, 2235, 1095, 255);
    SetTextColour(Label5, linkColour);
    Label5->setCursor(Qt::PointingHandCursor);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFrameStyle(QFrame::NoFrame);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->document()->setDocumentMargin(2);
    Place(Text1, 120, 2608, 6070, 1376);

    Image1 = MakePicture(this, "Image1", ":/pictures/about-close.png");
    Place(Image1, 5591, 22, 675, 240);
    Image2 = MakePicture(this, "Image2", ":/pictures/about-ok.png");
    Place(Image2, 5128, 4170, 1095, 345);

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Its left and top, 8565 and 8265 twips, lie beyond the dialog's fixed 6330 by 4665, which
    // keeps it out of sight while it stays the default button.
    Place(cmdOK, 8565, 8265, 1500, 345);
    cmdOK->setDefault(true);

    // All four go through eventFilter, which tells them apart by the watched pointer.
    for (QLabel* clickable : {Label4, Label5, Image1, Image2}) clickable->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // Centring reads size(), so it has to follow setFixedSize; without a primary screen the dialog
    // stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }

    Form_Load();
}

void frmAbout::Form_Load() {
    // The one version text from OwnVersionText goes into both the title and the second line.
    const QString version = OwnVersionText();
    Label1->setText(QStringLiteral("关于Orrinda") + version);
    Label2->setText(QStringLiteral("Velquist ") + version);
    Label4->setText(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/"));
    Label5->setText(QStringLiteral("查看用户协议"));
    Text1->setPlainText(AgreementText());
    // Disabled after the text is set, so the agreement cannot be edited or selected; with both
    // scroll bars off, text beyond the box's 1376-twip height stays out of view.
    Text1->setEnabled(false);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* control = static_cast<QWidget*>(watched);
        // A release that started on the control but ends off it is not consumed and goes on to
        // QDialog::eventFilter, as do all other events.
        if (control->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (watched == Label4) Label4_Click();
            if (watched == Label5) Label5_Click();
            if (watched == Image1) Image1_Click();
            if (watched == Image2) Image2_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), QPixmap(QStringLiteral(":/pictures/about-back.png")));
}

void frmAbout::Label4_Click() {
    // Without an openOutside function the link does nothing; Label4 shows the same address that it
    // opens.
    if (openOutside_) openOutside_(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/"));
}

void frmAbout::Label5_Click() {
    if (openOutside_) openOutside_(QString::fromUtf8(build::kPortalBase) + QStringLiteral("/agreement.php"));
}

void frmAbout::Image1_Click() { close(); }

void frmAbout::Image2_Click() { close(); }

void frmAbout::cmdOK_Click() { close(); }

}  // namespace velquist
