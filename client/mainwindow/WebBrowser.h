#pragma once
#include <QString>
#include <QWidget>

class QWebEngineView;

namespace velquist {

// The embedded browser control `web`: a QWebEngineView behind the three operations the windows use.
// Pages are never tested for success; what the view shows on a failure is its own affair.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Starts loading address into this control and returns at once.
    void Navigate2(const QString& address);
    // Opens address in the system's default browser; this control's page does not change.
    void OpenOutside(const QString& address);
    // Places the control at a rectangle of its window, in twips.
    void Move(double left, double top, double width, double height);

    // The address last asked for with Navigate2 (what tests check).
    QString RequestedAddress() const;
    QWebEngineView* view() const;
    // ...
};

}  // namespace velquist
