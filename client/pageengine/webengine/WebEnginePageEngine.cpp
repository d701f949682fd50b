#include <QWebEngineProfile>

#include "BrowserProfile.h"
#include "LogCategories.h"
#include "PageEngine.h"
#include "WebEngineEnvironment.h"
#include "WebEnginePageView.h"

namespace velquist {

// The engine's state is the shared profile (tests of the engine may also hold a BrowserProfile alone).
struct PageEngine::Impl {
    BrowserProfile profile;
};

PageEngine::PageEngine() : impl_(std::make_unique<Impl>()) {}

PageEngine::~PageEngine() = default;

PageView* PageEngine::createView(QWidget* parent) {
    QWebEngineProfile* profile = BrowserProfile::shared();
    if (profile == nullptr) {
        qCInfo(lcBrowser) << "no browser profile is held: the page is not shown";
        return nullptr;
    }
    return new WebEnginePageView(profile, parent);
}

void preparePageEngine() { prepareWebEngineEnvironment(); }

}  // namespace velquist
