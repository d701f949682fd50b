#include "TrayIcon.h"

#include <QIcon>

namespace velquist {

TrayEvent ClassifyTrayActivation(QSystemTrayIcon::ActivationReason reason) {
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

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(QIcon(QStringLiteral(":/icons/tray-16.png"))) {
    // Queued: the menu and the exit run after the system's mouse handler has returned, since switching
    // the icon off destroys the window that handler belongs to.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate, Qt::QueuedConnection);
}

void TrayIcon::SetOn(bool on) { icon_.setVisible(on); }

bool TrayIcon::IsOn() const { return icon_.isVisible(); }

void TrayIcon::Attach(QWidget* owner, const QString& tip) {
    owner_ = owner;
    icon_.setToolTip(tip);
}

QWidget* TrayIcon::Owner() const { return owner_; }

QString TrayIcon::Tip() const { return icon_.toolTip(); }

QSystemTrayIcon& TrayIcon::icon() { return icon_; }

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
    switch (ClassifyTrayActivation(reason)) {
        case TrayEvent::ShowRequest:
            emit ShowRequest();
            break;
        case TrayEvent::MenuRequest:
            emit MenuRequest();
            break;
        case TrayEvent::Ignored:
            emit IgnoredEvent();
            break;
    }
}

}  // namespace velquist
