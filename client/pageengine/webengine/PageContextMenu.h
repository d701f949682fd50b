#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineContextMenuRequest>

#include <functional>

class QMenu;
class QWebEnginePage;
class QWidget;

namespace velquist {

// One entry of the page's context menu (Separator: a line between groups).
enum class PageMenuEntry {
    Back,
    Forward,
    Reload,
    OpenLinkOutside,
    CopyLinkAddress,
    SaveImageAs,
    CopyImage,
    Undo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Print,
    Separator,
};

// Where the member right-clicked, as the menu needs it.
struct PageClickTarget {
    QUrl linkUrl;          // the link under the pointer (empty: none)
    bool onImage = false;  // an image under the pointer
    bool hasSelection = false;
    bool editable = false;  // a text field or editable content
    QWebEngineContextMenuRequest::EditFlags editFlags;
    bool canGoBack = false;
    bool canGoForward = false;
};

// The click target of the engine's request on page.
PageClickTarget clickTargetOf(const QWebEngineContextMenuRequest& request, QWebEnginePage& page);

// The entries of the menu for target, in order: Back, Forward, Reload; on a link that a click would
// open outside (http, https, mailto): open it in the browser and copy its address; on an image: save and
// copy it; in a text field the edit entries, else on a selection: copy; always Print…. Nothing that
// opens a window or file the member did not ask for (no view source, inspect or save page).
QList<PageMenuEntry> pageMenuEntries(const PageClickTarget& target);
// Whether entry can be chosen for target (Back without history cannot).
bool pageMenuEntryEnabled(PageMenuEntry entry, const PageClickTarget& target);
// The entry's text in the program's language.
QString pageMenuText(PageMenuEntry entry);

// The menu for target, owned by parent and deleted when it closes; choosing an entry calls run with it.
// Each action carries its entry in data() (what tests look for).
QMenu* buildPageContextMenu(const PageClickTarget& target, QWidget* parent,
                            const std::function<void(PageMenuEntry)>& run);

}  // namespace velquist
