/*
 * Chooses the category axis's label step, rotation and font. chartLabelSpacing picks a fixed step
 * from the point count; labelPitchPx turns a label's ink size and rotation into the tick distance
 * it needs. automaticLabelPlacement tries each rotation for the smallest step, while
 * fitCategoryLabels, for a fixed step, measures only the labels that will be drawn and shrinks the
 * font until a rotation fits or the font reaches its floor.
 */
#include "view/chart_axis_labels.h"

#include <QFontMetricsF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace takahe::view {

namespace {

constexpr int PointsPerLabel = 50;
constexpr int LastAutomaticPointCount = 100;
constexpr double Unreachable = std::numeric_limits<double>::infinity();
constexpr int NoStep = std::numeric_limits<int>::max();

// A point-sized font scales its point size; a pixel-sized one scales and rounds its pixel size,
// never below 1.
[[nodiscard]] QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    return font;
}

[[nodiscard]] LabelInkSize measureLabels(const QStringList& labels, int step, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    double top = 0;
    double bottom = 0;
    // Only every step-th label is measured, the ones that will be drawn.
    for (qsizetype i = 0; i < labels.size(); i += step) {
        const QRectF ink = metrics.tightBoundingRect(labels[i]);
        widest = std::max(widest, ink.width());
        // top and bottom start at the baseline, so the band always spans it.
        top = std::min(top, ink.top());
        bottom = std::max(bottom, ink.bottom());
    }
    // Labels share one baseline, so the band from the highest ink to the lowest is their height.
    return {.alongText = widest, .acrossText = bottom - top};
}

} // namespace

// Examples: 130 points give 2 rest 30, twice 60 over 50, step 3; 125 give a half, 2 is even, step
// 2; 175 give a half, 3 is odd, step 4.
int chartLabelSpacing(int pointCount) noexcept {
    if (pointCount <= LastAutomaticPointCount) return AutomaticLabelSpacing;
    const int whole = pointCount / PointsPerLabel;
    const int twiceRest = 2 * (pointCount % PointsPerLabel);
    if (twiceRest > PointsPerLabel) return whole + 1;
    if (twiceRest == PointsPerLabel) return whole + whole % 2; // a half goes to the even one
    return whole;
}

QString chartPointLabel(const QString& rxTimestamp) {
    // mid is 0-based: positions 11 to 18; a shorter text gives what stands there or nothing.
    return rxTimestamp.mid(11, 8);
}

double labelPitchPx(LabelInkSize ink, double rotationDegrees) noexcept {
    // Only the size of the angle counts: -45 and 45 need the same pitch.
    const double radians = std::abs(rotationDegrees) * std::numbers::pi / 180.0;
    const double across = ink.acrossText + LabelGapPx;
    const double along = ink.alongText + LabelGapPx;
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    // A shift d along the axis moves the box by d * sin across the text and d * cos along it.
    constexpr double Parallel = 1e-9;
    // Example: ink 40 by 10 needs 43 px upright, 13 px at -90, and min(13, 43)/0.707 ≈ 18.4 px at
    // -45.
    const double clearAcross = sine > Parallel ? across / sine : Unreachable;
    const double clearAlong = cosine > Parallel ? along / cosine : Unreachable;
    return std::min(clearAcross, clearAlong);
}

LabelPlacement automaticLabelPlacement(LabelInkSize ink, double pxPerPoint) noexcept {
    LabelPlacement best{.step = NoStep, .rotationDegrees = LabelRotations.front()};
    // A zero, negative or NaN point width gives step 1 upright without trying rotations.
    if (!(pxPerPoint > 0)) return {.step = 1, .rotationDegrees = LabelRotations.front()};
    for (const double rotation : LabelRotations) {
        // Example: an 18.4 px pitch at 5 px a point needs ceil(3.68) = 4 points a label.
        const double points = std::ceil(labelPitchPx(ink, rotation) / pxPerPoint);
        // Clamps into 1..NoStep, so an infinite pitch becomes NoStep and the cast stays in range.
        const int step = points < 1 ? 1 : points > NoStep ? NoStep : static_cast<int>(points);
        // The strict comparison keeps the earlier, less rotated placement on ties.
        if (step < best.step) best = {.step = step, .rotationDegrees = rotation};
    }
    return best;
}

std::optional<double> rotationForStep(LabelInkSize ink, int step, double pxPerPoint) noexcept {
    const double pitchPx = step * pxPerPoint;
    for (const double rotation : LabelRotations)
        if (labelPitchPx(ink, rotation) <= pitchPx) return rotation;
    return std::nullopt;
}

LabelPlacement fitCategoryLabels(const QStringList& labels, int spacingSetting, double pxPerPoint,
                                 QFont& font) {
    // The automatic case measures every label once and leaves the font as it is.
    if (spacingSetting == AutomaticLabelSpacing)
        return automaticLabelPlacement(measureLabels(labels, 1, font), pxPerPoint);
    LabelPlacement placement{.step = spacingSetting};
    std::optional<double> rotation;
    while (true) {
        const LabelInkSize ink = measureLabels(labels, placement.step, font);
        rotation = rotationForStep(ink, placement.step, pxPerPoint);
        // Stops once a rotation fits or the font is no taller than SmallestLabelPx; otherwise
        // shrinks by 0.9 and measures again.
        if (rotation || QFontMetricsF(font).height() <= SmallestLabelPx) break;
        font = scaledFont(font, LabelShrinkFactor);
    }
    // Nothing fitting even at the smallest font falls back to the steepest rotation, -90.
    placement.rotationDegrees = rotation.value_or(LabelRotations.back());
    return placement;
}

} // namespace takahe::view
