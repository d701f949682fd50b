#pragma once
#include <QDialog>
#include <QString>
#include <QVariant>

#include "ReleaseManifest.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace updater {

class DownloadControl;
class SeparatorLine;
class StagedUpdate;

// The updater's only window: a four-page wizard (welcome, version check, download, finish). The version
// check runs on the first Next, the download sequence on the second; Finish starts the client and ends.
class frmMain : public QDialog {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    int Step() const { return step_; }
    int FileIndex() const { return fileIndex_; }
    const std::vector<std::string>& ListLines() const { return listLines_; }
    // The download sequence stopped on a failure (or Close) and waits for the window to close.
    bool SequenceStalled() const { return sequence_ == Sequence::Stalled; }

    // The session is ending (shutdown or log-off): the same confirmation as any other close when the
    // session lets the program ask. Returns false when the user keeps the updater, which cancels the end.
    bool AllowSessionEnd(bool canAsk);

signals:
    // Finish was pressed and the client started: the updater ends at once.
    void Ended();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Sequence { Idle, Running, Stalled, Finished };

    void Form_Load();
    void ApplyOuterSize();
    QLabel* AddLabel(QWidget* page, const QString& name, double left, double top, double width, double height,
                     const QString& caption, bool title = false);

    void cmdNext_Click();
    void cmdCancel_Click();
    void cmdOK_Click();
    bool ConfirmClose();
    void SwitchPage(int oldPage, int newPage);

    void RunVersionCheck();
    bool SignedListAccepted(const std::vector<std::string>& lines, const std::string& installed);
    void StartSequence();
    void StopClient();
    void FetchEntry(int index);
    void Advance();
    void FinishSequence();
    void Stall(const QString& status);
    void FinishTransition();
    void SetStatus(const QString& text);

    void dl_DownloadConnecting(const QVariant& address);
    void dl_DownloadStarted();
    void dl_DownloadProgress(float& fraction, const QVariant& received, qint32 total);
    void dl_DownloadCompleted(const QVariant& savedPath);
    void dl_DownloadFailed(qint32 code, const QVariant& reason);

    QLabel* Picture1_ = nullptr;
    std::array<QWidget*, 4> Frame1_{};
    std::map<int, QLabel*> Label1_;
    std::array<QLabel*, 2> Label2_{};
    SeparatorLine* Line1_ = nullptr;
    SeparatorLine* Line2_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    DownloadControl* dl_ = nullptr;

    int step_ = 0;
    std::vector<std::string> listLines_;
    // Signed updates: the verified manifest every downloaded file is checked against.
    std::optional<ReleaseManifest> manifest_;
    int fileIndex_ = 0;
    Sequence sequence_ = Sequence::Idle;
    std::unique_ptr<StagedUpdate> staged_;
    bool placed_ = false;
    bool waiting_ = false;
    bool closeAfterWait_ = false;
    bool finishing_ = false;
    bool closeConfirmed_ = false;
};

}  // namespace updater
