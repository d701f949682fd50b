#pragma once
#include <QObject>

#include <functional>

namespace velquist {

class TrayIcon;

// While the main window is hidden in the tray, the downloads of the DownloadList held now are told at the
// tray icon: one notification when a download starts and one when it ends, done or failed and why. In
// sight, the window's download bar shows them instead.
class DownloadTrayNotices : public QObject {
    Q_OBJECT
public:
    // shouldTell answers whether the tray is the place to tell the member now: the window is hidden and the
    // tray icon is there; a click on one of these notifications runs showWindow.
    DownloadTrayNotices(TrayIcon& tray, std::function<bool()> shouldTell, std::function<void()> showWindow,
                        QObject* parent = nullptr);

private:
    void onAdded(int id);
    void onFinished(int id);
    void show(const QString& title, const QString& text);

    TrayIcon& tray_;
    std::function<bool()> shouldTell_;
    std::function<void()> showWindow_;
};

}  // namespace velquist
