#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace velquist {

// A notification a page sent (the Notification API), as the page engine hands it to whoever shows it. Only
// pages of the portal base's origin get to send any, and only once the member allowed it
// (NotificationPermission.h).
class PageNotification : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QUrl origin() const = 0;
    virtual QString title() const = 0;
    virtual QString message() const = 0;
    // The page's icon for it; null when it gave none or it could not be read.
    virtual QImage icon() const = 0;

    // Tells the page that it is shown now.
    virtual void markShown() = 0;
    // Tells the page that the member clicked it (the page's own click handler runs).
    virtual void click() = 0;
    // Tells the page that it went away unclicked.
    virtual void dismiss() = 0;

signals:
    // The page closed it itself (or the page went): it is no longer to be shown or clicked.
    void closedByPage();
};

// Receives every notification pages send; an empty function drops them (each is dismissed and logged).
using PageNotificationPresenter = std::function<void(std::unique_ptr<PageNotification>)>;

// Installs the one presenter of the program (the tray's); the stand-in engine logs that it shows none.
void setPageNotificationPresenter(PageNotificationPresenter presenter);

}  // namespace velquist
