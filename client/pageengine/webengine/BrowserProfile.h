#pragma once
#include <memory>

class QWebEngineProfile;

namespace velquist {

// The one persistent profile the browser controls share, in the user's data folder, so that cookies (the
// portal login included) survive a restart; downloads are offered with a save dialog.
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

private:
    std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace velquist
