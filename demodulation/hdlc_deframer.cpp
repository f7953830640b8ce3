/*
 * Each heard bit is stored raw in a ring and is also descrambled (if asked) and NRZI-decoded to
 * find flags. A flag that closes a long enough frame hands the raw bits, with HistoryBits more
 * before them, to the recovery.
 */
#include "demodulation/hdlc_deframer.h"

namespace takahe::demodulation {

namespace {

constexpr unsigned Flag = 0x7E;
constexpr std::uint64_t MinDataBits = (MinFrameBytes + 2) * 8;

} // namespace

HdlcDeframer::HdlcDeframer(bool isScrambled) : m_isScrambled(isScrambled), m_recovery(isScrambled) {
    m_frameBits.reserve(RingBits);
    m_frameConfidence.reserve(RingBits);
}

const RecoveredFrame* HdlcDeframer::push(unsigned heardBit, float confidence) {
    const std::uint64_t index = m_bitCount++;
    m_heard[index % RingBits] = static_cast<std::uint8_t>(heardBit);
    m_confidence[index % RingBits] = confidence;
    const unsigned level = m_isScrambled ? m_descrambler.descramble(heardBit) : heardBit;
    // NRZI: an unchanged level is a 1 and a change is a 0, so after level 1 the levels 1 then 0
    // give bits 1 then 0.
    const unsigned bit = level == m_previousLevel ? 1U : 0U;
    m_previousLevel = level;
    m_lastEightBits = ((m_lastEightBits >> 1U) | (bit << 7U)) & 0xFFU;
    m_ones = bit != 0 ? m_ones + 1 : 0;

    // The guard keeps *m_frameStart - HistoryBits from going below zero, since a start is only
    // ever set just after such a flag.
    if (m_lastEightBits == Flag && index >= HistoryBits + 8) {
        const RecoveredFrame* frame = nullptr;
        const std::uint64_t dataEnd = index - 7; // the closing flag's first bit
        if (m_frameStart && dataEnd - *m_frameStart >= MinDataBits) {
            m_frameBits.clear();
            m_frameConfidence.clear();
            for (std::uint64_t i = *m_frameStart - HistoryBits; i < dataEnd; ++i) {
                m_frameBits.push_back(m_heard[i % RingBits]);
                m_frameConfidence.push_back(m_confidence[i % RingBits]);
            }
            frame = m_recovery.recover(m_frameBits, m_frameConfidence);
        }
        // The closing flag also opens the next frame, whether or not this one was long enough.
        m_frameStart = index + 1;
        return frame;
    }
    // Seven ones in a row end any frame, and so does data that has grown past MaxDataBits.
    if (m_ones >= 7 || (m_frameStart && index + 1 - *m_frameStart > MaxDataBits)) {
        m_frameStart.reset(); // an abort, or no frame at all
    }
    return nullptr;
}

} // namespace takahe::demodulation
