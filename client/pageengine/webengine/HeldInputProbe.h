#pragma once
#include <QObject>

#include <functional>
#include <optional>

class QWebEnginePage;

namespace velquist {

// Knows whether a page holds something of the member's that a discard would lose: a field with text the
// member typed and has not sent, or a beforeunload handler (the page asks before it is left). Two small
// scripts of the client's own go into every document of the page as it is created:
//  - in a world of the client's own, apart from the page's scripts, one records the fields the member
//    types into (trusted input events reach every world; a form's submit counts as sent, a field emptied
//    again holds nothing);
//  - in the page's own world, one notes beforeunload listeners and handlers as the page adds them, since
//    a handler the page registers is not seen from another world. It keeps its record out of the page's
//    reach; a page that tampers with it can only make itself held.
class HeldInputProbe : public QObject {
    Q_OBJECT
public:
    // Installs the scripts into page, for the documents it loads from now on.
    explicit HeldInputProbe(QWebEnginePage* page);

    // Asks the page and calls answer once: true when it holds the member's input, false when it holds
    // none, nullopt when it could not tell (no answer, or a document without the scripts).
    void ask(std::function<void(std::optional<bool>)> answer);

private:
    QWebEnginePage* page_;
};

}  // namespace velquist
