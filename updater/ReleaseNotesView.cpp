#include "ReleaseNotesView.h"

#include <QDesktopServices>
#include <QLoggingCategory>

#include "LogCategories.h"
#include "NotesMarkup.h"

namespace updater {

namespace {

std::function<void(const QUrl&)>& linkOpener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

}  // namespace

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFocusPolicy(Qt::StrongFocus);
    // Nothing outside the text itself is ever loaded: no pictures, no style sheets.
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, &ReleaseNotesView::onLinkActivated);
    hide();
}

void ReleaseNotesView::showNotes(const std::vector<ReleaseNote>& notes) {
    if (notes.empty()) {
        clear();
        hide();
        return;
    }
    setHtml(notesToHtml(notes));
    moveCursor(QTextCursor::Start);
    show();
}

void ReleaseNotesView::setLinkOpenerForTesting(std::function<void(const QUrl&)> opener) {
    linkOpener() = std::move(opener);
}

void ReleaseNotesView::onLinkActivated(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCInfo(lcUpdate) << "a link of the release notes is not opened:" << link.toString();
        return;
    }
    if (linkOpener()) {
        linkOpener()(link);
    } else if (!QDesktopServices::openUrl(link)) {
        qCInfo(lcUpdate) << "the browser did not open" << link.toString();
    }
}

}  // namespace updater
