#pragma once
#include <QObject>

#include <functional>

namespace velquist {

class TrayIcon;

// While the main window is out of sight (hidden in the tray or minimized), the downloads of the
// DownloadList held now are told at the tray icon: one notification when a download starts and one when it
// ends, done or failed and why. In sight, the window's download bar shows them instead.
class DownloadTrayNotices : public QObject {
    Q_OBJECT
public:
    // windowInSight answers whether the member sees the main window now.
    DownloadTrayNotices(TrayIcon& tray, std::function<bool()> windowInSight, QObject* parent = nullptr);

    // Whether the notification the tray showed last is a download's (a click on it shows the window).
    bool lastMessageIsMine() const { return lastIsMine_; }

private:
    void onAdded(int id);
    void onFinished(int id);
    void show(const QString& title, const QString& text);

    TrayIcon& tray_;
    std::function<bool()> windowInSight_;
    bool lastIsMine_ = false;
    bool showing_ = false;
};

}  // namespace velquist
