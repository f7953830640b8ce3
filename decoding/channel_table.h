// The 94 telemetry channels: caption, unit and the frame type whose decoder fills each one. A
// channel's number, its row here, is its stable key wherever channels are stored or named
// (the archive, its SQL views, the series command).
#pragma once

#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace takahe::decoding {

// The types hold contiguous runs of rows: Obc 0..10, Adb 11..21, Comms 22..39 and Eps 40..93. That
// is 11 + 11 + 18 + 54 = 94 rows.
inline constexpr int ChannelCount = 94;

// One row of ChannelTable. Its position in the table is the channel number, so rows are not
// reordered or removed without renumbering every stored channel.
struct Channel {
    std::string_view caption;
    // The caption alone does not tell channels apart: "Status" is channel 0, 11, 22, 40 and 47.
    // The number and the type are what identify a channel.
    std::string_view unit; // empty for a channel without a unit
    // The decoder that fills the channel. decodeFrame writes housekeeping rows relative to the
    // type range's first channel, so the rows of one type are kept together.
    FrameType type;
};

// Captions repeat on purpose: every type's range opens with the same housekeeping names.
inline constexpr std::array<Channel, ChannelCount> ChannelTable{{
    {"Status", "", FrameType::Obc},                // 0
    {"Boot Counter", "", FrameType::Obc},          // 1
    {"Reset Cause", "", FrameType::Obc},           // 2
    {"Uptime", "s", FrameType::Obc},               // 3
    {"Total Uptime", "s", FrameType::Obc},         // 4
    {"TLM Version", "", FrameType::Obc},           // 5
    {"MCU Temp", "C", FrameType::Obc},             // 6
    {"Sensor Status", "", FrameType::Obc},         // 7
    {"Bus Voltage", "V", FrameType::Obc},          // 8
    {"Bus Current", "mA", FrameType::Obc},         // 9
    {"Board Temp", "C", FrameType::Obc},           // 10
    {"Status", "", FrameType::Adb},                // 11
    {"Boot Counter", "", FrameType::Adb},          // 12
    {"Reset Cause", "", FrameType::Adb},           // 13
    {"Uptime", "s", FrameType::Adb},               // 14
    {"Total Uptime", "s", FrameType::Adb},         // 15
    {"TLM Version", "", FrameType::Adb},           // 16
    {"MCU Temp", "C", FrameType::Adb},             // 17
    {"ADB Sensor", "", FrameType::Adb},            // 18
    {"ADB Current", "mA", FrameType::Adb},         // 19
    {"ADB Voltage", "V", FrameType::Adb},          // 20
    {"ADB Temp", "C", FrameType::Adb},             // 21
    {"Status", "", FrameType::Comms},              // 22
    {"Boot Counter", "", FrameType::Comms},        // 23
    {"Reset Cause", "", FrameType::Comms},         // 24
    {"Uptime", "s", FrameType::Comms},             // 25
    {"Total Uptime", "s", FrameType::Comms},       // 26
    {"TLM Version", "", FrameType::Comms},         // 27
    {"MCU Temp", "C", FrameType::Comms},           // 28
    {"COMMS Sensor", "", FrameType::Comms},        // 29
    {"COMMS Voltage", "V", FrameType::Comms},      // 30
    {"COMMS Current", "mA", FrameType::Comms},     // 31
    {"ADB Temp", "C", FrameType::Comms},           // 32
    {"Receiver RSSI", "dBm", FrameType::Comms},    // 33
    {"TX Voltage", "V", FrameType::Comms},         // 34
    {"TX Current", "mA", FrameType::Comms},        // 35
    {"PA Voltage", "V", FrameType::Comms},         // 36
    {"PA Current", "mA", FrameType::Comms},        // 37
    {"Phasing Board Temp", "C", FrameType::Comms}, // 38
    {"PA Temp", "C", FrameType::Comms},            // 39
    {"Status", "", FrameType::Eps},                // 40
    {"Boot Counter", "", FrameType::Eps},          // 41
    {"Reset Cause", "", FrameType::Eps},           // 42
    {"Uptime", "s", FrameType::Eps},               // 43
    {"Total Uptime", "s", FrameType::Eps},         // 44
    {"TLM Version", "", FrameType::Eps},           // 45
    {"MCU Temp", "C", FrameType::Eps},             // 46
    {"Status", "", FrameType::Eps},                // 47
    {"int INA Current", "mA", FrameType::Eps},     // 48
    {"int INA Voltage", "", FrameType::Eps},       // 49
    {"unreg INA Curr", "mA", FrameType::Eps},      // 50
    {"unreg INA Volt", "V", FrameType::Eps},       // 51
    {"Battery GG Volt", "V", FrameType::Eps},      // 52
    {"Battery INA Volt", "V", FrameType::Eps},     // 53
    {"Battery INA Curr", "mA", FrameType::Eps},    // 54
    {"Batt GG Capacity", "mAh", FrameType::Eps},   // 55
    {"Batt GG Temp", "C", FrameType::Eps},         // 56
    {"Batt TMP20 Temp", "C", FrameType::Eps},      // 57
    {"Bus4 Curr", "mA", FrameType::Eps},           // 58
    {"Bus3 Curr", "mA", FrameType::Eps},           // 59
    {"Bus2 Curr", "mA", FrameType::Eps},           // 60
    {"Bus1 Curr", "mA", FrameType::Eps},           // 61
    {"Bus4 Volt", "V", FrameType::Eps},            // 62
    {"Bus3 Volt", "V", FrameType::Eps},            // 63
    {"Bus2 Volt", "V", FrameType::Eps},            // 64
    {"Bus1 Volt", "V", FrameType::Eps},            // 65
    {"Panel Y+ Curr", "mA", FrameType::Eps},       // 66
    {"Panel Y- Curr", "mA", FrameType::Eps},       // 67
    {"Panel X+ Curr", "mA", FrameType::Eps},       // 68
    {"Panel X- Curr", "mA", FrameType::Eps},       // 69
    {"Panel Y+ Volt", "V", FrameType::Eps},        // 70
    {"Panel Y- Volt", "V", FrameType::Eps},        // 71
    {"Panel X+ Volt", "V", FrameType::Eps},        // 72
    {"Panel X- Volt", "V", FrameType::Eps},        // 73
    {"Panel Y+ Temp", "C", FrameType::Eps},        // 74
    {"Panel Y- Temp", "C", FrameType::Eps},        // 75
    {"Panel X+ Temp", "C", FrameType::Eps},        // 76
    {"Panel X- Temp", "C", FrameType::Eps},        // 77
    {"MPPT Y+ Curr", "mA", FrameType::Eps},        // 78
    {"MPPT Y- Curr", "mA", FrameType::Eps},        // 79
    {"MPPT X+ Curr", "mA", FrameType::Eps},        // 80
    {"MPPT X- Curr", "mA", FrameType::Eps},        // 81
    {"MPPT Y+ Volt", "V", FrameType::Eps},         // 82
    {"MPPT Y- Volt", "V", FrameType::Eps},         // 83
    {"MPPT X+ Volt", "V", FrameType::Eps},         // 84
    {"MPPT X- Volt", "V", FrameType::Eps},         // 85
    {"Cell Y+ Curr", "mA", FrameType::Eps},        // 86
    {"Cell Y- Curr", "mA", FrameType::Eps},        // 87
    {"Cell X+ Curr", "mA", FrameType::Eps},        // 88
    {"Cell X- Curr", "mA", FrameType::Eps},        // 89
    {"Cell Y+ Volt", "V", FrameType::Eps},         // 90
    {"Cell Y- Volt", "V", FrameType::Eps},         // 91
    {"Cell X+ Volt", "V", FrameType::Eps},         // 92
    {"Cell X- Volt", "V", FrameType::Eps},         // 93
}};

// A span of channel numbers with both ends counted. For example, the Comms rows span {22, 39}.
struct ChannelRange {
    int first;
    int last; // inclusive
    // Both ends are counted: {22, 39} gives 39 - 22 + 1 = 18, and {40, 93} gives 54.
    [[nodiscard]] constexpr int size() const noexcept { return last - first + 1; }
    // Both bounds are inclusive: with {22, 39}, both 22 and 39 are contained, while 40 is not.
    [[nodiscard]] constexpr bool contains(int channel) const noexcept {
        return channel >= first && channel <= last;
    }
};

// The range test owningFrameType does not make. For example, -1 and 94 give false, while 0 and 93
// give true.
[[nodiscard]] constexpr bool isChannel(int channel) noexcept {
    return channel >= 0 && channel < ChannelCount;
}

// The history that holds a channel; the channel must be 0..93.
[[nodiscard]] constexpr FrameType owningFrameType(int channel) noexcept {
    // Nothing here checks the range, so a number from outside is to be tested with isChannel
    // before this lookup. For example, channel 33 gives FrameType::Comms and channel 40 gives
    // FrameType::Eps.
    return ChannelTable[static_cast<std::size_t>(channel)].type;
}

} // namespace takahe::decoding
