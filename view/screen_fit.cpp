/*
 * Sizes the main window to its screen's available area: the layout is fitted to the height left,
 * the window's size is fixed by fittedWindowSize, and the window is moved back inside the area.
 * The filter refits on each Show, on a change of screen or of its available area, and on Expose
 * when the frame differs from the one last fitted.
 */
#include "view/screen_fit.h"

#include "view/client_layout.h"

#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace takahe::view {

QSize fittedWindowSize(QSize fullSize, QSize room, int scrollBarExtentPx) {
    // With full 800x600, room 1000x500 and bar 15, the height is cut to 500, so the width becomes
    // min(815, 1000) = 815; 815 is not below 800, so the result is 815x500.
    QSize size = fullSize.boundedTo(room);
    // A scroll bar takes its room from the other side, which would then have to scroll too.
    if (size.height() < fullSize.height())
        size.setWidth(std::min(fullSize.width() + scrollBarExtentPx, room.width()));
    if (size.width() < fullSize.width())
        size.setHeight(std::min(fullSize.height() + scrollBarExtentPx, room.height()));
    // A room of zero or less still gives a 1x1 window.
    return size.expandedTo(QSize(1, 1));
}

ScreenFit::ScreenFit(QMainWindow& window, QScrollArea& area, ClientLayout& layout)
    : QObject(&window), m_window(window), m_area(area), m_layout(layout),
      m_clientSize(layout.naturalSize()) {
    m_window.installEventFilter(this);
    fitToScreen();
}

int ScreenFit::menuHeight() const {
    const QWidget* menu = m_window.menuWidget();
    return menu != nullptr && !menu->isHidden() ? menu->sizeHint().height() : 0;
}

QSize ScreenFit::fullSize() const {
    return {m_clientSize.width(), m_clientSize.height() + menuHeight()};
}

void ScreenFit::fitInto(const QRect& availableArea, const QMargins& frame) {
    m_frameFitted = frame;
    const int scrollBarPx =
        m_area.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_area);
    const QSize room = availableArea.size().shrunkBy(frame);
    // A client area too wide for the room scrolls across, and that bar takes height too.
    const int barAcross = room.width() < m_layout.naturalSize().width() ? scrollBarPx : 0;
    // The layout gets the height left after the menu bar and any across bar, and m_clientSize
    // becomes the size it chose.
    m_clientSize = m_layout.fitHeight(room.height() - menuHeight() - barAcross);
    const QSize size = fittedWindowSize(fullSize(), room, scrollBarPx);
    m_window.setFixedSize(size);

    // pos() is the frame's top left; a window that stood partly outside comes back in.
    const QSize frameSize = size.grownBy(frame);
    QPoint topLeft = m_window.pos();
    // QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide from 0, an 820-wide
    // frame stops at x 1100. The outer max keeps the bounds ordered for std::clamp when the frame
    // is wider than the area, pinning it to the left edge.
    topLeft.setX(
        std::clamp(topLeft.x(), availableArea.left(),
                   std::max(availableArea.left(), availableArea.right() + 1 - frameSize.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), availableArea.top(),
                   std::max(availableArea.top(), availableArea.bottom() + 1 - frameSize.height())));
    if (topLeft != m_window.pos()) m_window.move(topLeft);
}

void ScreenFit::fitToScreen() {
    const QScreen* screen = m_window.screen();
    if (screen == nullptr) return;
    const QWindow* handle = m_window.windowHandle();
    fitInto(screen->availableGeometry(), handle != nullptr ? handle->frameMargins() : QMargins());
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Show) {
        // The flag keeps the filter and the screen connection from being added again on each later
        // Show.
        if (QWindow* handle = m_window.windowHandle(); handle != nullptr && !m_isWatchingWindow) {
            m_isWatchingWindow = true;
            handle->installEventFilter(this);
            connect(handle, &QWindow::screenChanged, this, &ScreenFit::followScreen);
            followScreen(handle->screen());
        }
        fitToScreen();
    } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose) {
        // The window manager reports the frame only once the window is mapped.
        if (m_window.windowHandle()->frameMargins() != m_frameFitted) fitToScreen();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFit::followScreen(QScreen* screen) {
    if (screen == nullptr) return;
    // UniqueConnection keeps a screen that is followed twice from refitting twice per change.
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::fitToScreen,
            Qt::UniqueConnection);
    fitToScreen();
}

} // namespace takahe::view
