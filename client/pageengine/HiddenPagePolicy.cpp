#include "HiddenPagePolicy.h"

#include <QString>

#include <utility>

#include "NotificationPermission.h"

namespace velquist {

namespace {

std::function<bool()>& NotificationsAllowedCheck() {
    static std::function<bool()> check;
    return check;
}

bool g_popupShown = false;

}  // namespace

PageRest HiddenPagePolicy::chooseRest(const HiddenPageFacts& facts) {
    if (!facts.hidden) return PageRest::Active;
    // A frozen page would hold its notifications back until it is shown.
    if (facts.mayNotify) return PageRest::Active;
    // The engine keeps a loading or sounding page active; it is left so.
    if (facts.engineAllows == PageRest::Active || facts.loading || facts.audible) return PageRest::Active;
    const bool mayDiscard = facts.engineAllows == PageRest::Discarded &&
                            facts.hiddenForMs >= discardDelayMs() && !facts.popupShown &&
                            !facts.holdsMemberInput && !facts.inputUnknown;
    return mayDiscard ? PageRest::Discarded : PageRest::Frozen;
}

qint64 HiddenPagePolicy::discardDelayMs() {
    bool ok = false;
    const qint64 shortened = qEnvironmentVariable("VELQUIST_DISCARD_DELAY_MS").toLongLong(&ok);
    return ok && shortened > 0 && shortened < kDiscardDelayMs ? shortened : kDiscardDelayMs;
}

void HiddenPagePolicy::setNotificationsAllowedCheck(std::function<bool()> check) {
    NotificationsAllowedCheck() = std::move(check);
}

bool HiddenPagePolicy::notificationsAllowed() {
    const auto& check = NotificationsAllowedCheck();
    return check ? check() : NotificationPermission::portalAllowed();
}

void HiddenPagePolicy::setPopupShown(bool shown) { g_popupShown = shown; }

bool HiddenPagePolicy::popupShown() { return g_popupShown; }

}  // namespace velquist
