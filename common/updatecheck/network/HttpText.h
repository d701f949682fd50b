#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace updater {

// A longer body is no version list: it is refused like an empty one.
inline constexpr qint64 kMaxListBytes = 1024 * 1024;

// One short text fetched from the portal: the version list, the signed manifest or its signature. The
// request follows the rules of NetworkRules.h and never blocks: finished arrives once, from the event loop.
// Failures give the empty body (the wizard shows it as a poor connection); nothing throws.
class HttpText : public QObject {
    Q_OBJECT

public:
    explicit HttpText(QObject* parent = nullptr);
    ~HttpText() override;

    // Begins one GET of address + "?rNum=" + a fresh number from 1 to 9999. finished brings the body as it
    // arrived, or "" when there is no answer within the time-out, the status is not a success, the body is
    // too long or did not arrive whole and as stored, or a redirection leaves the portal.
    void get(const QString& address);
    bool isRunning() const { return running_; }

    // Decodes bytes in the named character set; a leading byte-order mark is dropped.
    static QString bytesToText(const QByteArray& bytes, const QString& charset);

    // How long a fetch may take, redirections included (30 s); 0 returns to that.
    static void setTimeoutForTesting(int milliseconds);
    static int timeout();

signals:
    void finished(const QByteArray& body);

private:
    void request(const QUrl& url);
    void onDownloadProgress(qint64 received);
    void onReplyFinished();
    void onTimeout();
    void finish(const QByteArray& body);
    void dropReply();

    QNetworkAccessManager* network_ = nullptr;  // one per fetch, as every fetch starts afresh
    QPointer<QNetworkReply> reply_;
    QTimer timeout_;
    int redirects_ = 0;
    bool running_ = false;
};

}  // namespace updater
