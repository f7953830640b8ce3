#include "view/chart_bars.h"

#include <algorithm>
#include <cmath>

namespace takahe::view {

namespace {

// A bar narrower than a pixel still shows, as its outline would make it show.
[[nodiscard]] QRect pixelBar(const QRectF& bar) {
    const int left = static_cast<int>(std::lround(bar.left()));
    const int top = static_cast<int>(std::lround(bar.top()));
    const int right = std::max(left + 1, static_cast<int>(std::lround(bar.right())));
    const int bottom = std::max(top + 1, static_cast<int>(std::lround(bar.bottom())));
    return {QPoint(left, top), QPoint(right - 1, bottom - 1)};
}

} // namespace

void ChartBars::draw(QCPPainter* painter) {
    // A bar outlined in its own fill colour is one filled rectangle, half a pen wider on each
    // side; anything else, a vector export or a selection, gets QCustomPlot's exact drawing.
    const QPen outline = pen();
    const bool hasOutline = outline.style() != Qt::NoPen;
    const bool isPlainFill =
        brush().style() == Qt::SolidPattern && (!hasOutline || outline.color() == brush().color());
    if (!isPlainFill || selected() || painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPBars::draw(painter);
        return;
    }
    if (!keyAxis() || !valueAxis() || data()->isEmpty()) return;

    const double outlinePx = outline.isCosmetic() ? 1.0 : outline.widthF();
    const double grow = hasOutline ? outlinePx / 2 : 0;
    const QColor fill = brush().color();
    QCPBarsDataContainer::const_iterator begin;
    QCPBarsDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end);
    painter->setAntialiasing(false); // the rectangles lie on whole pixels
    for (auto bar = begin; bar != end; ++bar) {
        if (!std::isfinite(bar->value)) continue;
        const QRectF area = getBarRect(bar->key, bar->value).adjusted(-grow, -grow, grow, grow);
        painter->fillRect(pixelBar(area), fill);
    }
}

} // namespace takahe::view
