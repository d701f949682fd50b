#include "PageLifecycle.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <utility>

#include "FreedMemory.h"
#include "HeldInputProbe.h"
#include "LogCategories.h"

namespace velquist {

namespace {

// While a hidden page is kept, how often it is looked at again (at most).
constexpr qint64 kRecheckMs = 30 * 1000;
// How long the page has to say whether it holds the member's input.
constexpr int kAskLimitMs = 5000;
// After a discard, how long the engine takes to let go of what it held for the page's renderer (it does so
// as the renderer's process ends) before the freed memory is handed back.
constexpr int kReturnMemoryAfterMs = 3000;

using State = QWebEnginePage::LifecycleState;

PageRest toRest(State state) {
    switch (state) {
        case State::Frozen:
            return PageRest::Frozen;
        case State::Discarded:
            return PageRest::Discarded;
        case State::Active:
            break;
    }
    return PageRest::Active;
}

State toState(PageRest rest) {
    switch (rest) {
        case PageRest::Frozen:
            return State::Frozen;
        case PageRest::Discarded:
            return State::Discarded;
        case PageRest::Active:
            break;
    }
    return State::Active;
}

}  // namespace

PageLifecycle::PageLifecycle(QWebEnginePage* page)
    : QObject(page), page_(page), probe_(new HeldInputProbe(page)) {
    recheck_.setSingleShot(true);
    connect(&recheck_, &QTimer::timeout, this, &PageLifecycle::reconsider);
    askLimit_.setSingleShot(true);
    askLimit_.setInterval(kAskLimitMs);
    connect(&askLimit_, &QTimer::timeout, this, [this] {
        // No answer: held input unknown, so the page is frozen at most.
        qCInfo(lcBrowser) << "the page did not say whether it holds the member's input";
        asking_ = false;
        holdsInput_.reset();
        apply(HiddenPagePolicy::chooseRest(facts()) == PageRest::Active ? PageRest::Active
                                                                        : PageRest::Frozen);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &PageLifecycle::onLoadingChanged);
    connect(page, &QWebEnginePage::recentlyAudibleChanged, this, &PageLifecycle::reconsider);
    connect(page, &QWebEnginePage::recommendedStateChanged, this, &PageLifecycle::reconsider);
    connect(page, &QWebEnginePage::visibleChanged, this, &PageLifecycle::reconsider);
    // Whoever makes a discarded page active (this class, or the engine as its view is shown), it loads again.
    connect(page, &QWebEnginePage::lifecycleStateChanged, this, [this](State state) {
        const State was = std::exchange(state_, state);
        if (was == State::Discarded && state == State::Active) emit restoring();
        if (state == State::Discarded)
            QTimer::singleShot(kReturnMemoryAfterMs, this, [] { returnFreedMemory(); });
    });
}

void PageLifecycle::setHiddenFromMember(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    holdsInput_.reset();
    if (hidden) {
        hiddenSince_.start();
        reconsider();
        return;
    }
    recheck_.stop();
    askLimit_.stop();
    asking_ = false;
    const State was = page_->lifecycleState();
    if (was == State::Active) return;
    qCInfo(lcBrowser) << "the page is shown again from" << was;
    page_->setLifecycleState(State::Active);
}

HiddenPageFacts PageLifecycle::facts() const {
    HiddenPageFacts f;
    f.hidden = hidden_;
    f.hiddenForMs = hidden_ ? hiddenSince_.elapsed() : 0;
    f.engineAllows = toRest(page_->recommendedState());
    f.loading = loading_;
    f.audible = page_->recentlyAudible();
    f.holdsMemberInput = holdsInput_.value_or(true);
    f.inputUnknown = !holdsInput_.has_value();
    f.mayNotify = HiddenPagePolicy::notificationsAllowed();
    f.popupShown = HiddenPagePolicy::popupShown();
    return f;
}

void PageLifecycle::reconsider() {
    if (!hidden_ || asking_) return;
    recheck_.stop();
    const State now = page_->lifecycleState();
    if (now == State::Discarded) return;
    const PageRest rest = HiddenPagePolicy::chooseRest(facts());
    // Leaving the active state the page is asked first: once frozen it could not answer.
    if (now == State::Active && rest != PageRest::Active) {
        asking_ = true;
        askLimit_.start();
        probe_->ask([this, guard = QPointer<PageLifecycle>(this)](std::optional<bool> holds) {
            if (guard == nullptr || !asking_) return;
            askLimit_.stop();
            asking_ = false;
            holdsInput_ = holds;
            if (!holds) qCInfo(lcBrowser) << "the page could not say whether it holds the member's input";
            if (!hidden_) return;
            const PageRest answered = HiddenPagePolicy::chooseRest(facts());
            // A page is discarded from the frozen state; its answer now stands until it is shown.
            apply(answered == PageRest::Discarded ? PageRest::Frozen : answered);
            reconsider();
        });
        return;
    }
    apply(rest);
    // Past the delay something may still keep the page: look again later. Before it, at the delay.
    if (page_->lifecycleState() != State::Discarded) {
        const HiddenPageFacts f = facts();
        const qint64 delay = HiddenPagePolicy::discardDelayMs();
        const qint64 left = delay - f.hiddenForMs;
        if (left <= 0 && rest != PageRest::Discarded) {
            qCInfo(lcBrowser) << "past the delay the hidden page is kept" << page_->lifecycleState()
                              << "engine allows" << page_->recommendedState() << "loading" << f.loading
                              << "audible" << f.audible << "member's input" << f.holdsMemberInput << "unknown"
                              << f.inputUnknown << "may notify" << f.mayNotify << "pop-up" << f.popupShown;
        }
        recheck_.start(static_cast<int>(left > 0 ? left : std::min(delay, kRecheckMs)));
    }
}

void PageLifecycle::apply(PageRest rest) {
    const State target = toState(rest);
    const State now = page_->lifecycleState();
    if (target == now || now == State::Discarded) return;
    // The engine discards only from the frozen state.
    if (target == State::Discarded && now == State::Active) return;
    qCInfo(lcBrowser) << "the hidden page goes from" << now << "to" << target;
    page_->setLifecycleState(target);
}

void PageLifecycle::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    // A new document holds nothing the member typed yet, but must be asked again.
    holdsInput_.reset();
    reconsider();
}

}  // namespace velquist
