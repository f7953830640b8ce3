// The archive's file format: its identity and version, the table of each kind of frame, and the
// steps that bring an older archive forward, one row per version.
#pragma once

#include "archive/archive_result.h"
#include "archive/sqlite_connection.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace takahe::archive {

// PRAGMA application_id: "TAK7", so that no other SQLite file passes for an archive.
inline constexpr std::int32_t ArchiveApplicationId = 0x54414B37;

// Receptions of the same bytes closer than this are one transmission heard again.
inline constexpr std::int64_t SameTransmissionWindowMs = 600'000;

// Rows of a kind's table are found by (utc_ms / SlotMs, digest): an hour's slot is one index
// probe for most frames, two near a slot's end; and time order is slot order.
inline constexpr std::int64_t SlotMs = 3'600'000;
static_assert(SlotMs >= SameTransmissionWindowMs, "a window must reach one slot either side");

// The slots a frame of the time may share with an archived one: its own and, near its ends, the
// neighbour (SQLite's integer division, like C++'s, truncates towards zero).
struct NearSlots {
    std::array<std::int64_t, 3> slotNumbers{};
    std::size_t count = 0;
};
[[nodiscard]] constexpr NearSlots nearSlots(std::int64_t utcMs) noexcept {
    NearSlots near;
    for (const std::int64_t ms :
         {utcMs, utcMs - SameTransmissionWindowMs, utcMs + SameTransmissionWindowMs}) {
        const std::int64_t slot = ms / SlotMs;
        bool isKnown = false;
        for (std::size_t i = 0; i < near.count; ++i)
            isKnown = isKnown || near.slotNumbers[i] == slot;
        if (!isKnown) near.slotNumbers[near.count++] = slot;
    }
    return near;
}

struct FrameKindRow {
    std::string_view table; // frames of the kind with their first reception
    std::string_view view;  // the view for SQL tools; empty for other frames
    std::optional<decoding::FrameType> type;
};

// Rows 0..3 follow the frame type slots (channel order); the last holds every other frame.
inline constexpr std::array<FrameKindRow, 5> FrameKindTable{{
    {"obc_frames", "obc", decoding::FrameType::Obc},
    {"adb_frames", "adb", decoding::FrameType::Adb},
    {"comms_frames", "comms", decoding::FrameType::Comms},
    {"eps_frames", "eps", decoding::FrameType::Eps},
    {"other_frames", "", std::nullopt},
}};
inline constexpr std::size_t OtherKind = FrameKindTable.size() - 1;

// Stored with each frame and indexed with its slot; a collision costs only a comparison of bytes.
[[nodiscard]] std::int64_t frameDigest(std::span<const std::uint8_t> ax25) noexcept;

[[nodiscard]] std::size_t kindOf(std::optional<decoding::FrameType> type) noexcept;

// The column of a kind's table that holds a channel's raw integer: "c47".
[[nodiscard]] std::string channelColumn(int channel);

// A step takes an archive of version toVersion - 1 to toVersion inside the caller's transaction.
struct MigrationStep {
    int toVersion;
    Status (*apply)(const Connection& connection);
};

// The program's steps, from version 0 (a new, empty file) up; the last one's version is the
// newest this program reads and writes.
[[nodiscard]] std::span<const MigrationStep> archiveMigrations() noexcept;

// The SQL that scales a channel's raw column to its value in a view, as the decoder scales it:
// "c47 / 10.0"; "0" for a channel that no layout row fills. SQLite and PostgreSQL read it alike.
[[nodiscard]] std::string channelValueExpression(int channel);

// The column names of a type's view in channel order; a caption that repeats within the view
// carries its channel number on every occurrence: "Status (40)", "Status (47)".
[[nodiscard]] std::string viewColumnName(decoding::FrameType type, int channel);

} // namespace takahe::archive
