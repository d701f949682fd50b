#include "PageEngine.h"
#include "StandInPageView.h"

namespace velquist {

namespace {

const PageEngine* g_held = nullptr;

}  // namespace

// The stand-in keeps no state of its own; only whether an engine is held matters. It fetches nothing, so it
// holds no DownloadList either: the download bar stays hidden and the tray tells of no download.
struct PageEngine::Impl {};

PageEngine::PageEngine() : impl_(std::make_unique<Impl>()) {
    Q_ASSERT_X(g_held == nullptr, "PageEngine", "one engine at a time");
    g_held = this;
}

PageEngine::~PageEngine() {
    if (g_held == this) g_held = nullptr;
}

PageView* PageEngine::createView(QWidget* parent) {
    if (g_held == nullptr) return nullptr;
    return new StandInPageView(parent);
}

void preparePageEngine() {}

}  // namespace velquist
