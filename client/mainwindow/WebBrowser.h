#pragma once
#include <QString>
#include <QWidget>

#include <functional>

namespace velquist {

class PageView;

// The embedded browser control `web`: the page engine's view (PageEngine.h) behind the three operations
// the windows use. Pages are never tested for success; what the view shows on a failure is its own affair.
//
// All instances share the engine's persistent profile, held by the PageEngine of the start-up, which also
// offers downloads. Pages reach the system only through what the user clicks: new windows the user asked
// for (target=_blank links) open in the system's browser, and so do clicked mailto links; everything else a
// page tries (other schemes, windows opened by scripts) is refused (PortalPage.h); F5 reloads and Ctrl+wheel
// zooms. The view itself is created at the first navigation, so a control that never shows a page costs
// nothing.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);

    // Starts loading address into this control and returns at once.
    void navigate(const QString& address);
    // Opens address in the system's default browser; this control's page does not change.
    void openOutside(const QString& address);
    // Off: when the page cannot be shown the control stays empty instead of showing the client's own page
    // (the pop-up's choice); set before the first navigation or after.
    void setShowsOwnPage(bool shows);
    // Places the control at a rectangle of its window, in twips.
    void moveTwips(double left, double top, double width, double height);

    // The address last asked for with navigate (what tests check).
    QString requestedAddress() const;
    // The view, or null before the first navigation (and always while the engine is off for tests or no
    // PageEngine is held).
    PageView* view() const;

    // Its window was hidden from the member or shown again: the page is let go while hidden and is back,
    // active, when shown (PageView::setHiddenFromMember).
    void setHiddenFromMember(bool hidden);

    // Reloads the page shown (F5).
    void reload();
    // Multiplies the page's zoom by factor, within 25 % to 500 %.
    void zoomBy(double factor);

    // Tests capture what would go to the system's browser; an empty function restores the real one.
    static void setOpenOutsideHandlerForTesting(std::function<void(const QString&)> handler);
    // Tests that do not need pages keep the engine off: navigate then only records the address.
    static void setEngineEnabledForTesting(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageView* ensureView();
    void watchForWheel(QObject* object);

    PageView* view_ = nullptr;
    QString requested_;
    bool showsOwnPage_ = true;
    bool hiddenFromMember_ = false;
};

}  // namespace velquist
