#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace velquist {

namespace {

// The bar's texts.
const char* const kBarName = "查找栏";
const char* const kPlaceholder = "在页面中查找";
const char* const kTextName = "查找内容";
const char* const kPreviousName = "上一个匹配";
const char* const kPreviousTip = "上一个匹配 (Shift+Enter)";
const char* const kNextName = "下一个匹配";
const char* const kNextTip = "下一个匹配 (Enter)";
const char* const kCloseName = "关闭查找栏";
const char* const kCloseTip = "关闭查找栏 (Esc)";
const char* const kCount = "第 %1 项，共 %2 项";
const char* const kNoMatch = "无匹配";

enum class Glyph { Up, Down, Cross };

// The buttons' pictures, drawn in the bar's text colour so that they stand out on any window colour.
QIcon glyphIcon(Glyph glyph, const QColor& color) {
    const int side = 16;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    switch (glyph) {
        case Glyph::Up:
            path.moveTo(3, 11);
            path.lineTo(8, 6);
            path.lineTo(13, 11);
            break;
        case Glyph::Down:
            path.moveTo(3, 6);
            path.lineTo(8, 11);
            path.lineTo(13, 6);
            break;
        case Glyph::Cross:
            path.moveTo(4, 4);
            path.lineTo(12, 12);
            path.moveTo(12, 4);
            path.lineTo(4, 12);
            break;
    }
    painter.drawPath(path);
    return QIcon(picture);
}

QToolButton* makeButton(QWidget* parent, const QString& objectName, Glyph glyph, const QColor& color,
                        const char* name, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, color));
    button->setAccessibleName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(tip));
    return button;
}

}  // namespace

QString findCountText(bool searching, int matches, int active) {
    if (!searching) return {};
    if (matches <= 0) return QString::fromUtf8(kNoMatch);
    return QString::fromUtf8(kCount).arg(std::clamp(active, 1, matches)).arg(matches);
}

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(QString::fromUtf8(kBarName));
    setAutoFillBackground(true);
    // As high as its controls; the page keeps the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The window's colour behind, and text that reads on it.
    QPalette palette = this->palette();
    const QColor back = palette.color(QPalette::Window);
    const QColor ink = back.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    setPalette(palette);

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("findText"));
    edit_->setPlaceholderText(QString::fromUtf8(kPlaceholder));
    edit_->setAccessibleName(QString::fromUtf8(kTextName));
    edit_->setClearButtonEnabled(true);
    edit_->setMinimumWidth(200);
    edit_->installEventFilter(this);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("findCount"));
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QString::fromUtf8(kCount).arg(999).arg(999)));
    previous_ = makeButton(this, QStringLiteral("findPrevious"), Glyph::Up, ink, kPreviousName, kPreviousTip);
    next_ = makeButton(this, QStringLiteral("findNext"), Glyph::Down, ink, kNextName, kNextTip);
    close_ = makeButton(this, QStringLiteral("findClose"), Glyph::Cross, ink, kCloseName, kCloseTip);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(6);
    layout->addWidget(edit_);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(count_);
    layout->addStretch(1);
    layout->addWidget(close_);

    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { emit findRequested(text, false); });
    connect(previous_, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next_, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(close_, &QToolButton::clicked, this, &FindBar::dismiss);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::dismiss);
    hide();
}

void FindBar::open() {
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    if (!edit_->text().isEmpty()) emit findRequested(edit_->text(), false);
}

void FindBar::dismiss() {
    if (isHidden()) return;
    hide();
    count_->clear();
    emit findRequested(QString(), false);
    emit dismissed();
}

QString FindBar::text() const { return edit_->text(); }

QString FindBar::countText() const { return count_->text(); }

void FindBar::showResult(int matches, int active) {
    count_->setText(findCountText(isVisible() && !edit_->text().isEmpty(), matches, active));
}

void FindBar::findNext(bool backward) {
    if (!edit_->text().isEmpty()) emit findRequested(edit_->text(), backward);
}

// Enter and Shift+Enter in the text; the line edit itself would take both as the same.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A line along the top edge sets the bar off from the page above it.
void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Window).darker(130));
    painter.drawLine(0, 0, width(), 0);
}

}  // namespace velquist
