#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace platform {
class InstanceLock;
}

namespace velquist {

// The channel by which a second start of a program reaches the running one. There is one instance per
// program, program folder and user (and session): it holds the system's instance mark and listens; every
// later start hands its request over and ends. A running instance that is slow to answer (busy, stopped)
// is waited for, never replaced; only the end of that process frees the mark.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Owner,       // this start is the instance: Listen next
        HandedOver,  // the running instance took the request; this start ends
        NoAnswer,    // an instance runs but did not answer in time; this start ends all the same
        Unavailable  // no instance mark can be made here; this start runs without one
    };

    // program: a short name of letters, digits and '-' that keeps the programs of one folder apart
    // ("velquist" for the client, "velquist-update" for the updater).
    InstanceChannel(const QString& program, const QString& programFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Takes the instance mark, or asks the instance that holds it to show its window.
    Claim claimOrHandOver();

    // Starts answering later starts; onShowRequest runs on the UI thread for every request and says whether
    // the instance took it. One that is on its way out declines, and the later start waits for the mark.
    bool listen(std::function<bool()> onShowRequest);

    QString name() const;

    // How long a later start waits for a running instance's answer before it gives up.
    static void setPatienceForTesting(int milliseconds);

private:
    enum class Attempt { Answered, NoServer, Foreign, Dropped };

    void onNewConnection();
    Attempt tryHandOver(int timeoutMs);

    QString key_;
    std::unique_ptr<platform::InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
    std::function<bool()> onShowRequest_;
};

}  // namespace velquist
