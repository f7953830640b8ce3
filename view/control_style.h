// The form's fonts and colours mapped onto Qt: MS Sans Serif becomes a narrow sans face of about
// its widths, Consolas a fixed-width face, and every colour comes as a pair of text and ground.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>
#include <array>
#include <string_view>

class QWidget;

namespace takahe::view {

inline constexpr double FormFontPoints = 8.25;
inline constexpr double ChartCaptionPoints = 9.75;

// Faces whose digits and letters are about as wide as the form's MS Sans Serif, first found
// wins: Liberation Sans Narrow (fonts-liberation), then DejaVu Sans Condensed
// (fonts-dejavu-extra); without either the platform's sans face, with the value boxes shrinking.
inline constexpr std::array<std::string_view, 3> FormSansFamilies{
    "Liberation Sans Narrow", "Arial Narrow", "DejaVu Sans Condensed"};

inline constexpr QRgb WindowBackground = qRgb(240, 240, 240);
inline constexpr QRgb AboutBackground = qRgb(255, 255, 255);
inline constexpr QRgb PlainText = qRgb(0, 0, 0);
// The form's grey (128, 128, 128) reaches only 3.5 : 1 on the window's background; this grey
// still reads as dimmed and keeps 4.5 : 1 on it and on white.
inline constexpr QRgb DimText = qRgb(96, 96, 96);
inline constexpr QRgb AddressText = qRgb(0, 0, 255);
inline constexpr QRgb LampIdle = qRgb(192, 192, 192);
inline constexpr QRgb ValueBoxPlain = qRgb(255, 255, 255);
inline constexpr QRgb ValueBoxHighlight = qRgb(255, 255, 192);

[[nodiscard]] QFont sansFont(double points = FormFontPoints, bool isBold = false);
[[nodiscard]] QFont fixedFont(double points = FormFontPoints);

// Every role of every colour group, light grounds under dark texts, so that no text colour of
// the desktop's theme meets a ground of the form: the window reads the same under any theme.
[[nodiscard]] QPalette formPalette(QRgb windowBackground = WindowBackground);

// Sets one palette role, and only when it changes: re-polishing 94 value boxes on every
// selection would cost more than the selection itself.
void setColour(QWidget& widget, QPalette::ColorRole role, QRgb colour);

// A filled rectangle without a border, like the form's Shape control.
void setFillColour(QWidget& shape, QRgb colour);

} // namespace takahe::view
