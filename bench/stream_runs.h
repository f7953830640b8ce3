// The long runs of the demodulator bench: an hour of receiver noise (false frames), a ten
// minute pass (speed, beside direwolf's on the same file) and hours of audio (peak memory),
// each generated and fed in blocks so that the bench's own memory stays flat.
#pragma once

#include "demodulation/demodulator.h"
#include "peer_demodulators.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace takahe::bench {

struct StreamSettings {
    double sampleRate = 48000;
    std::uint32_t seed = 1;
    std::span<const Bytes> frames; // what the passes send, over and over
    std::filesystem::path folder;  // for the pass's WAV and the peers' output
};

// Our demodulator in every mode given on the same noise; prints false frames and speed.
// False when the demodulator could not be made.
[[nodiscard]] bool runReceiverNoise(double hours, std::span<const demodulation::Mode> modes,
                                    const StreamSettings& settings);

// A pass of that many minutes through ours, then through atest as a WAV file (when peers has
// it); prints frames, x real time and processor seconds of both.
[[nodiscard]] bool runSpeedPass(double minutes, demodulation::Mode mode,
                                const StreamSettings& settings, const PeerPrograms* peers);

// One minute of a pass fed over and over for that many hours: the peak resident memory after
// the first ten minutes and at the end, which stay equal when memory does not grow.
[[nodiscard]] bool runLongStream(double hours, demodulation::Mode mode,
                                 const StreamSettings& settings);

} // namespace takahe::bench
