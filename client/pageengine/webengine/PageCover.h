#pragma once
#include <QByteArray>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

class QWebEnginePage;

namespace velquist {

// What the member sees while a discarded page loads again: the last picture of the page as it was shown,
// or, without one, the window's own background; never an empty white frame or a page of another address.
// It lies over the view and goes once the page has loaded (or failed), at the latest after a few seconds.
// Once the page has been discarded the picture is kept packed (PNG, without loss) until it is needed: the
// window stays hidden then, and the raw picture would hold a few megabytes for nothing.
class PageCover : public QLabel {
    Q_OBJECT
public:
    PageCover(QWidget* view, QWebEnginePage* page, QWidget* parent);

    // Takes the view's picture while it is still on screen.
    void rememberPicture();
    // Covers the view until the page has loaded.
    void coverUntilLoaded();

private:
    void uncover();
    void packPicture();

    QWidget* view_;
    QPixmap picture_;
    QByteArray packed_;  // the picture as PNG while the page is discarded
    qreal packedRatio_ = 1.0;
    QTimer limit_;
};

}  // namespace velquist
