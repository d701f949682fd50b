#pragma once
#include <QObject>
#include <QTimer>

namespace velquist {

// The main window's page zoom as config.ini keeps it (ClientSettings' PageZoom), so that it outlives a
// restart. A change is written once the zoom has rested for a moment, so that a turn of the wheel costs one
// write, and at the latest when this object goes.
class StoredZoom : public QObject {
    Q_OBJECT
public:
    explicit StoredZoom(QObject* parent);
    ~StoredZoom() override;

    // The stored zoom, 1.0 for 100 % (also when none or no usable one is stored).
    static double read();
    // Remembers factor, to be written shortly.
    void store(double factor);
    // Writes a remembered zoom now.
    void flush();

private:
    QTimer delay_;
    int pendingPercent_ = 0;
};

}  // namespace velquist
