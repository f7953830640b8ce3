// Keeps the main window within the screen's available area: at full size when it fits, else with
// the chart giving up height, and below the chart's minimum with the client area scrolling
// inside the window, so that every control stays reachable.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QMainWindow;

namespace takahe::view {
class ClientLayout;
}
class QScreen;
class QScrollArea;

namespace takahe::view {

// The window's size for a full size (client area and menu bar) in the room a screen leaves
// (its available area less the window frame): the full size where it fits; where it does not,
// the room, widened or heightened by a scroll bar across the cut side when the room allows.
[[nodiscard]] QSize fittedWindowSize(QSize fullSize, QSize room, int scrollBarExtentPx);

class ScreenFit : public QObject {
    Q_OBJECT
public:
    // area is the window's central widget and holds the client area that layout lays out.
    ScreenFit(QMainWindow& window, QScrollArea& area, ClientLayout& layout);

    // Fixes the window's size for the given available area and frame, and moves the window
    // back inside the area where it stood partly outside.
    void fitInto(const QRect& availableArea, const QMargins& frame);
    // The same for the window's screen and its frame as the window system reports it.
    void fitToScreen();

    // The client area as laid out now and the menu bar, without scrolling.
    [[nodiscard]] QSize fullSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen(QScreen* screen);

    QMainWindow& m_window;
    [[nodiscard]] int menuHeight() const;

    QScrollArea& m_area;
    ClientLayout& m_layout;
    QSize m_clientSize;
    QMargins m_frameFitted; // the frame of the last fit, to notice when the frame is known
    bool m_isWatchingWindow = false;
};

} // namespace takahe::view
