// The slicers run side by side, so a frame most of them hear arrives several times within a bit
// or two. It is given once: the copy with the fewest repaired bits, at the first position heard.
//
// A repair is also where a false frame would come from: a frame with a wrong bit that looked
// sure may be "repaired" by flips elsewhere into other bytes that pass the FCS (about 1 in 1800
// tries). So a
// repaired frame is given only when it is evident (heard clean but for a bit or two), or when a
// second slicer repaired other bits heard into the same bytes, and never when two repairs of
// one frame disagree. A frame that needs nothing more is given at once (at the latest when the
// block of samples it ended in is done); a repair that waits for its confirmation waits only
// until no other slicer can still hear the frame.
#pragma once

#include "demodulation/demodulator.h"
#include "demodulation/frame_recovery.h"

#include <array>
#include <cstdint>
#include <vector>

namespace takahe::demodulation {

class FrameDeduplicator {
public:
    // Copies of one frame end within windowSamples of each other.
    explicit FrameDeduplicator(std::uint64_t windowSamples) : m_windowSamples(windowSamples) {}

    void offer(const RecoveredFrame& frame, std::uint64_t lastBitSample);
    // Gives every frame that is to be trusted, in the order they ended, and forgets the repairs
    // that no second reading can confirm any more once the input reached sample now (all of
    // them when the input is final).
    void release(std::uint64_t now, bool isFinal, const FrameSink& sink);

private:
    struct Pending {
        DemodulatedFrame frame;
        bool isHeardClean = false;
        bool isEvident = false;
        bool isDisputed = false;
        std::vector<std::uint64_t> repairDigests; // distinct bits heard that repaired into it
    };
    struct Given {
        std::uint64_t hash = 0;
        std::size_t size = 0;
        std::uint64_t lastBitSample = 0;
    };
    static constexpr std::size_t MaxPending = 64;

    [[nodiscard]] bool isNear(std::uint64_t a, std::uint64_t b) const noexcept;
    [[nodiscard]] static bool isTrusted(const Pending& pending) noexcept;

    std::uint64_t m_windowSamples;
    std::vector<Pending> m_pending;
    std::array<Given, 16> m_given{};
    std::size_t m_nextGiven = 0;
};

} // namespace takahe::demodulation
