// The channels the sensitivity table measures: plain noise over a range of Eb/N0, then one
// impairment at a time (and the worst of them together) at a moderate Eb/N0, where a good
// demodulator still loses a few frames and a weaker one many.
#pragma once

#include "demodulation/demodulator.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace takahe::bench {

enum class Modes : std::uint8_t { Only9600, Only1200, Both };

struct ChannelPoint {
    std::string_view name;
    Modes modes;
    bool isQuick;                   // in --quick's small table
    std::optional<double> ebN0Db{}; // none: the mode's moderate Eb/N0
    double frequencyOffsetHz = 0;
    double offsetDriftHzPerSecond = 0;
    double clockErrorPpm = 0;
    bool inverted = false;
    double level = 0.5;   // peak without noise; above 1 the 16-bit recording clips it
    double lowPassHz = 0; // 0: none
    double gapSeconds = 0.25;
    bool throughOgg = false;
};

// Where the impairments are measured: the peers lose some frames of a clean channel there
// (a quarter at most), so what an impairment adds shows. AFSK through FM needs some 4 dB more
// than G3RUH.
[[nodiscard]] constexpr double moderateEbN0Db(demodulation::Mode mode) {
    return mode == demodulation::Mode::G3ruh9600 ? 14 : 18;
}

// Doppler left over after a correction from slightly old orbital elements: up to 1.5 kHz, and
// still moving by tens of hertz a second near the highest elevation.
inline constexpr ChannelPoint ChannelPoints[] = {
    {.name = "Eb/N0 10 dB", .modes = Modes::Only9600, .isQuick = false, .ebN0Db = 10},
    {.name = "Eb/N0 12 dB", .modes = Modes::Only9600, .isQuick = false, .ebN0Db = 12},
    {.name = "Eb/N0 14 dB", .modes = Modes::Only9600, .isQuick = true, .ebN0Db = 14},
    {.name = "Eb/N0 16 dB", .modes = Modes::Both, .isQuick = false, .ebN0Db = 16},
    {.name = "Eb/N0 18 dB", .modes = Modes::Both, .isQuick = false, .ebN0Db = 18},
    {.name = "Eb/N0 20 dB", .modes = Modes::Both, .isQuick = false, .ebN0Db = 20},
    {.name = "Eb/N0 22 dB", .modes = Modes::Only1200, .isQuick = true, .ebN0Db = 22},
    {.name = "carrier +1.5 kHz, -20 Hz/s",
     .modes = Modes::Both,
     .isQuick = false,
     .frequencyOffsetHz = 1500,
     .offsetDriftHzPerSecond = -20},
    {.name = "carrier -1.5 kHz, +20 Hz/s",
     .modes = Modes::Only9600,
     .isQuick = false,
     .frequencyOffsetHz = -1500,
     .offsetDriftHzPerSecond = 20},
    {.name = "clock +300 ppm", .modes = Modes::Both, .isQuick = false, .clockErrorPpm = 300},
    {.name = "clock -300 ppm", .modes = Modes::Only9600, .isQuick = false, .clockErrorPpm = -300},
    {.name = "inverted polarity", .modes = Modes::Only9600, .isQuick = false, .inverted = true},
    {.name = "+1.5 kHz drifting, +300 ppm, inverted",
     .modes = Modes::Both,
     .isQuick = true,
     .frequencyOffsetHz = 1500,
     .offsetDriftHzPerSecond = -20,
     .clockErrorPpm = 300,
     .inverted = true},
    {.name = "low-pass 4.5 kHz", .modes = Modes::Only9600, .isQuick = false, .lowPassHz = 4500},
    {.name = "level 3 % FS", .modes = Modes::Both, .isQuick = false, .level = 0.03},
    {.name = "clipped (level 1.6 FS)", .modes = Modes::Both, .isQuick = false, .level = 1.6},
    {.name = "Ogg Vorbis q 0.4", .modes = Modes::Both, .isQuick = false, .throughOgg = true},
    {.name = "carrier gaps 3 s", .modes = Modes::Only9600, .isQuick = false, .gapSeconds = 3},
};

[[nodiscard]] constexpr bool isMeasured(const ChannelPoint& point, demodulation::Mode mode,
                                        bool isQuick) {
    if (isQuick && !point.isQuick) return false;
    if (point.modes == Modes::Both) return true;
    return (point.modes == Modes::Only9600) == (mode == demodulation::Mode::G3ruh9600);
}

} // namespace takahe::bench
