/*
 * Matches received frames against the sent ones: the constructor files each distinct sent frame
 * under its positions, and each count consumes one position and tallies recovered, repaired or
 * false.
 */
#include "frame_tally.h"

namespace takahe::bench {

FrameTally::FrameTally(std::span<const std::vector<std::uint8_t>> sent)
    : m_isRecovered(sent.size(), false) {
    // Filled from the last index down, so back() is the earliest unmatched copy and duplicates are
    // claimed in sent order.
    for (std::size_t i = sent.size(); i-- > 0;) m_unmatched[sent[i]].push_back(i);
}

FrameTally::Match FrameTally::count(std::span<const std::uint8_t> frame, bool isRepaired) {
    const auto found = m_unmatched.find(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    if (found == m_unmatched.end()) {
        ++m_false;
        return Match::False;
    }
    if (found->second.empty()) return Match::Again;
    m_isRecovered[found->second.back()] = true;
    found->second.pop_back();
    ++m_recovered;
    if (isRepaired) ++m_repaired;
    return Match::Recovered;
}

} // namespace takahe::bench
