#include "FrameRequestGuard.h"

#include "LogCategories.h"
#include "PortalOrigins.h"

namespace velquist {

void FrameRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame)
        return;
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    if (PortalOrigins::contains(url)) return;
    qCInfo(lcBrowser) << "blocked a"
                      << (type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ? "frame" : "page")
                      << "from outside the portal:" << url.toDisplayString();
    info.block(true);
}

}  // namespace velquist
