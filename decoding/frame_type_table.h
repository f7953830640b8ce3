// Everything a frame type brings, one row per type in channel order (OBC, ADB, COMMS, EPS): the
// byte that names it, its name, the slot of its history, its CSV file, its channels and its
// layout. Every per-type lookup reads this table.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_layouts.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace takahe::decoding {

struct FrameTypeRow {
    FrameType type;
    std::uint8_t typeByte;        // at FrameBuffer[24]
    std::string_view name;        // "OBC"
    std::size_t slot;             // dense 0..3 in channel order, for arrays kept per type
    std::string_view csvFileName; // the headless decoder's file of the type's rows
    ChannelRange channels;
    std::span<const LayoutRow> layout; // the type's own rows, after the housekeeping block
};

inline constexpr std::array<FrameTypeRow, FrameTypeCount> FrameTypeTable{{
    {FrameType::Obc, 1, "OBC", 0, "obc.csv", {0, 10}, ObcRows},
    {FrameType::Adb, 3, "ADB", 1, "adb.csv", {11, 21}, AdbRows},
    {FrameType::Comms, 4, "COMMS", 2, "comms.csv", {22, 39}, CommsRows},
    {FrameType::Eps, 2, "EPS", 3, "eps.csv", {40, 93}, EpsRows},
}};

// Channel order, which is not the order of the type bytes.
inline constexpr std::array<FrameType, FrameTypeCount> FrameTypesInChannelOrder = [] {
    std::array<FrameType, FrameTypeCount> types{};
    for (std::size_t i = 0; i < FrameTypeTable.size(); ++i) types[i] = FrameTypeTable[i].type;
    return types;
}();

[[nodiscard]] constexpr const FrameTypeRow& frameTypeRow(FrameType type) noexcept {
    for (const FrameTypeRow& row : FrameTypeTable)
        if (row.type == type) return row;
    return FrameTypeTable.front(); // unreachable for a FrameType value
}

[[nodiscard]] constexpr std::optional<FrameType> frameTypeFromByte(std::uint8_t byte) noexcept {
    for (const FrameTypeRow& row : FrameTypeTable)
        if (row.typeByte == byte) return row.type;
    return std::nullopt;
}

[[nodiscard]] constexpr std::string_view frameTypeName(FrameType type) noexcept {
    return frameTypeRow(type).name;
}
[[nodiscard]] constexpr std::size_t frameTypeSlot(FrameType type) noexcept {
    return frameTypeRow(type).slot;
}
[[nodiscard]] constexpr ChannelRange channelRange(FrameType type) noexcept {
    return frameTypeRow(type).channels;
}
[[nodiscard]] constexpr std::span<const LayoutRow> specificRows(FrameType type) noexcept {
    return frameTypeRow(type).layout;
}

namespace detail {
// Slots number the rows, the enumerator is the type byte, and the ranges tile 0..93 in order,
// each channel owned by its row's type.
consteval bool isFrameTypeTableConsistent() {
    int nextChannel = 0;
    for (std::size_t i = 0; i < FrameTypeTable.size(); ++i) {
        const FrameTypeRow& row = FrameTypeTable[i];
        if (row.slot != i || static_cast<std::uint8_t>(row.type) != row.typeByte) return false;
        if (row.channels.first != nextChannel) return false;
        for (int channel = row.channels.first; channel <= row.channels.last; ++channel)
            if (ChannelTable[static_cast<std::size_t>(channel)].type != row.type) return false;
        nextChannel = row.channels.last + 1;
    }
    return nextChannel == ChannelCount;
}

// Every field inside its type's range, after the housekeeping block, in ascending channel
// order, none written twice.
consteval bool writesOwnChannelsInOrder() {
    for (const FrameTypeRow& type : FrameTypeTable) {
        int previous = type.channels.first + static_cast<int>(std::size(HousekeepingRows)) - 1;
        for (const LayoutRow& row : type.layout) {
            if (row.channel <= previous || !type.channels.contains(row.channel)) return false;
            previous = row.channel;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::isFrameTypeTableConsistent(), "the frame type table disagrees with itself");
static_assert(detail::writesOwnChannelsInOrder(), "a layout writes outside its own channels");

} // namespace takahe::decoding
