#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineDownloadRequest;

namespace velquist {

class DownloadList;

// Follows each download the member accepted from start to end. The engine writes the data under a name
// of its own beside the chosen one (DownloadFiles.h); only a whole file gets the chosen name, and the data
// of a download that fails or is cancelled is removed. Progress and the end go to the DownloadList the
// windows show.
class DownloadTracker : public QObject {
    Q_OBJECT
public:
    explicit DownloadTracker(DownloadList& list, QObject* parent = nullptr);
    // Stops what still runs and removes its data: a download cut by the end of the program leaves nothing.
    ~DownloadTracker() override;

    // Accepts download to be saved at target, the member's choice; replaceAgreed when a file was there
    // and the member agreed to replace it.
    void follow(QWebEngineDownloadRequest* download, const QString& target, bool replaceAgreed);
    // The engine offers a download it followed once again when it tries to resume one that was cut; that
    // is refused and the download ends as failed (the server is asked once; a member can start again).
    // Returns whether download was such a resumption.
    bool refuseResumption(QWebEngineDownloadRequest* download);

private:
    struct Followed {
        QPointer<QWebEngineDownloadRequest> request;
        QString target;
        QString partial;
        bool replaceAgreed = false;
    };
    void reportProgress(int id);
    void settle(int id);
    void removePartial(const Followed& followed);

    DownloadList& list_;
    QHash<int, Followed> followed_;
    QHash<quint32, int> engineIds_;  // the engine's id of each download followed this run → the list's id
    QHash<int, QString> partials_;   // the list's id → where its data arrived
};

// The member's words for why the engine stopped a download (QWebEngineDownloadRequest's reason).
QString interruptText(int reason);

}  // namespace velquist
