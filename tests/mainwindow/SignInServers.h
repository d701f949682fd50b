#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// Servers that ask for a sign-in, on 127.0.0.1, for the real-engine tests of the sign-in dialog. The
// programs run under `timeout`, so that they end by themselves even when the test does not get to stop
// them; each is stopped when its owner goes.

// A program started in a folder of its own, stopped (SIGTERM, which `timeout` passes on) when it goes.
class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The folder its configuration and logs go to.
    QString folder() const { return folder_.path(); }
    // Starts program with arguments on port and waits until 127.0.0.1:port takes connections; "" when it
    // does, else why not (with the program's output).
    QString start(const QString& program, const QStringList& arguments, quint16 port);
    QString output() const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
};

// A port on 127.0.0.1 nothing listens on just now; 0 when none could be found.
quint16 freeLoopbackPort();
// The first of the programs named that is installed, "" when none is; also looks in /usr/sbin.
QString installedProgram(const QString& name);

// nginx serving /private/ behind Basic sign-in (auth_basic) for one user, and / open.
class BasicAuthSite {
public:
    // Why it could not start, "" when it runs.
    QString start(const QString& user, const QString& password);
    // "http://127.0.0.1:<port>"
    QString base() const;

private:
    ServerProcess server_;
    quint16 port_ = 0;
};

// nginx as a forward proxy on 127.0.0.1 that asks for Basic sign-in for one user (407, Proxy-Authenticate).
class SigningInProxy {
public:
    QString start(const QString& user, const QString& password);
    quint16 port() const { return port_; }
    // The proxy's logs (what it served).
    QString log() const;

private:
    ServerProcess server_;
    quint16 port_ = 0;
};

// A site asking for Digest sign-in (RFC 7616, MD5, qop=auth) for one user on every path; a correct answer
// gets a page saying "digest signed in", anything else 401 with a page saying "digest refused".
class DigestSite : public QObject {
    Q_OBJECT
public:
    DigestSite(const QString& user, const QString& password, QObject* parent = nullptr);
    QString base() const;
    // The user names of the answers that were refused, and of those that were accepted.
    QStringList refused() const { return refused_; }
    QStringList accepted() const { return accepted_; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    QString user_, password_;
    QByteArray nonce_;
    QStringList refused_, accepted_;
};
