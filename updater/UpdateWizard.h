#pragma once
#include <QDialog>
#include <QString>

#include <array>
#include <memory>

#include "UpdateSession.h"

class QLabel;
class QPushButton;

namespace updater {

class DownloadControl;
class ReleaseNotesView;
class SeparatorLine;

// The updater's only window: a four-page wizard (welcome, version check, download, finish). The first Next
// starts the session's version check, the second its download sequence; Finish starts the client and ends.
// The window owns the pages, buttons, texts and geometry and shows what the session reports.
class UpdateWizard : public QDialog {
    Q_OBJECT

public:
    enum Page { kWelcomePage, kCheckPage, kDownloadPage, kFinishPage };

    // claim: what this run may do to the program folder (see FolderClaim). Without the instance mark the
    // window leaves an interrupted update where it is and updates nothing.
    explicit UpdateWizard(FolderClaim claim = FolderClaim::Owner, QWidget* parent = nullptr);
    ~UpdateWizard() override;

    // How far Next has taken the wizard: 0 on the welcome page, 1 once the check started, 2 once the
    // download started.
    int step() const { return step_; }
    const UpdateSession& session() const { return *session_; }

    // The session is ending (shutdown or log-off): the same confirmation as any other close when the
    // session lets the program ask. Returns false when the user keeps the updater, which cancels the end.
    bool allowSessionEnd(bool canAsk);

    // A second updater for this program folder was started: the window comes to the front (restored when
    // minimized). False when the window is on its way out and the request is not taken.
    bool bringToFront();

signals:
    // Finish was pressed and the client started: the updater ends at once.
    void ended();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    QLabel* addLabel(QWidget* page, const QString& name, double left, double top, double width, double height,
                     const QString& caption, bool title = false);
    QPushButton* addButton(const QString& name, const QString& caption, double left);
    void applyOuterSize();

    void onNext();
    void onClose();
    void onFinish();
    // The updater runs again as an administrator: this window goes out of the way while it works.
    void hideForElevatedCopy();
    bool confirmClose();
    void switchPage(Page from, Page to);

    void showInstalledVersion(const QString& version);
    void showCheckResult();
    void showFileRequested(const QString& entry);
    void showDownloadProgress(float fraction, qint32 total);
    void showStop(UpdateSession::StopReason reason, qint32 failureCode, const QString& entry);
    void showFinishPage();
    void showStatus(const QString& text);

    QLabel* bannerPicture_ = nullptr;
    std::array<QWidget*, 4> pages_{};
    QLabel* installedVersionLabel_ = nullptr;
    QLabel* latestVersionLabel_ = nullptr;
    QLabel* verdictLabel_ = nullptr;
    ReleaseNotesView* releaseNotesView_ = nullptr;
    QLabel* downloadStatusLabel_ = nullptr;
    SeparatorLine* separatorShadow_ = nullptr;
    SeparatorLine* separatorHighlight_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* finishButton_ = nullptr;
    DownloadControl* downloadControl_ = nullptr;
    // Destroyed before the controls: it stops the download control and clears the staging folder.
    std::unique_ptr<UpdateSession> session_;

    int step_ = 0;
    bool placed_ = false;
    bool closeAfterCheck_ = false;
    bool finishing_ = false;
    bool closeConfirmed_ = false;
};

}  // namespace updater
