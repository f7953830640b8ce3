// The form's fonts and colours mapped onto Qt: MS Sans Serif becomes the platform's sans font,
// Consolas its fixed-width font, at the sizes the form gives.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace takahe::view {

inline constexpr double FormFontPoints = 8.25;
inline constexpr double ChartCaptionPoints = 9.75;

inline constexpr QRgb WindowBackground = qRgb(240, 240, 240);
inline constexpr QRgb DimText = qRgb(128, 128, 128);
inline constexpr QRgb AddressText = qRgb(0, 0, 255);
inline constexpr QRgb LampIdle = qRgb(192, 192, 192);
inline constexpr QRgb ValueBoxPlain = qRgb(255, 255, 255);
inline constexpr QRgb ValueBoxHighlight = qRgb(255, 255, 192);

[[nodiscard]] QFont sansFont(double points = FormFontPoints, bool isBold = false);
[[nodiscard]] QFont fixedFont(double points = FormFontPoints);

// Sets one palette role, and only when it changes: re-polishing 94 value boxes on every
// selection would cost more than the selection itself.
void setColour(QWidget& widget, QPalette::ColorRole role, QRgb colour);

// A filled rectangle without a border, like the form's Shape control.
void setFillColour(QWidget& shape, QRgb colour);

} // namespace takahe::view
