// The decoded channels of each frame type as the archive stores them: the raw integer of each
// field as its reader gives it, scaled only when read, so a stored value equals the decoder's.
#pragma once

#include "decoding/frame_layouts.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace takahe::archive {

struct ChannelField {
    int channel; // absolute
    decoding::LayoutRow row;
};

// The type's channels that a layout row fills, ascending. Channels of the type's range that no
// row fills (OBC's Board Temp, COMMS' PA Temp, EPS' Cell X- Volt) always decode as 0.
[[nodiscard]] std::span<const ChannelField> typeFields(decoding::FrameType type) noexcept;

// The field of a channel 0..93, or nullopt for a channel that no row fills.
[[nodiscard]] std::optional<ChannelField> channelField(int channel) noexcept;

// Position of the channel among its type's fields, or nullopt as channelField.
[[nodiscard]] std::optional<std::size_t> fieldPosition(int channel) noexcept;

// The raw integers of the type's fields (typeFields order) from a frame laid into a FrameBuffer
// as the frame handler lays it: the command byte at 0, the AX.25 bytes from 1, zeros beyond.
void readRawFields(decoding::FrameType type, std::uint8_t kissCommand,
                   std::span<const std::uint8_t> ax25, std::span<std::int64_t> raw) noexcept;

[[nodiscard]] inline double scaledValue(const ChannelField& field, std::int64_t raw) noexcept {
    return decoding::applyScale(static_cast<double>(raw), field.row.scale);
}

// The most fields any type has.
inline constexpr std::size_t MaxTypeFields = 64;

} // namespace takahe::archive
