#include "TrayIcon.h"

#include <QIcon>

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

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(QIcon(QStringLiteral(":/icons/tray-16.png"))) {
    // Queued: the menu and the exit run after the system's mouse handler has returned, since switching
    // the icon off destroys the window that handler belongs to.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activate, Qt::QueuedConnection);
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked, Qt::QueuedConnection);
}

void TrayIcon::setOn(bool on) { icon_.setVisible(on); }

bool TrayIcon::isOn() const { return icon_.isVisible(); }

void TrayIcon::attach(QWidget* owner, const QString& tip) {
    owner_ = owner;
    icon_.setToolTip(tip);
}

QWidget* TrayIcon::owner() const { return owner_; }

QString TrayIcon::tip() const { return icon_.toolTip(); }

QSystemTrayIcon& TrayIcon::icon() { return icon_; }

void TrayIcon::showMessage(const QString& title, const QString& text) {
    icon_.showMessage(title, text, QSystemTrayIcon::Information);
    emit messageShown(title, text);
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
