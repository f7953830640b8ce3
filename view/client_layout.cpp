/*
 * Fits the form's client area to a height by taking the shortfall out of the chart frame and the
 * chart, and moving the style box and the controls below up by the same amount. The natural sizes
 * and positions are captured once in the constructor, so each fitHeight call lays out from them
 * and repeated calls do not add up.
 */
#include "view/client_layout.h"

#include "view/window_geometry.h"

#include <QWidget>
#include <algorithm>

namespace takahe::view {

ClientLayout::ClientLayout(QWidget& client, QWidget& chartFrame, QWidget& chart,
                           QWidget& barStyleBox, const std::vector<QWidget*>& belowChart)
    : m_client(client), m_chartFrame(chartFrame), m_chart(chart), m_naturalClient(client.size()),
      m_naturalFrame(chartFrame.size()), m_naturalChart(chart.size()) {
    m_moving.push_back({&barStyleBox, barStyleBox.pos()});
    for (QWidget* control : belowChart) m_moving.push_back({control, control->pos()});
}

QSize ClientLayout::fitHeight(int maxHeight) {
    // The frame can give only what lies above SmallestChartFramePx, and nothing if it is already
    // smaller than that.
    const int room = std::max(0, m_naturalFrame.height() - SmallestChartFramePx);
    // A maxHeight at or above the natural height cuts nothing; a larger shortfall is capped at the
    // frame's room.
    const int cut = std::clamp(m_naturalClient.height() - maxHeight, 0, room);
    m_chartFrame.resize(m_naturalFrame.width(), m_naturalFrame.height() - cut);
    m_chart.resize(m_naturalChart.width(), m_naturalChart.height() - cut);
    for (const Placed& placed : m_moving) placed.widget->move(placed.naturalPos - QPoint(0, cut));
    const QSize size(m_naturalClient.width(), m_naturalClient.height() - cut);
    // When the cut is capped, the returned height is greater than maxHeight.
    m_client.setFixedSize(size);
    return size;
}

} // namespace takahe::view
