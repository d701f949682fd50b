#pragma once
#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace velquist {

// Modal message boxes of both programs. Tests answer them in advance with SetNextAnswer, so no box blocks
// an automated run; every box shown is recorded for them to check.
class MessageBox {
public:
    struct Shown {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    // Shows a modal box and returns the button pressed (Escape or the close box give the escape button).
    static QMessageBox::StandardButton Show(
        QWidget* parent, const QString& text, const QString& title, QMessageBox::Icon icon,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The next box returns this answer at once instead of waiting for the user.
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    // The last box shown (or answered in advance) since the last call of ClearShown.
    static std::optional<Shown> LastShown();
    static void ClearShown();
};

}  // namespace velquist
