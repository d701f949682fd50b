#pragma once
#include <QAccessibleWidget>
#include <QStringList>

namespace velquist {

// What a screen reader sees of the controls Qt cannot describe by itself: the picture buttons and tabs,
// the page area and the picture links. A widget takes part by carrying the property "accessibleRole" (a
// QAccessible::Role); a role that is pressed (button, tab, link) offers the press action, which calls the
// widget's invokable click() once the accessibility call has returned (a menu or dialog it opens would
// otherwise hold the screen reader's call); a widget with the property "selected" reports it as its
// selected state.
class AccessibleControl : public QAccessibleWidget {
public:
    explicit AccessibleControl(QWidget* widget);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Installs the factory that gives such widgets this interface; call before the first of them is
    // created (further calls do nothing).
    static void install();
    // Tells screen readers that widget's selected state changed.
    static void notifySelectionChanged(QWidget* widget);
    // Has a screen reader read object out as something that appeared without the user asking.
    static void announce(QObject* object);

private:
    bool pressable() const;
};

}  // namespace velquist
