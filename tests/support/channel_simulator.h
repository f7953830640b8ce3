// A channel simulator of our own: the satellite's packet transmitter (9600 bd G3RUH or 1200 bd
// AFSK), FM modulation, complex white noise at a given Eb/N0, the receiver's IF filter and its
// discriminator, and what real passes add (carrier gaps full of receiver noise, a carrier
// offset and its drift, a clock error, the other polarity, a channel low-pass, Ogg Vorbis).
// The same settings and seed always give the same audio.
#pragma once

#include "demodulation/demodulator.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace takahe::test {

struct SimulatedChannel {
    demodulation::Mode mode = demodulation::Mode::G3ruh9600;
    double sampleRate = 48000.0;
    std::optional<double> ebN0Db;        // none: no noise at all
    double frequencyOffsetHz = 0.0;      // carrier offset left after Doppler correction
    double offsetDriftHzPerSecond = 0.0; // and how it moves
    double clockErrorPpm = 0.0;          // the transmitter's bit clock
    bool inverted = false;               // the receiver's polarity
    double level = 0.5;                  // the audio's peak without noise, full scale 1
    std::optional<double> lowPassHz;     // a channel low-pass after the discriminator
    double gapSeconds = 0.25;            // carrier off (receiver noise) before and between frames
    int preambleFlags = 24;              // HDLC flags before each frame
    std::uint32_t seed = 1;
};

struct SimulatedPass {
    std::vector<float> audio;
    // For each frame, the index of the sample that holds its last bit (of the closing flag).
    std::vector<std::uint64_t> frameEnds;
};

// Each frame (AX.25 bytes without FCS; the transmitter adds it) in a burst of its own, with a
// carrier gap before each and after the last.
[[nodiscard]] SimulatedPass simulatePass(std::span<const std::vector<std::uint8_t>> frames,
                                         const SimulatedChannel& channel);

// The discriminator's output with no carrier at all: what a receiver gives between passes.
[[nodiscard]] std::vector<float> receiverNoise(double seconds, double sampleRate,
                                               std::uint32_t seed);

// The audio encoded as Ogg Vorbis (quality 0..1, as SatNOGS keeps it) and decoded again.
[[nodiscard]] std::vector<float> throughOggVorbis(std::span<const float> audio, double sampleRate,
                                                  double quality = 0.4);

} // namespace takahe::test
