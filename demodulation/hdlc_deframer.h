// One slicer's bits to frames: follows the flags (after descrambling and NRZI) as the bits come,
// and keeps the last few thousand bits as heard, with their confidence, so that a frame closed
// by a flag is decoded, or repaired, from the bits on the air. Memory is fixed: a ring of a
// little more than the longest frame.
#pragma once

#include "demodulation/frame_recovery.h"
#include "demodulation/scrambler.h"

#include <array>
#include <cstdint>
#include <optional>

namespace takahe::demodulation {

class HdlcDeframer {
public:
    explicit HdlcDeframer(bool isScrambled);

    // The next bit as heard and the slicer's confidence in it; the frame this bit's flag closed,
    // if one passed (valid until the next call).
    [[nodiscard]] const RecoveredFrame* push(unsigned heardBit, float confidence);

private:
    static constexpr std::size_t RingBits = 8192; // > HistoryBits + MaxFrameBytes * 8 * 6 / 5
    static constexpr std::size_t MaxDataBits = (MaxFrameBytes + 2) * 8 * 6 / 5;

    bool m_isScrambled;
    G3ruhScrambler m_descrambler;
    unsigned m_previousLevel = 0;
    unsigned m_lastEightBits = 0;
    int m_ones = 0;
    std::uint64_t m_bitCount = 0;
    std::optional<std::uint64_t> m_frameStart; // the first data bit after an opening flag
    std::array<std::uint8_t, RingBits> m_heard{};
    std::array<float, RingBits> m_confidence{};
    std::vector<std::uint8_t> m_frameBits;
    std::vector<float> m_frameConfidence;
    FrameRecovery m_recovery;
};

} // namespace takahe::demodulation
