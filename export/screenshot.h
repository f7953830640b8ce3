// The window's client area as a picture, taken without the controls that should not show.
#pragma once

#include <QByteArray>
#include <QImage>
#include <span>

class QWidget;

namespace takahe::exporting {

// The central widget of a main window, or the widget itself: what the user sees below the menu.
[[nodiscard]] QWidget& clientArea(QWidget& window);

// Hides the given controls, lets pending events run so the window repaints, grabs the client
// area as shown and shows the controls again as they were. The picture has the client area's
// size in pixels.
[[nodiscard]] QImage grabClientArea(QWidget& window, std::span<QWidget* const> hiddenDuringGrab);

// The picture as a Windows bitmap file's bytes; empty when it cannot be encoded.
[[nodiscard]] QByteArray bitmapFileBytes(const QImage& picture);

} // namespace takahe::exporting
