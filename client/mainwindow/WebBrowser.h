#pragma once
#include <QString>
#include <QWidget>

#include <functional>

namespace velquist {

class FindBar;
class PageView;
class StoredZoom;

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

    // Puts widget under the page, across the control (the download bar).
    void addBelowPage(QWidget* widget);
    // Its window was hidden from the member or shown again: the page is let go while hidden and is back,
    // active, when shown (PageView::setHiddenFromMember).
    void setHiddenFromMember(bool hidden);

    // Reloads the page shown (F5).
    void reload();
    // Opens the print dialog for the page shown (Ctrl+P).
    void print();
    // Multiplies the page's zoom by factor, within 25 % to 500 %.
    void zoomBy(double factor);
    // The zoom of every page the control shows, 1.0 for 100 %; set within 25 % to 500 %, in whole percent
    // (Ctrl+wheel and the zoom keys of BrowserKeys.h).
    double zoomFactor() const;
    void setZoomFactor(double factor);
    // On (the main window's): the zoom is read from the settings now and stored there whenever it changes;
    // off (the default, and the pop-up's): it lasts as long as the control.
    void setKeepsZoom(bool keeps);

    // One page back or forward in the page's history (Alt+Left, Alt+Right).
    void goBack();
    void goForward();

    // Shows the find bar along the bottom edge with the focus in it (Ctrl+F); nothing before the first page.
    void openFindBar();
    // Closes the find bar and clears the page's highlights; a new address (a tab switch) does it too.
    void closeFindBar();
    // The find bar, or null until it is first opened.
    FindBar* findBar() const;

    // Tests capture what would go to the system's browser; an empty function restores the real one.
    static void setOpenOutsideHandlerForTesting(std::function<void(const QString&)> handler);
    // Tests that do not need pages keep the engine off: navigate then only records the address.
    static void setEngineEnabledForTesting(bool enabled);

signals:
    // The title of the page shown changed.
    void titleChanged(const QString& title);
    // The page opened a dialog while the window is out of sight: the tray tells the member.
    void pageDialogWhileHidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageView* ensureView();
    void watchForWheel(QObject* object);

    PageView* view_ = nullptr;
    QString requested_;
    bool showsOwnPage_ = true;
    double zoom_ = 1.0;
    StoredZoom* storedZoom_ = nullptr;
    FindBar* findBar_ = nullptr;
    bool hiddenFromMember_ = false;
};

}  // namespace velquist
