#include "ScheduledUpdateCheck.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

#include "ClientSettings.h"
#include "ExeVersion.h"
#include "LogCategories.h"
#include "ProgramPaths.h"
#include "RolloutGroup.h"
#include "UpdateCheck.h"
#include "velquist/BuildConfig.h"

namespace velquist {

using std::chrono::milliseconds;

namespace {

std::optional<CheckIntervals>& intervalsOverride() {
    static std::optional<CheckIntervals> intervals;
    return intervals;
}

QString& portalOverride() {
    static QString base;
    return base;
}

CheckIntervals intervals() { return intervalsOverride().value_or(defaultCheckIntervals()); }

QString portalBase() {
    return portalOverride().isEmpty() ? QString::fromUtf8(build::kPortalBase) : portalOverride();
}

}  // namespace

CheckIntervals defaultCheckIntervals() {
    using namespace std::chrono_literals;
    return {5min, 24h, 10min};
}

milliseconds nextCheckDelay(const CheckIntervals& intervals, double r) {
    const double offset =
        (2.0 * std::clamp(r, 0.0, 1.0) - 1.0) * static_cast<double>(intervals.spread.count());
    return std::max(milliseconds(0), intervals.period + milliseconds(static_cast<milliseconds::rep>(offset)));
}

ScheduledUpdateCheck::ScheduledUpdateCheck(QObject* parent)
    : QObject(parent), check_(new updater::UpdateCheck(this)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ScheduledUpdateCheck::onTimeout);
    connect(check_, &updater::UpdateCheck::finished, this, &ScheduledUpdateCheck::onCheckFinished);
}

ScheduledUpdateCheck::~ScheduledUpdateCheck() = default;

void ScheduledUpdateCheck::start() {
    if (!ClientSettings::updateCheckEnabled()) {
        qCInfo(lcUpdate) << "scheduled update check switched off (UpdateCheck=0)";
        return;
    }
    arm(intervals().first);
}

bool ScheduledUpdateCheck::isChecking() const { return check_->isRunning(); }

QString ScheduledUpdateCheck::notesHeadline() const {
    const auto& notes = check_->releaseNotes();
    return notes.empty() ? QString() : QString::fromStdString(updater::NoteHeadline(notes.front().text));
}

milliseconds ScheduledUpdateCheck::armedInterval() const { return timer_.intervalAsDuration(); }

bool ScheduledUpdateCheck::checkNow() {
    if (check_->isRunning()) return false;
    if (!ClientSettings::updateCheckEnabled()) {
        qCInfo(lcUpdate) << "scheduled update check switched off (UpdateCheck=0)";
        return false;
    }
    timer_.stop();
    check_->setRolloutGroup(RolloutGroup::get());
    return check_->start(portalBase(), updater::GetExeVersion(ClientExePath()));
}

void ScheduledUpdateCheck::onTimeout() {
    // Switched off since the start: no request, and the next time looks again.
    if (!checkNow()) armNext();
}

void ScheduledUpdateCheck::onCheckFinished() {
    armNext();
    if (!check_->usable()) {
        qCInfo(lcUpdate) << "scheduled update check failed; next in" << timer_.interval() / 1000 << "s";
        return;
    }
    if (check_->updateOffered()) emit updateFound(check_->latestVersion());
}

void ScheduledUpdateCheck::arm(milliseconds delay) { timer_.start(delay); }

void ScheduledUpdateCheck::armNext() {
    arm(nextCheckDelay(intervals(), QRandomGenerator::global()->generateDouble()));
}

void ScheduledUpdateCheck::setIntervalsForTesting(std::optional<CheckIntervals> intervals) {
    intervalsOverride() = intervals;
}

void ScheduledUpdateCheck::setPortalBaseForTesting(const QString& base) { portalOverride() = base; }

}  // namespace velquist
