#include "view/chart_value_range.h"

#include <algorithm>
#include <cmath>

namespace takahe::view {

namespace {

constexpr double MarginShare = 0.05;
// Data whose smallest magnitude is within five sixths of the largest would show as bars of
// nearly equal length from zero; spreadsheets use the same rule to leave zero out then.
constexpr double ZeroNearShare = 5.0 / 6.0;
constexpr double FlatDataMargin = 1.0;

} // namespace

void ValueBounds::include(std::span<const double> values) noexcept {
    for (const double value : values) {
        if (!std::isfinite(value)) continue;
        if (m_isEmpty) {
            m_lowest = m_highest = value;
            m_isEmpty = false;
        } else {
            m_lowest = std::min(m_lowest, value);
            m_highest = std::max(m_highest, value);
        }
    }
}

ValueRange ValueBounds::range(bool keepZeroNear) const noexcept {
    if (m_isEmpty) return {};
    double lower = m_lowest;
    double upper = m_highest;
    if (keepZeroNear) {
        if (lower >= 0 && lower <= upper * ZeroNearShare) lower = 0;
        if (upper <= 0 && upper >= lower * ZeroNearShare) upper = 0;
    }
    if (lower == upper) {
        const double margin = lower == 0 ? FlatDataMargin : std::abs(lower) * MarginShare;
        return {.lower = lower - margin, .upper = upper + margin};
    }
    const double margin = (upper - lower) * MarginShare;
    // A bar chart that starts at zero keeps its bars standing on the axis.
    const bool isLowerPinned = keepZeroNear && lower == 0;
    const bool isUpperPinned = keepZeroNear && upper == 0;
    return {.lower = isLowerPinned ? lower : lower - margin,
            .upper = isUpperPinned ? upper : upper + margin};
}

} // namespace takahe::view
