// A plausible TAKAHE-7 over a ground station: a slowly spinning satellite leaving eclipse,
// its panels lit in turn, the battery charging and discharging, the link strongest mid-pass.
#pragma once

#include "decoding/frame_type.h"
#include "tools/telemetry_frame_encoder.h"

#include <array>
#include <cstdint>
#include <random>

namespace takahe::tools {

class PassModel {
public:
    // passSeconds: how long the station hears the satellite, which shapes the signal strength.
    PassModel(std::uint64_t seed, double passSeconds);

    // Advances the model to elapsedSeconds (which never decreases between calls) and returns
    // the engineering values of the type's channels then; other channels are 0.
    [[nodiscard]] ChannelValues sample(decoding::FrameType type, double elapsedSeconds);

private:
    struct SideReading {
        double panelCurrentMa;
        double panelVolts;
    };

    void advanceTo(double elapsedSeconds);
    [[nodiscard]] double sunlight(double elapsedSeconds) const;
    [[nodiscard]] SideReading side(std::size_t sideIndex, double elapsedSeconds) const;
    [[nodiscard]] double uniform();
    [[nodiscard]] double noise(double amplitude);

    void fillHousekeeping(decoding::FrameType type, double elapsedSeconds, ChannelValues& values);
    void fillObc(ChannelValues& values);
    void fillAdb(ChannelValues& values);
    void fillComms(double elapsedSeconds, ChannelValues& values);
    void fillEps(double elapsedSeconds, ChannelValues& values);

    // mt19937_64 is specified exactly by the standard, unlike its distributions, so the same
    // seed gives the same bytes with any standard library.
    std::mt19937_64 m_random;
    double m_passSeconds;
    double m_now = 0;
    double m_stateOfCharge = 0.62;
    double m_batteryTempC = 9.0;
    std::array<double, 4> m_panelTempC{-16.0, -17.5, -15.0, -16.5}; // Y+, Y-, X+, X-
};

} // namespace takahe::tools
