#pragma once
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <vector>

#include "ReleaseNotes.h"

namespace updater {

// The check page's release notes: formatted text (NotesMarkup.h), scrolled within the page, read-only and
// reachable by keyboard. A link is never followed inside the updater: an http or https address opens in
// the system's browser, anything else is refused and logged to velquist.update.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT

public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);

    // Shows these notes, newest first; none hides the view.
    void showNotes(const std::vector<ReleaseNote>& notes);

    // Tests see the addresses a click would open instead of a browser starting; nullptr restores it.
    static void setLinkOpenerForTesting(std::function<void(const QUrl&)> opener);

private:
    void onLinkActivated(const QUrl& link);
};

}  // namespace updater
