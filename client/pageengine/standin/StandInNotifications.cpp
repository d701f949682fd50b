#include "LogCategories.h"
#include "PageNotification.h"

namespace velquist {

// The stand-in shows no pages that could send notifications.
void setPageNotificationPresenter(PageNotificationPresenter presenter) {
    if (presenter) qCInfo(lcBrowser) << "the stand-in page engine sends no notifications";
}

}  // namespace velquist
