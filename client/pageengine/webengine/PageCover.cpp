#include "PageCover.h"

#include <QBuffer>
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
    connect(page, &QWebEnginePage::lifecycleStateChanged, this, [this](QWebEnginePage::LifecycleState state) {
        if (state == QWebEnginePage::LifecycleState::Discarded) packPicture();
    });
}

void PageCover::rememberPicture() {
    if (!view_->isVisible() || view_->size().isEmpty()) return;
    picture_ = view_->grab();
    packed_.clear();
}

void PageCover::packPicture() {
    if (picture_.isNull()) return;
    QBuffer buffer(&packed_);
    buffer.open(QIODevice::WriteOnly);
    if (!picture_.save(&buffer, "PNG")) {
        qCInfo(lcBrowser) << "the page's last picture could not be packed; it is kept as it is";
        packed_.clear();
        return;
    }
    packedRatio_ = picture_.devicePixelRatio();
    picture_ = QPixmap();
}

void PageCover::coverUntilLoaded() {
    if (picture_.isNull() && !packed_.isEmpty()) {
        if (!picture_.loadFromData(packed_, "PNG"))
            qCInfo(lcBrowser)
                << "the page's last picture could not be unpacked; the background shows instead";
        picture_.setDevicePixelRatio(packedRatio_);
        packed_.clear();
    }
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
    packed_.clear();
}

}  // namespace velquist
