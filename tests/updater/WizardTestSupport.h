#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What the updater's GUI tests share: file helpers, the program folder's fingerprint, a private home,
// and a watch on the program's own output.
namespace wizardtest {

QByteArray Read(const QString& path);
bool Write(const QString& path, const QByteArray& bytes);

// Relative path -> hash and permissions of every file, "<dir>" for every folder below root.
QMap<QString, QByteArray> Tree(const QString& root);

// Points HOME and the XDG folders at a temporary folder that lives as long as the process.
void UseTemporaryHome();

// Collects every warning the program prints (Qt's own included), passing it on to the test log as well.
void WatchOutput();
// What was printed since the last call, and forgets it.
QStringList TakeOutput();
// The messages of the updater's logging category since the last call (while WatchOutput is on), and
// forgets them. The category's info level must be switched on to see its messages.
QStringList TakeUpdateLog();

}  // namespace wizardtest
