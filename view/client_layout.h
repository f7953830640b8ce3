// The client area's height follows the room the screen leaves it: the chart frame gives up
// height first, down to a legible minimum, so the value boxes, the record browser and the
// status line stay in view without scrolling; only below that does the client area scroll.
#pragma once

#include <QPoint>
#include <QSize>
#include <vector>

class QWidget;

namespace takahe::view {

class ClientLayout {
public:
    // The controls stand at their natural places: the frame, the chart and the style box in it
    // give up height, and every control below the frame moves up with its bottom.
    ClientLayout(QWidget& client, QWidget& chartFrame, QWidget& chart, QWidget& barStyleBox,
                 const std::vector<QWidget*>& belowChart);

    // The client area at its natural size, as the form lays it out.
    [[nodiscard]] QSize naturalSize() const noexcept { return m_naturalClient; }

    // Lays the controls out for a client area of at most maxHeight pixels, and returns the size
    // the client area took: the natural one where it fits, else shorter by what the chart frame
    // can give.
    QSize fitHeight(int maxHeight);

private:
    struct Placed {
        QWidget* widget;
        QPoint naturalPos;
    };

    QWidget& m_client;
    QWidget& m_chartFrame;
    QWidget& m_chart;
    QSize m_naturalClient;
    QSize m_naturalFrame;
    QSize m_naturalChart;
    std::vector<Placed> m_moving; // the style box and everything below the frame
};

} // namespace takahe::view
