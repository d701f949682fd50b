#include "PageCover.h"

#include <QWebEnginePage>

#include "LogCategories.h"

namespace velquist {

namespace {

// A page that takes longer than this is shown as it loads.
constexpr int kCoverLimitMs = 5000;

}  // namespace

PageCover::PageCover(QWidget* view, QWebEnginePage* page, QWidget* parent) : QLabel(parent), view_(view) {
    setObjectName(QStringLiteral("pageCover"));
    setAutoFillBackground(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hide();
    limit_.setSingleShot(true);
    limit_.setInterval(kCoverLimitMs);
    connect(&limit_, &QTimer::timeout, this, &PageCover::uncover);
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        // One turn of the event loop for the view to take the page's first frame.
        if (isVisible()) QTimer::singleShot(0, this, &PageCover::uncover);
    });
}

void PageCover::rememberPicture() {
    if (view_->isVisible() && !view_->size().isEmpty()) picture_ = view_->grab();
}

void PageCover::coverUntilLoaded() {
    // A picture of another size would show the page out of place: the background instead.
    setPixmap(picture_.size() == view_->size() ? picture_ : QPixmap());
    setGeometry(view_->geometry());
    raise();
    show();
    limit_.start();
}

void PageCover::uncover() {
    limit_.stop();
    hide();
    clear();
    picture_ = QPixmap();
}

}  // namespace velquist
