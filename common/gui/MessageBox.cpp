/*
 * Shows modal message boxes through one static entry point. That entry point first records what
 * was asked, and when a test has set an answer, it returns that answer without showing anything.
 * The pending answer and the last record are function-local statics shared by all callers.
 */
#include "MessageBox.h"

namespace velquist {

namespace {

std::optional<QMessageBox::StandardButton>& NextAnswer() {
    static std::optional<QMessageBox::StandardButton> answer;
    return answer;
}

std::optional<MessageBox::Shown>& Last() {
    static std::optional<MessageBox::Shown> shown;
    return shown;
}

}  // namespace

QMessageBox::StandardButton MessageBox::Show(QWidget* parent, const QString& text, const QString& title,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    // The record is made before the preset answer is checked, so boxes answered in advance are
    // recorded too.
    Last() = Shown{text, title, icon, buttons};
    if (auto answer = NextAnswer()) {
        // A preset answer is used only once, and the next call shows a box again.
        NextAnswer().reset();
        return *answer;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // exec returns the pressed button as an int, which is cast back to the enum.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::SetNextAnswer(QMessageBox::StandardButton answer) { NextAnswer() = answer; }

std::optional<MessageBox::Shown> MessageBox::LastShown() { return Last(); }

void MessageBox::ClearShown() { Last().reset(); }

}  // namespace velquist
