#pragma once
#include <QString>

// The client's way into the updater: the tray menu's update item and a click on the notification that
// announces a new version both start it here. The texts of both stand here too.
namespace velquist {

// The notification's title and text for a version the portal offers; the first line of its notes, when it
// has them, on a line of its own below.
QString updateNoticeTitle();
QString updateNoticeText(const QString& version, const QString& notesHeadline = QString());

// Starts the updater, detached, in the program folder. A missing updater, or one that cannot be started,
// is said in a message box.
void startUpdater();

}  // namespace velquist
