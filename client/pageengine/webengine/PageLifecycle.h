#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWebEnginePage>

#include <optional>

#include "HiddenPagePolicy.h"

class QWebEngineLoadingInfo;

namespace velquist {

class HeldInputProbe;

// Applies HiddenPagePolicy to one page on Qt WebEngine. Hidden from the member, the page is frozen as
// soon as the engine allows (it allows it once the view is hidden), after the page has been asked
// whether it holds the member's input (HeldInputProbe): a frozen page runs nothing, so the answer holds
// until it is shown again. Past the discard delay it is discarded and its renderer ends; while something
// keeps it (loading, sound, held input, notifications, the pop-up) it is looked at again every
// recheck interval. Shown again, it is made active at once; a discarded page then loads its last address.
class PageLifecycle : public QObject {
    Q_OBJECT
public:
    explicit PageLifecycle(QWebEnginePage* page);

    // The window showing the page was hidden from the member (true) or shown again (false).
    void setHiddenFromMember(bool hidden);
    bool hiddenFromMember() const { return hidden_; }

signals:
    // A discarded page was made active again (by this class or by the engine as the view is shown) and
    // loads its address again.
    void restoring();

private:
    void reconsider();
    void apply(PageRest rest);
    HiddenPageFacts facts() const;
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    QWebEnginePage* page_;
    HeldInputProbe* probe_;
    bool hidden_ = false;
    QWebEnginePage::LifecycleState state_ = QWebEnginePage::LifecycleState::Active;
    bool loading_ = false;
    bool asking_ = false;
    std::optional<bool> holdsInput_;  // the page's last answer since it was hidden
    QElapsedTimer hiddenSince_;
    QTimer recheck_;
    QTimer askLimit_;
};

}  // namespace velquist
