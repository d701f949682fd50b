#pragma once
#include <QObject>

class QSocketNotifier;

namespace velquist {

// Turns the system's requests to end the program (SIGTERM, SIGINT, SIGHUP) into a signal on the
// user-interface thread, so that the program leaves through its own exit path.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);

signals:
    void terminationRequested();

private:
    void onReadable();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velquist
