#pragma once
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace velquist {

// The channel by which a second start of the client reaches the running one. It is named after the
// program folder and the user, so copies of the client in other folders, and other users, never meet.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& programFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Asks a running instance to show its main window maximized; true when one took the request.
    bool HandOver();

    // Starts answering later starts; onShowRequest runs on the UI thread for every accepted request.
    bool Listen(std::function<void()> onShowRequest);

    QString name() const { return name_; }

private:
    void OnNewConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
    std::function<void()> onShowRequest_;
};

}  // namespace velquist
