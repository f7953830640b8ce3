// Which points of the trend chart's category axis carry a label and a tick, and how the
// labels stand so that neighbours never overlap.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace takahe::view {

// The axis chooses its own label spacing (up to 100 points).
inline constexpr int AutomaticLabelSpacing = 0;

// Every D-th point carries a label above 100 points: D = N / 50, halves to even.
// Up to 100 points the axis places its labels itself: AutomaticLabelSpacing.
[[nodiscard]] int chartLabelSpacing(int pointCount) noexcept;

// Characters 12 to 19 (1-based) of an RX timestamp: the time of day, or what stands there.
[[nodiscard]] QString chartPointLabel(const QString& rxTimestamp);

// Ink size of the largest label, in pixels, along and across its line of text.
struct LabelInkSize {
    double alongText = 0;
    double acrossText = 0;
};

// Label rotations in degrees as QCustomPlot counts them (negative: text rising to the right
// end at its tick), least rotated first: an upright label reads best, so it wins ties.
inline constexpr std::array<double, 3> LabelRotations = {0.0, -45.0, -90.0};

// Room kept free between the ink of neighbouring labels.
inline constexpr double LabelGapPx = 3.0;

// Smallest distance between two ticks at which their labels, both of the given size and
// rotation, keep LabelGapPx apart: they are parallel boxes, so they are clear of each other
// once they are clear across the text or along it.
[[nodiscard]] double labelPitchPx(LabelInkSize ink, double rotationDegrees) noexcept;

struct LabelPlacement {
    int step = 1; // a label on every step-th point, starting with the first
    double rotationDegrees = 0;
};

// The automatic case: the fewest skipped labels, least rotated among equals.
[[nodiscard]] LabelPlacement automaticLabelPlacement(LabelInkSize ink, double pxPerPoint) noexcept;

// A fixed step: the least rotation at which the labels fit, if any does.
[[nodiscard]] std::optional<double> rotationForStep(LabelInkSize ink, int step,
                                                    double pxPerPoint) noexcept;

// Labels too crowded for a fixed spacing shrink, step by step, down to this size.
inline constexpr double LabelShrinkFactor = 0.9;
inline constexpr double SmallestLabelPx = 6;

// Where the labels go on an axis of pxPerPoint pixels a point: with the automatic spacing, the
// fewest skipped at the least rotation; with a fixed one, the least rotation that fits, the
// font shrunk as far as needed (font comes back as it must be drawn), or the steepest.
[[nodiscard]] LabelPlacement fitCategoryLabels(const QStringList& labels, int spacingSetting,
                                               double pxPerPoint, QFont& font);

} // namespace takahe::view
