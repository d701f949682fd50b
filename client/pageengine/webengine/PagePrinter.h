#pragma once
#include <QObject>

#include <functional>
#include <memory>

class QPrinter;
class QWebEngineView;

namespace velquist {

// Prints the page of one view as it stands: the system's print dialog (where "print to file" makes a
// PDF), then the engine lays the page out for the printer. Ctrl+P, the context menu's Print… and the
// page's own window.print() all come here; a print that fails says so in a message box.
class PagePrinter : public QObject {
    Q_OBJECT
public:
    PagePrinter(QWebEngineView* view, QObject* parent);
    ~PagePrinter() override;

    // Asks for the printer and prints; does nothing while an earlier print is still under way.
    void print();
    bool isPrinting() const;

    // Tests answer the print dialog: set the printer up and return true to print, false to cancel; an
    // empty function restores the real dialog.
    static void setPrintDialogForTesting(std::function<bool(QPrinter& printer)> dialog);

signals:
    // A print ended (after the message box of a failure).
    void finished(bool success);

private:
    void onFinished(bool success);

    QWebEngineView* view_;
    std::unique_ptr<QPrinter> printer_;  // the engine writes into it until it reports the end
};

}  // namespace velquist
