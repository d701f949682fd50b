#include "StoredZoom.h"

#include <cmath>

#include "ClientSettings.h"
#include "LogCategories.h"

namespace velquist {

namespace {

constexpr int kRestMs = 1000;

}  // namespace

StoredZoom::StoredZoom(QObject* parent) : QObject(parent) {
    delay_.setSingleShot(true);
    delay_.setInterval(kRestMs);
    connect(&delay_, &QTimer::timeout, this, &StoredZoom::flush);
}

StoredZoom::~StoredZoom() { flush(); }

double StoredZoom::read() { return ClientSettings::pageZoomPercent() / 100.0; }

void StoredZoom::store(double factor) {
    pendingPercent_ = static_cast<int>(std::lround(factor * 100));
    delay_.start();
}

void StoredZoom::flush() {
    delay_.stop();
    if (pendingPercent_ == 0) return;
    const int percent = pendingPercent_;
    pendingPercent_ = 0;
    if (!ClientSettings::setPageZoomPercent(percent))
        qCInfo(lcSettings) << "the page zoom of" << percent << "% could not be stored";
}

}  // namespace velquist
