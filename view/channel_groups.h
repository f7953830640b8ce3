// ChannelGroupTable: related EPS channels charted together. Selecting any channel of a row,
// with Shift or the right mouse button newly held, charts the whole row in this order.
#pragma once

#include "decoding/channel_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace takahe::view {

struct ChannelGroup {
    std::array<int, 4> channels;
    std::size_t size;
    [[nodiscard]] constexpr std::span<const int> members() const noexcept {
        return std::span<const int>(channels).first(size);
    }
};

inline constexpr std::array<ChannelGroup, 12> ChannelGroupTable{{
    {{46, 56, 57}, 3},     // MCU Temp, Batt GG Temp, Batt TMP20 Temp
    {{47, 51, 55}, 3},     // Status, unreg INA Volt, Batt GG Capacity
    {{48, 50, 54}, 3},     // int INA Current, unreg INA Curr, Battery INA Curr
    {{58, 59, 60, 61}, 4}, // Bus4 .. Bus1 Curr
    {{62, 63, 64, 65}, 4}, // Bus4 .. Bus1 Volt
    {{66, 67, 68, 69}, 4}, // Panel Y+ Y- X+ X- Curr
    {{70, 71, 72, 73}, 4}, // Panel Volt
    {{74, 75, 76, 77}, 4}, // Panel Temp
    {{78, 79, 80, 81}, 4}, // MPPT Curr
    {{82, 83, 84, 85}, 4}, // MPPT Volt
    {{86, 87, 88, 89}, 4}, // Cell Curr
    {{90, 91, 92, 93}, 4}, // Cell Volt
}};

[[nodiscard]] constexpr std::optional<ChannelGroup> channelGroupOf(int channel) noexcept {
    for (const ChannelGroup& group : ChannelGroupTable)
        for (const int member : group.members())
            if (member == channel) return group;
    return std::nullopt;
}

namespace detail {
consteval bool groupsAreDisjointEpsChannels() {
    std::array<int, decoding::ChannelCount> rowsHolding{};
    for (const ChannelGroup& group : ChannelGroupTable) {
        if (group.size < 3 || group.size > 4) return false;
        for (const int member : group.members()) {
            if (!decoding::isChannel(member) ||
                decoding::owningFrameType(member) != decoding::FrameType::Eps)
                return false;
            if (++rowsHolding[static_cast<std::size_t>(member)] > 1) return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::groupsAreDisjointEpsChannels(), "a channel group is malformed");

} // namespace takahe::view
