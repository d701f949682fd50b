#include "WebEngineNotification.h"

#include "LogCategories.h"

namespace velquist {

namespace {

PageNotificationPresenter& Presenter() {
    static PageNotificationPresenter presenter;
    return presenter;
}

}  // namespace

void setPageNotificationPresenter(PageNotificationPresenter presenter) { Presenter() = std::move(presenter); }

WebEngineNotification::WebEngineNotification(std::unique_ptr<QWebEngineNotification> notification)
    : notification_(std::move(notification)) {
    connect(notification_.get(), &QWebEngineNotification::closed, this, &PageNotification::closedByPage);
}

QUrl WebEngineNotification::origin() const { return notification_->origin(); }

QString WebEngineNotification::title() const { return notification_->title(); }

QString WebEngineNotification::message() const { return notification_->message(); }

QImage WebEngineNotification::icon() const { return notification_->icon(); }

void WebEngineNotification::markShown() { notification_->show(); }

void WebEngineNotification::click() { notification_->click(); }

void WebEngineNotification::dismiss() { notification_->close(); }

void WebEngineNotification::present(std::unique_ptr<QWebEngineNotification> notification) {
    if (notification == nullptr) return;
    if (!Presenter()) {
        qCInfo(lcBrowser) << "a notification of" << notification->origin().toDisplayString()
                          << "is not shown: nothing shows notifications";
        notification->close();
        return;
    }
    Presenter()(std::make_unique<WebEngineNotification>(std::move(notification)));
}

}  // namespace velquist
