#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace updater {
class UpdateCheck;
}

namespace velquist {

// The pace of the scheduled check: the first one some time after the start, then one per period, each
// moved by up to spread either way so that a portal's members do not all ask at once.
struct CheckIntervals {
    std::chrono::milliseconds first;
    std::chrono::milliseconds period;
    std::chrono::milliseconds spread;
};

// 5 minutes, 24 hours, 10 minutes.
CheckIntervals defaultCheckIntervals();

// The wait before the next check for r in [0, 1]: period - spread at 0, period + spread at 1, never below 0.
std::chrono::milliseconds nextCheckDelay(const CheckIntervals& intervals, double r);

// The client's own update check: one single-shot timer, re-armed once each check has ended, runs the
// updater's check (UpdateCheck.h) against the installed client. No check while UpdateCheck=0 in
// config.ini. A version the portal offers is reported by updateFound; a failed check is logged to
// velquist.update and waits for the next time. The check follows the channel's rollout stage with the
// install's own group number (RolloutGroup.h), drawn once and never sent. Nothing polls: between two checks
// only the timer waits.
class ScheduledUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit ScheduledUpdateCheck(QObject* parent = nullptr);
    ~ScheduledUpdateCheck() override;

    // Arms the first check, unless the check is switched off.
    void start();
    // Runs a check now, unless one is in flight (false) or the check is switched off (false); the timer
    // waits until it has ended.
    bool checkNow();
    bool isArmed() const { return timer_.isActive(); }
    bool isChecking() const;
    // After updateFound: the first line of the newest offered release's notes, "" when it has none.
    QString notesHeadline() const;
    // The timer's current interval (what it was armed with).
    std::chrono::milliseconds armedInterval() const;

    // Tests shorten the pace; nullopt returns to defaultCheckIntervals().
    static void setIntervalsForTesting(std::optional<CheckIntervals> intervals);
    // Tests ask their own server; "" returns to the build's portal.
    static void setPortalBaseForTesting(const QString& base);

signals:
    // The portal offers this version, other than the installed one (signed: newer, and signed).
    void updateFound(const QString& version);

private:
    void onTimeout();
    void onCheckFinished();
    void arm(std::chrono::milliseconds delay);
    void armNext();

    QTimer timer_;
    updater::UpdateCheck* check_;
};

}  // namespace velquist
