// The repair's search is small on purpose: the RepairCandidates least confident bits, and only
// those below MaxRepairConfidence, singly then in pairs, at most 8 + 28 = 36 tries. Each try
// that passes the FCS by chance (1 in 65536) must also pass the UI header check, which noise
// passes about once in 1e11, so a repaired frame out of noise stays far below one a year even
// with every slicer trying on every flag it hears. A real frame with a confident error besides
// the doubtful ones is the harder case (its header is right): about 1 in 1800 of its repairs
// would pass by chance, which is why the deduplicator asks more of a repair than this. Two
// different repairs of one size that both pass are both refused: the bits cannot say which is
// right.
#include "demodulation/frame_recovery.h"

#include "demodulation/ax25_header.h"
#include "demodulation/fcs.h"
#include "demodulation/scrambler.h"

#include <algorithm>
#include <numeric>

namespace takahe::demodulation {

namespace {

constexpr std::size_t RepairCandidates = 8;
constexpr float MaxRepairConfidence = 0.35F;
// Bits heard in noise are doubtful by the dozen; a frame with a few errors has only a few.
// Repairing only frames with few doubtful bits keeps the search off noise (and its cost too).
constexpr float DoubtfulConfidence = 0.3F;
constexpr double MaxDoubtfulShare = 0.1;
// A frame heard clean but for a bit or two: its repair needs no one to confirm it.
constexpr std::ptrdiff_t MaxDoubtfulBitsOfEvidentRepair = 2;

std::uint64_t digestOf(std::span<const std::uint8_t> bits) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
    for (const std::uint8_t bit : bits) {
        hash = (hash ^ bit) * 0x100000001B3ULL;
    }
    return hash;
}

} // namespace

FrameRecovery::FrameRecovery(bool isScrambled) : m_isScrambled(isScrambled) {
    m_bytes.reserve(MaxFrameBytes + 2);
}

bool FrameRecovery::decode(std::span<const std::uint8_t> bits) {
    m_bytes.clear();
    G3ruhScrambler descrambler;
    unsigned previous = 0;
    unsigned byte = 0;
    int bitsInByte = 0;
    int ones = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const unsigned heard = bits[i];
        const unsigned level = m_isScrambled ? descrambler.descramble(heard) : heard;
        const unsigned bit = level == previous ? 1U : 0U;
        previous = level;
        if (i < HistoryBits) {
            continue;
        }
        if (ones == 5) {
            if (bit != 0) {
                return false; // six ones never stand inside a frame
            }
            ones = 0;
            continue; // the stuffed zero
        }
        ones = bit != 0 ? ones + 1 : 0;
        byte |= bit << static_cast<unsigned>(bitsInByte);
        if (++bitsInByte == 8) {
            if (m_bytes.size() == MaxFrameBytes + 2) {
                return false;
            }
            m_bytes.push_back(static_cast<std::uint8_t>(byte));
            byte = 0;
            bitsInByte = 0;
        }
    }
    return bitsInByte == 0 && m_bytes.size() >= MinFrameBytes + 2;
}

bool FrameRecovery::passes(std::span<const std::uint8_t> bits, bool isRepair) {
    return decode(bits) && hasGoodFcs(m_bytes) &&
           isPlausibleAx25(std::span(m_bytes).first(m_bytes.size() - 2),
                           isRepair ? HeaderCheck::UiFrame : HeaderCheck::AddressField);
}

const RecoveredFrame* FrameRecovery::recover(std::span<const std::uint8_t> bits,
                                             std::span<const float> confidence) {
    const auto found = [this](int flips) {
        m_frame.ax25.assign(m_bytes.begin(), m_bytes.end() - 2);
        m_frame.repairedBits = flips;
        m_frame.isEvidentRepair = false;
        m_frame.heardDigest = 0;
        return &m_frame;
    };
    if (passes(bits, false)) {
        return found(0);
    }
    const auto doubtful =
        std::ranges::count_if(confidence, [](float c) { return c < DoubtfulConfidence; });
    if (static_cast<double>(doubtful) > MaxDoubtfulShare * static_cast<double>(confidence.size())) {
        return nullptr;
    }
    // The least confident bits, most doubtful first.
    m_doubtfulBits.resize(bits.size());
    std::iota(m_doubtfulBits.begin(), m_doubtfulBits.end(), std::size_t{0});
    const std::size_t count = std::min(RepairCandidates, m_doubtfulBits.size());
    std::partial_sort(m_doubtfulBits.begin(), m_doubtfulBits.begin() + static_cast<long>(count),
                      m_doubtfulBits.end(), [&confidence](std::size_t a, std::size_t b) {
                          return confidence[a] < confidence[b];
                      });
    m_doubtfulBits.resize(count);
    std::erase_if(m_doubtfulBits,
                  [&confidence](std::size_t i) { return confidence[i] > MaxRepairConfidence; });

    m_trialBits.assign(bits.begin(), bits.end());
    const auto tryFlips = [this](std::span<const std::size_t> flips) {
        for (const std::size_t i : flips) m_trialBits[i] ^= 1U;
        const bool isGood = passes(m_trialBits, true);
        for (const std::size_t i : flips) m_trialBits[i] ^= 1U;
        return isGood;
    };
    // Every repair of one size is tried, so that a second one that passes is seen.
    int passing = 0;
    std::vector<std::uint8_t> passed;
    const auto consider = [&](std::span<const std::size_t> flips) {
        if (passing < 2 && tryFlips(flips)) {
            ++passing;
            passed = m_bytes;
        }
    };
    const std::size_t n = m_doubtfulBits.size();
    for (int flips = 1; flips <= 2 && passing == 0; ++flips) {
        for (std::size_t a = 0; a < n; ++a) {
            if (flips == 1) {
                consider(std::span(&m_doubtfulBits[a], 1));
                continue;
            }
            for (std::size_t b = a + 1; b < n; ++b) {
                const std::size_t pair[] = {m_doubtfulBits[a], m_doubtfulBits[b]};
                consider(pair);
            }
        }
        if (passing == 1) {
            m_bytes = std::move(passed);
            found(flips);
            m_frame.isEvidentRepair = doubtful <= MaxDoubtfulBitsOfEvidentRepair;
            m_frame.heardDigest = digestOf(bits);
            return &m_frame;
        }
    }
    return nullptr;
}

} // namespace takahe::demodulation
