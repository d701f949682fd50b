#pragma once
#include <QColor>
#include <QWidget>

namespace updater {

// A one-pixel horizontal line between two points given in twips.
class SeparatorLine : public QWidget {
    Q_OBJECT

public:
    SeparatorLine(double x1, double y1, double x2, QColor color, QWidget* parent);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace updater
