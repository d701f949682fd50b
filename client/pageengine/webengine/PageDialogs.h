#pragma once
#include <QString>

#include <functional>

class QWebEnginePage;
class QWidget;

namespace velquist {

// A page's own dialogs (alert, confirm, prompt), titled with the program's name rather than the page's
// address and modal to the window that shows the page. The page's text is shown as plain text, cut to
// a length a dialog can show.
enum class PageDialogKind { Alert, Confirm, Prompt };

struct PageDialogRequest {
    PageDialogKind kind = PageDialogKind::Alert;
    QString title;
    QString text;
    QString value;             // a prompt's suggested answer
    QWidget* owner = nullptr;  // the window the dialog is modal to
};

struct PageDialogAnswer {
    bool accepted = false;  // OK (an alert's close counts as OK)
    QString value;          // a prompt's answer
};

class PageDialogs {
public:
    // The window that shows page (null when no view shows it).
    static QWidget* ownerOf(QWebEnginePage& page);
    // Whether owner is out of the member's sight (hidden in the tray, minimized, or missing), so that a
    // dialog of its page would wait unseen.
    static bool isOutOfSight(const QWidget* owner);
    // Shows the dialog and waits for the member's answer.
    static PageDialogAnswer ask(PageDialogKind kind, const QString& text, const QString& value,
                                QWidget* owner);

    // Tests answer the dialogs; an empty function restores the real ones.
    static void setAnswerForTesting(std::function<PageDialogAnswer(const PageDialogRequest&)> answer);
};

}  // namespace velquist
