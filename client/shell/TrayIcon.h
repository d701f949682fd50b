#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

namespace velquist {

// What a user action on the tray icon means to the client.
enum class TrayEvent { ShowRequest, MenuRequest, Ignored };

// Left click and double click show the main window, right click asks for the menu, the rest is ignored.
TrayEvent classifyTrayActivation(QSystemTrayIcon::ActivationReason reason);

// The tray component `TrayIcon`: an on/off property, an attach operation and three events. The menu is
// not handed to the system tray: the owner pops it up itself, so it can prepare the items each time.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    // true shows the icon in the notification area, false removes it.
    void setOn(bool on);
    bool isOn() const;
    // Binds the icon to its owner window and sets the tip text.
    void attach(QWidget* owner, const QString& tip);
    QWidget* owner() const;
    QString tip() const;
    QSystemTrayIcon& icon();
    // Shows a notification beside the icon (the system's, or Qt's own balloon where there is none).
    void showMessage(const QString& title, const QString& text);
    // The same with the sender's icon; a click on this notification runs clicked instead of raising
    // messageClicked (until the next notification replaces it).
    void showMessage(const QString& title, const QString& text, const QIcon& icon,
                     std::function<void()> clicked);
    // The icon of the last notification shown (null for one without).
    QIcon messageIcon() const;

    // Shows count (0: none) as a badge on the icon and as a line of the tip ("3 条未读").
    void setUnreadCount(int count);
    int unreadCount() const;

    // Raises the event a system activation of the given kind stands for (tests call it directly).
    void activate(QSystemTrayIcon::ActivationReason reason);

signals:
    void showRequested();
    void menuRequested();
    void ignored();
    // A notification was shown (showMessage), and one was clicked.
    void messageShown(const QString& title, const QString& text);
    void messageClicked();

private:
    void onMessageClicked();
    void showTip();

    QSystemTrayIcon icon_;
    QPointer<QWidget> owner_;
    QIcon plainIcon_;
    QString plainTip_;
    int unread_ = 0;
    QIcon messageIcon_;
    std::function<void()> messageClick_;
};

}  // namespace velquist
