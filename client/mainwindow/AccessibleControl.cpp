#include "AccessibleControl.h"

#include <QAccessible>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace velquist {

namespace {

QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (!object->property("accessibleRole").isValid()) return nullptr;
    return new AccessibleControl(static_cast<QWidget*>(object));
}

}  // namespace

AccessibleControl::AccessibleControl(QWidget* widget) : QAccessibleWidget(widget) {}

// Read each time: a subclass sets its role after its base class, and an interface may exist by then.
QAccessible::Role AccessibleControl::role() const {
    return static_cast<QAccessible::Role>(widget()->property("accessibleRole").toInt());
}

void AccessibleControl::install() {
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

bool AccessibleControl::pressable() const {
    switch (role()) {
        case QAccessible::PushButton:
        case QAccessible::PageTab:
        case QAccessible::Link:
            return widget()->metaObject()->indexOfMethod("click()") >= 0;
        default:
            return false;
    }
}

QAccessible::State AccessibleControl::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const QVariant selected = widget()->property("selected");
    if (selected.isValid()) {
        state.selectable = true;
        state.selected = selected.toBool();
    }
    if (role() == QAccessible::Link) state.linked = true;
    return state;
}

QString AccessibleControl::text(QAccessible::Text t) const {
    const QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty()) return own;
    // A label's own text names it when no name was given.
    return widget()->property("text").toString();
}

QStringList AccessibleControl::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (pressable() && widget()->isEnabled()) names.prepend(pressAction());
    return names;
}

void AccessibleControl::doAction(const QString& actionName) {
    if (actionName == pressAction() && pressable() && widget()->isEnabled()) {
        QMetaObject::invokeMethod(widget(), "click", Qt::QueuedConnection);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

void AccessibleControl::notifySelectionChanged(QWidget* widget) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleControl::announce(QObject* object) {
    QAccessibleEvent event(object, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace velquist
