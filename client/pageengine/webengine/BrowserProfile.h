#pragma once
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace velquist {

class DownloadList;
class DownloadTracker;

// The one persistent profile the browser controls share, in the user's data folder, so that the portal's
// cookies (its login) survive a restart; cookies of other origins are forgotten when the profile goes, and
// third-party cookies are never kept. Downloads are offered with a save dialog only when the member asked
// for one on a portal page (DownloadRules.h), naming files that run code as such first; a DownloadTracker
// follows each accepted one, and the DownloadList the profile holds shows them to the windows.
//
// Whoever shows pages holds one BrowserProfile for as long as pages may exist: the client's start-up
// declares it after the application and before the windows, so that it is destroyed after the last page
// and before the application, and the engine writes the profile out. The profile itself is made at the
// first page, so a run that never shows one costs nothing.
class BrowserProfile {
public:
    BrowserProfile();
    ~BrowserProfile();
    BrowserProfile(const BrowserProfile&) = delete;
    BrowserProfile& operator=(const BrowserProfile&) = delete;

    // The profile of the BrowserProfile held now, made at the first call; null when none is held.
    static QWebEngineProfile* shared();

    // Tests answer the save dialog: the path to save to for the suggested one, "" to cancel; an empty
    // function restores the real dialog.
    static void setSaveDialogForTesting(std::function<QString(const QString& suggested)> dialog);

private:
    std::unique_ptr<DownloadList> downloads_;
    std::unique_ptr<DownloadTracker> tracker_;
    std::unique_ptr<QWebEngineProfile> profile_;
    QList<QNetworkCookie> foreignCookies_;  // to be forgotten when the profile goes
};

}  // namespace velquist
