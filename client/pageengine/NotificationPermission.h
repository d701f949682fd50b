#pragma once
#include <QUrl>

#include <functional>

class QWidget;

namespace velquist {

// Whether a page may send notifications. Only the portal base's own origin (scheme, host and port; not
// the other origins the frame may show) may, and only when the member said so: asked once with
// "允许 Orrinda 显示门户的通知？", the answer (yes or no) is kept in config.ini and answers every later
// request without asking. Every other origin is refused without asking.
class NotificationPermission {
public:
    // Answers origin's request through answer (true: allowed): at once when the answer is known, otherwise
    // once the member has answered the question, shown over parent (may be null) after this call returns.
    // Requests that arrive while the question is open wait for its answer; none asks a second time.
    static void request(const QUrl& origin, QWidget* parent, std::function<void(bool allowed)> answer);

    // Whether the member allowed the portal's notifications (in config.ini, or for this run where it could
    // not be stored); false while unasked. Asks nothing.
    static bool portalAllowed();
};

}  // namespace velquist
