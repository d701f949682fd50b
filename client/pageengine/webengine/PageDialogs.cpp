#include "PageDialogs.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velquist {

namespace {

const QString kTitle = QStringLiteral("Orrinda");
// A page's text beyond this is cut: a dialog cannot show more, and the page chooses its size.
constexpr int kMaxTextLength = 4000;
constexpr int kMaxValueLength = 4000;

std::function<PageDialogAnswer(const PageDialogRequest&)>& AnswerForTesting() {
    static std::function<PageDialogAnswer(const PageDialogRequest&)> answer;
    return answer;
}

QString Bounded(const QString& text, int length) {
    return text.size() <= length ? text : text.left(length) + QStringLiteral("…");
}

PageDialogAnswer ShowMessage(const PageDialogRequest& request) {
    const bool confirm = request.kind == PageDialogKind::Confirm;
    QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, request.title, {},
                    confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, request.owner);
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setWindowModality(Qt::WindowModal);
    const int pressed = box.exec();
    return {pressed == QMessageBox::Ok, {}};
}

PageDialogAnswer ShowPrompt(const PageDialogRequest& request) {
    QInputDialog dialog(request.owner);
    dialog.setWindowTitle(request.title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(request.text);
    dialog.setTextValue(request.value);
    dialog.setWindowModality(Qt::WindowModal);
    // The page's words, never markup of its choosing.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted ? Bounded(dialog.textValue(), kMaxValueLength) : QString()};
}

}  // namespace

QWidget* PageDialogs::ownerOf(QWebEnginePage& page) {
    QWebEngineView* view = QWebEngineView::forPage(&page);
    return view != nullptr ? view->window() : nullptr;
}

bool PageDialogs::isOutOfSight(const QWidget* owner) {
    return owner == nullptr || !owner->isVisible() || owner->isMinimized();
}

PageDialogAnswer PageDialogs::ask(PageDialogKind kind, const QString& text, const QString& value,
                                  QWidget* owner) {
    const PageDialogRequest request{kind, kTitle, Bounded(text, kMaxTextLength),
                                    Bounded(value, kMaxValueLength), owner};
    if (AnswerForTesting()) return AnswerForTesting()(request);
    return kind == PageDialogKind::Prompt ? ShowPrompt(request) : ShowMessage(request);
}

void PageDialogs::setAnswerForTesting(std::function<PageDialogAnswer(const PageDialogRequest&)> answer) {
    AnswerForTesting() = std::move(answer);
}

}  // namespace velquist
