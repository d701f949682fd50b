#include "TerminationWatcher.h"

#include <QSocketNotifier>

#include "platform/termination.h"

namespace velquist {

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent) {
    const std::intptr_t descriptor = platform::InstallTerminationRequests();
    if (descriptor < 0) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(descriptor), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::onReadable);
}

void TerminationWatcher::onReadable() {
    if (platform::TakeTerminationRequests()) emit terminationRequested();
}

}  // namespace velquist
