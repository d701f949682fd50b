#pragma once
#include <QString>
#include <QtGlobal>

// The update wizard's own texts, in one place.
namespace updater::text {

extern const QString kCaption;
extern const QString kWelcomeTitle;
extern const QString kWelcomeHint;
extern const QString kCheckTitle;
extern const QString kCurrentVersion;
extern const QString kLatestVersion;
extern const QString kLoading;
extern const QString kUnknownVersion;
extern const QString kPoorConnection;
extern const QString kUpdateOffered;
extern const QString kUpToDate;
extern const QString kDownloadTitle;
extern const QString kDownloading;
extern const QString kDownloadProgress;
extern const QString kReleaseNotes;
extern const QString kFinishTitle;
extern const QString kFinishHint;
extern const QString kNext;
extern const QString kClose;
extern const QString kFinish;
extern const QString kConfirmQuit;
extern const QString kConfirmTitle;
extern const QString kStartEntry;
extern const QString kConnecting;
extern const QString kStarted;
extern const QString kComplete;
extern const QString kCancelled;
extern const QString kUnsafeEntry;
extern const QString kPackageManaged;
extern const QString kNeedsAdministrator;
extern const QString kNoInstanceMark;

// The status line's message for a download control's failure code; "" for none.
QString FailureMessage(qint32 code);

// Server text in a tooltip: shown as it is, never as markup.
QString PlainToolTip(const QString& text);

}  // namespace updater::text
