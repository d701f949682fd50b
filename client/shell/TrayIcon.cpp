#include "TrayIcon.h"

#include <QIcon>

#include <algorithm>

#include "TrayBadge.h"
#include "UnreadCount.h"

namespace velquist {

TrayEvent classifyTrayActivation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            return TrayEvent::ShowRequest;
        case QSystemTrayIcon::Context:
            return TrayEvent::MenuRequest;
        default:
            return TrayEvent::Ignored;
    }
}

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent),
      icon_(QIcon(QStringLiteral(":/icons/tray-16.png"))),
      plainIcon_(QIcon(QStringLiteral(":/icons/tray-16.png"))) {
    // Queued: the menu and the exit run after the system's mouse handler has returned, since switching
    // the icon off destroys the window that handler belongs to.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activate, Qt::QueuedConnection);
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::onMessageClicked,
            Qt::QueuedConnection);
}

void TrayIcon::setOn(bool on) { icon_.setVisible(on); }

bool TrayIcon::isOn() const { return icon_.isVisible(); }

void TrayIcon::attach(QWidget* owner, const QString& tip) {
    owner_ = owner;
    plainTip_ = tip;
    showTip();
}

QWidget* TrayIcon::owner() const { return owner_; }

QString TrayIcon::tip() const { return icon_.toolTip(); }

QSystemTrayIcon& TrayIcon::icon() { return icon_; }

void TrayIcon::showMessage(const QString& title, const QString& text) {
    messageClick_ = nullptr;
    messageIcon_ = QIcon();
    icon_.showMessage(title, text, QSystemTrayIcon::Information);
    emit messageShown(title, text);
}

void TrayIcon::showMessage(const QString& title, const QString& text, const QIcon& icon,
                           std::function<void()> clicked) {
    messageClick_ = std::move(clicked);
    messageIcon_ = icon;
    if (icon.isNull())
        icon_.showMessage(title, text, QSystemTrayIcon::Information);
    else
        icon_.showMessage(title, text, icon);
    emit messageShown(title, text);
}

QIcon TrayIcon::messageIcon() const { return messageIcon_; }

void TrayIcon::onMessageClicked() {
    if (!messageClick_) {
        emit messageClicked();
        return;
    }
    // A copy: what it runs may show another notification, which replaces the action.
    const std::function<void()> clicked = messageClick_;
    clicked();
}

void TrayIcon::setUnreadCount(int count) {
    count = std::max(0, count);
    if (count == unread_) return;
    unread_ = count;
    icon_.setIcon(count > 0 ? iconWithBadge(plainIcon_, count) : plainIcon_);
    showTip();
}

int TrayIcon::unreadCount() const { return unread_; }

void TrayIcon::showTip() {
    if (unread_ == 0) {
        icon_.setToolTip(plainTip_);
    } else if (plainTip_.isEmpty()) {
        icon_.setToolTip(unreadTipLine(unread_));
    } else {
        icon_.setToolTip(plainTip_ + QLatin1Char('\n') + unreadTipLine(unread_));
    }
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    switch (classifyTrayActivation(reason)) {
        case TrayEvent::ShowRequest:
            emit showRequested();
            break;
        case TrayEvent::MenuRequest:
            emit menuRequested();
            break;
        case TrayEvent::Ignored:
            emit ignored();
            break;
    }
}

}  // namespace velquist
