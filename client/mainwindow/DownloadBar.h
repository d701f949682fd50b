#pragma once
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velquist {

class DownloadList;

// The slim bar at the foot of the browser area that shows the latest download of the DownloadList held
// now: its name, share and size while it runs with "取消", then how it ended, with "打开" and "打开文件夹"
// when it is done, until the member closes it. Hidden while there is nothing to show.
//
// Object names for tests: "downloadText", "downloadProgress", "downloadCancel", "downloadOpen",
// "downloadOpenFolder", "downloadClose".
class DownloadBar : public QWidget {
    Q_OBJECT
public:
    explicit DownloadBar(QWidget* parent = nullptr);

    // The download shown, 0 for none.
    int shownId() const { return shown_; }

    // Tests capture what would be opened by the system; an empty function restores the real opener.
    static void setOpenerForTesting(std::function<bool(const QUrl&)> opener);

private:
    void showDownload(int id);
    void refresh();
    void onAdded(int id);
    void onChanged(int id);
    void onFinished(int id);
    void onCancel();
    void onOpen();
    void onOpenFolder();
    void onClose();
    void open(const QUrl& address);

    DownloadList* list_ = nullptr;
    int shown_ = 0;
    QLabel* text_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace velquist
