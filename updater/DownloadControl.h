#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QFileDevice;
class QProgressBar;

namespace updater {

// The download control: fetches one address into a folder and reports through its events, all on the
// user-interface thread. The file is saved under the last segment of the address, replacing a file of that
// name only once it has arrived completely and as announced. Redirections are followed only within the
// server that was asked (NetworkRules.h); any other ends the fetch with kRedirected.
//
// A resumable fetch writes into "<name>.partial" beside the final name, with "<name>.partial-info" (its
// record) holding the address, the server's validator (an ETag not marked weak, which If-Range may carry,
// or else Last-Modified) and whether that is strong. What arrived stays there when the fetch fails or is
// cancelled, and the next fetch of the same address asks only for the rest (Range, If-Range): a 206 answer is
// appended, a 200 answer (the file changed, or the server ignores ranges) starts it again. The record never
// vouches for bytes of another answer: a new file's record goes before its data is emptied and comes back
// only once it is empty, and both go when either cannot be written. Only a strong validator (an ETag not
// marked weak, or a Last-Modified at least a minute before the answer's Date) resumes, unless the result will
// be checked.
//
// Within one startDownload the control starts the file over by itself at most once (an unsatisfiable or
// mismatching range); a second reason to, and a 206 answer to a request that asked for no range, fail the
// fetch with kHttpError.
class DownloadControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl)
    Q_PROPERTY(QString downloadFolder READ downloadFolder WRITE setDownloadFolder)

public:
    // Failure codes of downloadFailed.
    enum FailureCode : qint32 {
        kHttpError = 1,     // the server answered with an error status, or with more than the size limit
        kRedirected = 2,    // the server redirected elsewhere, or too often
        kNoBytes = 3,       // the answer had no body
        kSaveError = 4,     // the file could not be written
        kUnexplained = 99,  // anything else: no connection, broken or cut connection, time-out, TLS
    };

    explicit DownloadControl(QWidget* parent = nullptr);
    ~DownloadControl() override;

    QString downloadUrl() const { return url_; }
    void setDownloadUrl(const QString& url) { url_ = url; }
    QString downloadFolder() const { return folder_; }
    void setDownloadFolder(const QString& folder) { folder_ = folder; }

    // Begins fetching downloadUrl into downloadFolder; the outcome arrives as events.
    void startDownload();
    // Stops a running fetch without an event; no effect when nothing is being fetched.
    void cancelDownload();
    bool isDownloading() const;
    // The most bytes the next fetches may bring (-1: no limit). An answer that announces or delivers more
    // fails with kHttpError as soon as that shows, and nothing of it is kept.
    void setSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }
    // The next fetches keep what arrived and resume (see above).
    void setResumable(bool resumable) { resumable_ = resumable; }
    // Whether the next fetches' files are checked once they arrive (a manifest describes them): a partial
    // download then resumes on a weak validator too.
    void setResultWillBeChecked(bool checked) { checked_ = checked; }
    // After downloadCompleted: the file was put together from more than one answer.
    bool lastFetchResumed() const { return resumed_; }
    // Drops the partial download of the current address and folder, if any.
    void dropPartial();

    // A fetch that receives nothing for this long fails with kUnexplained (30 s); 0 returns to that.
    static void setTransferTimeoutForTesting(int milliseconds);

signals:
    void downloadConnecting(const QVariant& address);
    void downloadStarted();
    void downloadProgress(float& fraction, const QVariant& received, qint32 total);
    void downloadCompleted(const QVariant& savedPath);
    void downloadFailed(qint32 code, const QVariant& reason);

private:
    void startRequest(const QUrl& url);
    bool openOutput();
    bool commitOutput();
    void restartWhole(const QString& why);
    bool startPartial();
    QString finalPath() const;
    void onMetaDataChanged();
    void onReadyRead();
    void reportProgress();
    void onFinished();
    void fail(qint32 code, const QString& reason);
    void reset();
    int httpStatus() const;

    QNetworkAccessManager* network_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QFileDevice> file_;
    QString url_;
    QString folder_;
    QByteArray buffer_;  // one chunk read from the answer, reused for the whole fetch
    qint64 written_ = 0;
    qint64 total_ = -1;  // the announced size; -1 until read, 0 when unknown
    qint64 sizeLimit_ = -1;
    bool resumable_ = false;
    bool checked_ = false;  // setResultWillBeChecked
    qint64 offset_ = 0;     // bytes of the partial download this answer continues
    QByteArray validator_;  // ETag or Last-Modified of the partial download
    bool resumed_ = false;
    bool keepPartial_ = false;      // the partial download has a record to resume it with
    bool encodingRefused_ = false;  // the answer comes in an encoding that was not asked for
    int progressStep_ = -1;         // the half percentage last reported
    bool started_ = false;
    int redirects_ = 0;  // redirections followed in this fetch
    int restarts_ = 0;   // times this fetch started the file over by itself
};

}  // namespace updater
