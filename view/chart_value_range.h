// The trend chart's value axis range: the data with a little margin.
#pragma once

#include <span>

namespace takahe::view {

struct ValueRange {
    double lower = 0;
    double upper = 1;
};

class ValueBounds {
public:
    // Values that are not finite have no place on the axis and are left out.
    void include(std::span<const double> values) noexcept;

    // Bars grow from zero, so zero comes into view when the data lie near enough to it that the
    // bars' lengths still show the changes; a chart with no finite value gets 0 to 1.
    [[nodiscard]] ValueRange range(bool keepZeroNear) const noexcept;

private:
    double m_lowest = 0;
    double m_highest = 0;
    bool m_isEmpty = true;
};

} // namespace takahe::view
