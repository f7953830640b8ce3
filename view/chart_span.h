// The spans the trend chart can show: the session's records, or the archive over a time.
#pragma once

#include "system/table_order.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace takahe::view {

enum class ChartSpan : std::uint8_t { Session, Last24Hours, Last7Days, Last30Days, All, Custom };

struct ChartSpanRow {
    ChartSpan span;
    std::string_view text;
    std::chrono::hours length; // back from now; zero where the span has no fixed length
};

inline constexpr std::array<ChartSpanRow, 6> ChartSpanTable{{
    {ChartSpan::Session, "Session", std::chrono::hours(0)},
    {ChartSpan::Last24Hours, "Last 24 hours", std::chrono::hours(24)},
    {ChartSpan::Last7Days, "Last 7 days", std::chrono::hours(7 * 24)},
    {ChartSpan::Last30Days, "Last 30 days", std::chrono::hours(30 * 24)},
    {ChartSpan::All, "All", std::chrono::hours(0)},
    {ChartSpan::Custom, "Custom...", std::chrono::hours(0)},
}};

static_assert(system::isInKeyOrder(ChartSpanTable, &ChartSpanRow::span),
              "row i of the span table must describe span i");

} // namespace takahe::view
