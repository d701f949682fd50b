#include "WizardTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace wizardtest {

namespace {

QStringList& Output() {
    static QStringList output;
    return output;
}

QStringList& UpdateLog() {
    static QStringList log;
    return log;
}

QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform's own note about a feature it lacks is no output of the program's.
    const bool platformNote = message == QLatin1String("This plugin does not support propagateSizeHints()");
    if (type != QtDebugMsg && type != QtInfoMsg && !platformNote) Output() << message;
    if (context.category && QByteArray(context.category) == "velquist.update") UpdateLog() << message;
    if (Previous()) Previous()(type, context, message);
}

}  // namespace

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        tree[rel] = it.fileInfo().isDir()
                        ? QByteArray("<dir>")
                        : QCryptographicHash::hash(Read(path), QCryptographicHash::Sha256).toHex() + " " +
                              QByteArray::number(int(it.fileInfo().permissions()));
    }
    return tree;
}

void UseTemporaryHome() {
    static QTemporaryDir home;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME"}) {
        const QString path = home.path() + "/" + QString::fromLatin1(name);
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    const QString runtime = home.path() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

void WatchOutput() { Previous() = qInstallMessageHandler(Collect); }

QStringList TakeOutput() { return std::exchange(Output(), {}); }

QStringList TakeUpdateLog() { return std::exchange(UpdateLog(), {}); }

}  // namespace wizardtest
