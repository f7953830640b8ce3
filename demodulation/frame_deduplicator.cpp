#include "demodulation/frame_deduplicator.h"

#include <algorithm>

namespace takahe::demodulation {

namespace {

std::uint64_t contentHash(std::span<const std::uint8_t> bytes) noexcept {
    std::uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3ULL;
    }
    return hash;
}

} // namespace

bool FrameDeduplicator::isNear(std::uint64_t a, std::uint64_t b) const noexcept {
    return (a > b ? a - b : b - a) <= m_windowSamples;
}

void FrameDeduplicator::offer(std::span<const std::uint8_t> ax25, std::uint64_t lastBitSample,
                              int repairedBits) {
    const std::uint64_t hash = contentHash(ax25);
    for (const Given& given : m_given) {
        if (given.size == ax25.size() && given.hash == hash &&
            isNear(given.lastBitSample, lastBitSample)) {
            return;
        }
    }
    for (DemodulatedFrame& pending : m_pending) {
        if (std::ranges::equal(pending.ax25, ax25) &&
            isNear(pending.lastBitSample, lastBitSample)) {
            pending.repairedBits = std::min(pending.repairedBits, repairedBits);
            return;
        }
    }
    if (m_pending.size() == MaxPending) {
        return; // more frames within a few bits than any channel carries: noise at work
    }
    m_pending.push_back({{ax25.begin(), ax25.end()}, lastBitSample, repairedBits});
}

void FrameDeduplicator::release(std::uint64_t now, bool isEverything, const FrameSink& sink) {
    if (m_pending.empty()) {
        return;
    }
    std::ranges::sort(m_pending, {}, &DemodulatedFrame::lastBitSample);
    const auto isDue = [&](const DemodulatedFrame& frame) {
        return isEverything || frame.lastBitSample + m_windowSamples < now;
    };
    const auto due = std::ranges::find_if_not(m_pending, isDue);
    for (auto it = m_pending.begin(); it != due; ++it) {
        m_given[m_nextGiven] = {contentHash(it->ax25), it->ax25.size(), it->lastBitSample};
        m_nextGiven = (m_nextGiven + 1) % m_given.size();
        sink(*it);
    }
    m_pending.erase(m_pending.begin(), due);
}

} // namespace takahe::demodulation
