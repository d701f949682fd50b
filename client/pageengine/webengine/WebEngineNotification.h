#pragma once
#include <QWebEngineNotification>

#include <memory>

#include "PageNotification.h"

namespace velquist {

// A notification of the engine, as PageNotification.h shows it.
class WebEngineNotification : public PageNotification {
    Q_OBJECT
public:
    explicit WebEngineNotification(std::unique_ptr<QWebEngineNotification> notification);

    QUrl origin() const override;
    QString title() const override;
    QString message() const override;
    QImage icon() const override;
    void markShown() override;
    void click() override;
    void dismiss() override;

    // The profile's presenter: hands each notification to the installed presenter, or drops it.
    static void present(std::unique_ptr<QWebEngineNotification> notification);

private:
    std::unique_ptr<QWebEngineNotification> notification_;
};

}  // namespace velquist
