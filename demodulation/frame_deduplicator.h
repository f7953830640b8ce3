// The slicers run side by side, so a frame most of them hear arrives several times within a bit
// or two. It is given once: the copy with the fewest repaired bits, at the first position heard.
// Frames wait only until no other slicer can still hear them, and at most a few are held.
#pragma once

#include "demodulation/demodulator.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace takahe::demodulation {

class FrameDeduplicator {
public:
    // Copies of one frame end within windowSamples of each other.
    explicit FrameDeduplicator(std::uint64_t windowSamples) : m_windowSamples(windowSamples) {}

    void offer(std::span<const std::uint8_t> ax25, std::uint64_t lastBitSample, int repairedBits);
    // Gives the frames that no copy can follow any more once the input reached sample now, or
    // all of them, in the order they ended.
    void release(std::uint64_t now, bool isEverything, const FrameSink& sink);

private:
    struct Given {
        std::uint64_t hash = 0;
        std::size_t size = 0;
        std::uint64_t lastBitSample = 0;
    };
    static constexpr std::size_t MaxPending = 64;

    [[nodiscard]] bool isNear(std::uint64_t a, std::uint64_t b) const noexcept;

    std::uint64_t m_windowSamples;
    std::vector<DemodulatedFrame> m_pending;
    std::array<Given, 16> m_given{};
    std::size_t m_nextGiven = 0;
};

} // namespace takahe::demodulation
