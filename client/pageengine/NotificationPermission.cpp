#include "NotificationPermission.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

#include "ClientSettings.h"
#include "LogCategories.h"
#include "MessageBox.h"
#include "PortalOrigins.h"

namespace velquist {

namespace {

const QString kQuestion = QStringLiteral("允许 Orrinda 显示门户的通知？");
const QString kTitle = QStringLiteral("Orrinda");

// The member's answer for this run where config.ini would not keep it.
std::optional<bool>& RunAnswer() {
    static std::optional<bool> answer;
    return answer;
}

// Requests waiting for the open question.
std::vector<std::function<void(bool)>>& Waiting() {
    static std::vector<std::function<void(bool)>> waiting;
    return waiting;
}

bool g_asking = false;

std::optional<bool> KnownAnswer() {
    switch (ClientSettings::portalNotifications()) {
        case ClientSettings::NotificationChoice::Allowed:
            return true;
        case ClientSettings::NotificationChoice::Refused:
            return false;
        case ClientSettings::NotificationChoice::Unasked:
            break;
    }
    return RunAnswer();
}

void Ask(QWidget* parent) {
    const QMessageBox::StandardButton button =
        MessageBox::Show(parent, kQuestion, kTitle, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Yes);
    const bool allowed = button == QMessageBox::Yes;
    const auto choice =
        allowed ? ClientSettings::NotificationChoice::Allowed : ClientSettings::NotificationChoice::Refused;
    if (!ClientSettings::setPortalNotifications(choice)) {
        qCInfo(lcBrowser)
            << "the answer to the portal's notifications could not be stored: kept for this run";
        RunAnswer() = allowed;
    }
    qCInfo(lcBrowser) << "the member" << (allowed ? "allowed" : "refused") << "the portal's notifications";
    g_asking = false;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(Waiting());
    for (const auto& answer : waiting) answer(allowed);
}

}  // namespace

void NotificationPermission::request(const QUrl& origin, QWidget* parent,
                                     std::function<void(bool allowed)> answer) {
    if (!PortalOrigins::isBase(origin)) {
        qCInfo(lcBrowser) << "refused notifications to" << origin.toDisplayString()
                          << "(not the portal's own origin)";
        answer(false);
        return;
    }
    if (const std::optional<bool> known = KnownAnswer()) {
        qCInfo(lcBrowser) << (*known ? "allowed" : "refused") << "notifications to"
                          << origin.toDisplayString() << "as the member answered before";
        answer(*known);
        return;
    }
    Waiting().push_back(std::move(answer));
    if (g_asking) return;
    g_asking = true;
    // Asked from the event loop, not inside the engine's own call that brought the request.
    QTimer::singleShot(0, QCoreApplication::instance(), [owner = QPointer<QWidget>(parent)] { Ask(owner); });
}

bool NotificationPermission::portalAllowed() { return KnownAnswer().value_or(false); }

}  // namespace velquist
