#pragma once
#include <QString>
#include <QUrl>

namespace velquist {

// Why the frame shows the client's own page instead of the portal's.
enum class PageTrouble {
    Unreachable,  // no connection, refused, name not found, timed out
    ServerError,  // the portal answered an error status without a page of its own
    Insecure,     // the connection's certificate failed
    Crashed,      // the page's renderer ended twice in a short while
};

// The client's own page for trouble, in Chinese and in the skin's colours: what happened in a member's
// words and a "重试" button that loads retry. status is the HTTP status for ServerError.
QString ownPageHtml(PageTrouble trouble, const QUrl& retry, int status = 0);

}  // namespace velquist
