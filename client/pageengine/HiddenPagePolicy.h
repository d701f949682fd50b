#pragma once
#include <QtGlobal>

#include <functional>

namespace velquist {

// How far a page whose window the member has hidden is let go.
enum class PageRest {
    Active,     // runs as shown, throttled only as the engine throttles every hidden page
    Frozen,     // kept in memory, its scripts and timers stopped
    Discarded,  // its renderer ended; it loads its address again when shown
};

// What is known of a page when its rest is chosen.
struct HiddenPageFacts {
    bool hidden = false;                       // its window is hidden (in the tray or minimized)
    qint64 hiddenForMs = 0;                    // since when
    PageRest engineAllows = PageRest::Active;  // the engine's recommended state, the most it allows
    bool loading = false;                      // a document is being loaded
    bool audible = false;                      // it played sound lately
    bool holdsMemberInput = false;  // a field holds text typed and not sent, or it asks before it is left
    bool inputUnknown = true;       // the page could not be asked about held input (not yet, or no answer)
    bool mayNotify = false;         // the member allowed the portal's notifications
    bool popupShown = false;        // the notification pop-up is on screen
};

// The rules for a hidden page, apart from the engine that applies them (PageLifecycle on Qt WebEngine):
// shown, a page is active; hidden, it is frozen at once where the engine allows; hidden past the discard
// delay it is discarded, unless it loads, plays sound, holds what the member typed (or asks before it is
// left), may send notifications (then it stays active so that they arrive), or the pop-up shows.
class HiddenPagePolicy {
public:
    // How long a window stays hidden before its page is discarded.
    static constexpr qint64 kDiscardDelayMs = 5 * 60 * 1000;

    // The rest a page with these facts is given.
    static PageRest chooseRest(const HiddenPageFacts& facts);

    // kDiscardDelayMs, or the shorter delay VELQUIST_DISCARD_DELAY_MS names (tests and the bench; a
    // delay longer than kDiscardDelayMs, zero or not a number is ignored).
    static qint64 discardDelayMs();

    // Whether the member allowed the portal's notifications: the member's answer
    // (NotificationPermission::portalAllowed), or what a test puts in its place.
    static void setNotificationsAllowedCheck(std::function<bool()> check);
    static bool notificationsAllowed();

    // The shell says when the notification pop-up opens and closes.
    static void setPopupShown(bool shown);
    static bool popupShown();
};

}  // namespace velquist
