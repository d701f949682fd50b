#include "SignInServers.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <unistd.h>

namespace {

// Long enough for any of the tests, short enough that a server left behind is soon gone.
const QString kLifetimeSeconds = QStringLiteral("170");

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool TakesConnections(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

QByteArray Md5Hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The name=value pairs of a Digest Authorization header's value (after "Digest ").
QHash<QByteArray, QByteArray> DigestFields(const QByteArray& value) {
    QHash<QByteArray, QByteArray> fields;
    static const QRegularExpression pair(QStringLiteral("([A-Za-z]+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    auto match = pair.globalMatch(QString::fromLatin1(value));
    while (match.hasNext()) {
        const auto m = match.next();
        fields.insert(m.captured(1).toLatin1().toLower(),
                      (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toLatin1());
    }
    return fields;
}

}  // namespace

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess() {
    if (process_ != nullptr && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) process_->kill();
        process_->waitForFinished(5000);
    }
}

QString ServerProcess::start(const QString& program, const QStringList& arguments, quint16 port) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setWorkingDirectory(folder());
    process_->start(QStringLiteral("timeout"), QStringList{kLifetimeSeconds, program} + arguments);
    if (!process_->waitForStarted(10000)) return program + QStringLiteral(" did not start");
    QDeadlineTimer deadline(30000);
    while (!TakesConnections(port)) {
        if (process_->state() == QProcess::NotRunning || deadline.hasExpired())
            return program + QStringLiteral(" did not listen on port %1: ").arg(port) + output();
        QTest::qWait(100);
    }
    return {};
}

QString ServerProcess::output() const {
    return process_ != nullptr ? QString::fromLocal8Bit(process_->readAll()) : QString();
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

QString installedProgram(const QString& name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

QString BasicAuthSite::start(const QString& user, const QString& password) {
    const QString nginx = installedProgram(QStringLiteral("nginx"));
    if (nginx.isEmpty()) return QStringLiteral("nginx is not installed (Debian package nginx-light)");
    const QString openssl = installedProgram(QStringLiteral("openssl"));
    if (openssl.isEmpty()) return QStringLiteral("openssl is not installed (Debian package openssl)");
    const QDir dir(server_.folder());

    // The password file as nginx reads it, the password given on the standard input.
    QProcess hash;
    hash.start(openssl, {QStringLiteral("passwd"), QStringLiteral("-apr1"), QStringLiteral("-stdin")});
    hash.write(password.toUtf8() + '\n');
    hash.closeWriteChannel();
    if (!hash.waitForFinished(20000) || hash.exitCode() != 0) return QStringLiteral("openssl passwd failed");
    if (!WriteFile(dir.filePath(QStringLiteral("htpasswd")), user.toUtf8() + ':' + hash.readAll().trimmed()))
        return QStringLiteral("cannot write the password file");

    const QByteArray page = "<!DOCTYPE html><html><body><p>%1</p></body></html>";
    if (!dir.mkpath(QStringLiteral("www/private")) ||
        !WriteFile(dir.filePath(QStringLiteral("www/index.html")),
                   QByteArray(page).replace("%1", "open page")) ||
        !WriteFile(dir.filePath(QStringLiteral("www/private/index.html")),
                   QByteArray(page).replace("%1", "members only page")))
        return QStringLiteral("cannot write the site");

    port_ = freeLoopbackPort();
    const QString d = dir.path();
    QString config =
        QStringLiteral(
            "%USER%worker_processes 1;\ndaemon off;\npid %D/nginx.pid;\n"
            "error_log %D/error.log;\nevents { worker_connections 64; }\nhttp {\n"
            "    access_log %D/access.log;\n    client_body_temp_path %D/body;\n"
            "    proxy_temp_path %D/proxy;\n    fastcgi_temp_path %D/fastcgi;\n"
            "    uwsgi_temp_path %D/uwsgi;\n    scgi_temp_path %D/scgi;\n"
            "    default_type text/html;\n    server {\n        listen 127.0.0.1:%PORT%;\n"
            "        root %D/www;\n        location /private/ {\n"
            "            auth_basic \"Members of the portal\";\n"
            "            auth_basic_user_file %D/htpasswd;\n        }\n    }\n}\n")
            .replace(QStringLiteral("%D"), d)
            .replace(QStringLiteral("%PORT%"), QString::number(port_))
            .replace(QStringLiteral("%USER%"), geteuid() == 0 ? QStringLiteral("user root;\n") : "");
    if (!WriteFile(dir.filePath(QStringLiteral("nginx.conf")), config.toUtf8()))
        return QStringLiteral("cannot write nginx.conf");
    const QString failed = server_.start(
        nginx, {QStringLiteral("-p"), d, QStringLiteral("-c"), dir.filePath(QStringLiteral("nginx.conf"))},
        port_);
    if (!failed.isEmpty()) {
        QFile log(dir.filePath(QStringLiteral("error.log")));
        return failed + (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
    }
    return {};
}

QString BasicAuthSite::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString SigningInProxy::start(const QString& user, const QString& password) {
    const QString nginx = installedProgram(QStringLiteral("nginx"));
    if (nginx.isEmpty()) return QStringLiteral("nginx is not installed (Debian package nginx-light)");
    const QDir dir(server_.folder());
    port_ = freeLoopbackPort();
    // A forward proxy for plain http: requests carry the whole address, passed on as they came. Without
    // the right Proxy-Authorization it answers 407 with a page of its own, a wrong one included.
    const QString config =
        QStringLiteral(
            "%USER%worker_processes 1;\ndaemon off;\npid %D/nginx.pid;\nerror_log %D/error.log;\n"
            "events { worker_connections 64; }\nhttp {\n"
            "    log_format proxied '$request $status \"$http_proxy_authorization\"';\n"
            "    access_log %D/access.log proxied;\n    client_body_temp_path %D/body;\n"
            "    proxy_temp_path %D/proxy;\n    fastcgi_temp_path %D/fastcgi;\n"
            "    uwsgi_temp_path %D/uwsgi;\n    scgi_temp_path %D/scgi;\n    default_type text/html;\n"
            "    server {\n        listen 127.0.0.1:%PORT%;\n        location / {\n"
            "            if ($http_proxy_authorization != \"Basic %CREDENTIALS%\") {\n"
            "                add_header Proxy-Authenticate 'Basic realm=\"Members proxy\"' always;\n"
            "                return 407 '<!DOCTYPE html><html><body><p>proxy sign-in "
            "required</p></body></html>';\n"
            "            }\n"
            "            proxy_pass http://$http_host;\n        }\n    }\n}\n")
            .replace(QStringLiteral("%D"), dir.path())
            .replace(QStringLiteral("%PORT%"), QString::number(port_))
            .replace(QStringLiteral("%CREDENTIALS%"),
                     QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64()))
            .replace(QStringLiteral("%USER%"), geteuid() == 0 ? QStringLiteral("user root;\n") : "");
    if (!WriteFile(dir.filePath(QStringLiteral("nginx.conf")), config.toUtf8()))
        return QStringLiteral("cannot write nginx.conf");
    const QString failed = server_.start(
        nginx,
        {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), dir.filePath(QStringLiteral("nginx.conf"))},
        port_);
    return failed.isEmpty() ? QString() : failed + log();
}

QString SigningInProxy::log() const {
    QString log;
    for (const char* name : {"access.log", "error.log"}) {
        QFile file(QDir(server_.folder()).filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly)) log += QString::fromLocal8Bit(file.readAll());
    }
    return log;
}

DigestSite::DigestSite(const QString& user, const QString& password, QObject* parent)
    : QObject(parent),
      user_(user),
      password_(password),
      nonce_(QByteArray::number(QRandomGenerator::global()->generate64(), 16)) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString DigestSite::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

void DigestSite::answer(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (request.size() > 64 * 1024) {
        socket->abort();
        return;
    }
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    const QByteArray realm = "Digest area";
    const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0), uri = first.value(1);
    QByteArray authorization;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("authorization:")) authorization = line.mid(14).trimmed();
    }
    bool signedIn = false;
    if (authorization.startsWith("Digest ")) {
        const auto f = DigestFields(authorization.mid(7));
        const QByteArray ha1 = Md5Hex(f.value("username") + ':' + realm + ':' + password_.toUtf8());
        const QByteArray ha2 = Md5Hex(method + ':' + f.value("uri"));
        const QByteArray expected = Md5Hex(ha1 + ':' + nonce_ + ':' + f.value("nc") + ':' +
                                           f.value("cnonce") + ':' + f.value("qop") + ':' + ha2);
        signedIn = f.value("nonce") == nonce_ && f.value("uri") == uri && f.value("qop") == "auth" &&
                   f.value("response") == expected && f.value("username") == user_.toUtf8();
        (signedIn ? accepted_ : refused_) << QString::fromUtf8(f.value("username"));
    }
    const QByteArray body = signedIn ? "<!DOCTYPE html><html><body><p>digest signed in</p></body></html>"
                                     : "<!DOCTYPE html><html><body><p>digest refused</p></body></html>";
    QByteArray reply = signedIn ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 401 Unauthorized\r\n";
    if (!signedIn)
        reply += "WWW-Authenticate: Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
                 nonce_ + "\"\r\n";
    reply += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}
