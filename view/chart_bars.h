// Bars of the trend chart that draw as pixel-aligned filled rectangles: a thousand points
// times four series must draw in a few milliseconds, every drawing anew.
#pragma once

#include <qcustomplot.h>

namespace takahe::view {

class ChartBars : public QCPBars {
public:
    using QCPBars::QCPBars;

protected:
    void draw(QCPPainter* painter) override;
};

} // namespace takahe::view
