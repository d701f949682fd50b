#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace velquist {

// The downloads of this run as the windows see them, whatever engine fetches them: the engine adds each
// download the member accepted and reports its progress and end here; the windows show them and ask for a
// cancel here. One list is held at a time (by the engine's profile); current() finds it.
class DownloadList : public QObject {
    Q_OBJECT
public:
    enum class State { Running, Done, Failed, Cancelled };
    struct Entry {
        int id = 0;
        QString path;  // where the file is (Done) or is to be: the member's choice until it is done
        qint64 received = 0;
        qint64 total = -1;  // -1 while the server has not said
        State state = State::Running;
        QString failure;        // why it failed, in the member's words (Failed)
        bool renamed = false;   // Done under another name than chosen, as a file of that name appeared
        bool runsCode = false;  // opening the file runs a program
    };

    explicit DownloadList(QObject* parent = nullptr);
    ~DownloadList() override;

    // The list held now; null when none is (the stand-in engine fetches nothing).
    static DownloadList* current();

    // A download accepted to be saved at path; returns its id.
    int add(const QString& path, bool runsCode);
    void setProgress(int id, qint64 received, qint64 total);
    // Saved at path (which differs from the chosen one when renamed).
    void finishDone(int id, const QString& path, bool renamed);
    void finishFailed(int id, const QString& failure);
    void finishCancelled(int id);

    std::optional<Entry> entry(int id) const;
    // Ids of the downloads still running, oldest first.
    QList<int> running() const;

    // The member asks to stop a running download; the engine answers with finishCancelled.
    void cancel(int id);

signals:
    void added(int id);
    void changed(int id);
    void finished(int id);
    void cancelRequested(int id);

private:
    Entry* find(int id);
    void finish(Entry& entry);

    QList<Entry> entries_;
    int lastId_ = 0;
};

}  // namespace velquist
