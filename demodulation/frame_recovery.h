// From the bits heard on the air between two flags to the frame: descrambling, NRZI, bit
// unstuffing, the FCS and the header check; and when that fails, a repair that flips the few
// least confident bits heard, singly and in pairs, and takes the one frame that then passes.
// Repair works on the bits as heard because one wrong bit there becomes up to six wrong bits
// after the descrambler and NRZI, and shifts the unstuffing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace takahe::demodulation {

// Bits heard before the first data bit that decoding it needs: 17 for the descrambler and one
// for NRZI.
inline constexpr std::size_t HistoryBits = 18;
inline constexpr std::size_t MinFrameBytes = 17; // two addresses, control, PID, one byte
inline constexpr std::size_t MaxFrameBytes = 520;

struct RecoveredFrame {
    std::vector<std::uint8_t> ax25; // without the FCS
    int repairedBits = 0;
    // For a repair: whether the bits as heard leave no doubt where the errors were (only a few
    // bits of the frame were doubtful), and a digest of the bits as heard, which tells one
    // slicer's repair from another's confirming it out of other bits.
    bool isEvidentRepair = false;
    std::uint64_t heardDigest = 0;
};

class FrameRecovery {
public:
    explicit FrameRecovery(bool isScrambled);

    // bits: HistoryBits bits, then the data bits up to the closing flag; confidence: how sure
    // the slicer was of each (0 on its threshold, about 1 for a clean bit). Null when neither
    // the frame as heard nor a repair passes.
    [[nodiscard]] const RecoveredFrame* recover(std::span<const std::uint8_t> bits,
                                                std::span<const float> confidence);

private:
    [[nodiscard]] bool decode(std::span<const std::uint8_t> bits);
    [[nodiscard]] bool passes(std::span<const std::uint8_t> bits, bool isRepair);

    bool m_isScrambled;
    std::vector<std::uint8_t> m_bytes;       // the decoded frame with its FCS
    std::vector<std::uint8_t> m_trialBits;   // the bits with a repair's flips
    std::vector<std::size_t> m_doubtfulBits; // where the flips may go
    RecoveredFrame m_frame;
};

} // namespace takahe::demodulation
