/*
 * Merges the frames that parallel slicers recover. offer() drops a frame already given near the
 * same sample, folds identical copies into one pending entry and marks disagreeing repairs as
 * disputed. release() gives the trusted pending entries in the order they ended. A 16-entry ring
 * of the hashes, sizes and positions of given frames lets late copies be recognised after their
 * entry is gone. Nearness is one symmetric window in samples, fixed at construction.
 */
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

constexpr std::size_t MaxRepairDigests = 4;

} // namespace

bool FrameDeduplicator::isNear(std::uint64_t a, std::uint64_t b) const noexcept {
    // The absolute difference is taken without unsigned underflow, and the window is inclusive.
    return (a > b ? a - b : b - a) <= m_windowSamples;
}

bool FrameDeduplicator::isTrusted(const Pending& pending) noexcept {
    if (pending.isHeardClean) {
        return true;
    }
    // A clean reading is enough, whatever the disputes; a repair needs evidence or two distinct
    // heard digests, and any dispute rules it out.
    return !pending.isDisputed && (pending.isEvident || pending.repairDigests.size() >= 2);
}

void FrameDeduplicator::offer(const RecoveredFrame& frame, std::uint64_t lastBitSample) {
    const std::uint64_t hash = contentHash(frame.ax25);
    const bool isRepaired = frame.repairedBits > 0;
    bool isDisputed = false;
    for (const Given& given : m_given) {
        if (!isNear(given.lastBitSample, lastBitSample)) {
            continue;
        }
        // Given frames keep no bytes, so a late copy is matched by size and hash alone and then
        // dropped.
        if (given.size == frame.ax25.size() && given.hash == hash) {
            return;
        }
        // Only an incoming repair is marked; a clean reading that differs from a given frame is
        // still accepted.
        isDisputed = isDisputed || isRepaired; // another reading of these bits was given
    }
    Pending* same = nullptr;
    for (Pending& pending : m_pending) {
        if (!isNear(pending.frame.lastBitSample, lastBitSample)) {
            continue;
        }
        if (std::ranges::equal(pending.frame.ax25, frame.ax25)) {
            same = &pending;
        } else if (isRepaired || !pending.isHeardClean) {
            // Two readings of one stretch of bits, at least one of them repaired: a repair that
            // disagrees with another reading is not to be trusted.
            pending.isDisputed = pending.isDisputed || !pending.isHeardClean;
            isDisputed = isDisputed || isRepaired;
        }
    }
    if (same == nullptr) {
        // When the cap is reached, a frame with no matching entry is dropped.
        if (m_pending.size() == MaxPending) {
            return; // more frames within a few bits than any channel carries: noise at work
        }
        m_pending.push_back(
            {{{frame.ax25.begin(), frame.ax25.end()}, lastBitSample, frame.repairedBits},
             false,
             false,
             false,
             {}});
        same = &m_pending.back();
    }
    same->isDisputed = same->isDisputed || isDisputed;
    // A clean reading overrides every repair: repairedBits becomes 0 and the entry is trusted.
    if (!isRepaired) {
        same->isHeardClean = true;
        same->frame.repairedBits = 0;
        return;
    }
    // Keeps the fewest flips: repairs of 2 and then 1 bits leave 1.
    same->frame.repairedBits =
        same->isHeardClean ? 0 : std::min(same->frame.repairedBits, frame.repairedBits);
    same->isEvident = same->isEvident || frame.isEvidentRepair;
    // Two distinct digests are already enough for isTrusted; the cap bounds the memory.
    if (same->repairDigests.size() < MaxRepairDigests &&
        std::ranges::find(same->repairDigests, frame.heardDigest) == same->repairDigests.end()) {
        same->repairDigests.push_back(frame.heardDigest);
    }
}

void FrameDeduplicator::release(std::uint64_t now, bool isFinal, const FrameSink& sink) {
    if (m_pending.empty()) {
        return;
    }
    // Sorting by the last-bit sample gives frames in the order they ended, and erase_if keeps that
    // order for the entries left.
    std::ranges::sort(m_pending, {}, [](const Pending& p) { return p.frame.lastBitSample; });
    std::erase_if(m_pending, [&](const Pending& pending) {
        if (isTrusted(pending)) {
            const DemodulatedFrame& frame = pending.frame;
            m_given[m_nextGiven] = {contentHash(frame.ax25), frame.ax25.size(),
                                    frame.lastBitSample};
            // The ring overwrites its oldest record, so only the last 16 given frames are
            // remembered.
            m_nextGiven = (m_nextGiven + 1) % m_given.size();
            sink(frame);
            return true;
        }
        // A repair still waiting for a second reading, until no slicer can give one any more.
        return isFinal || pending.frame.lastBitSample + m_windowSamples < now;
    });
}

} // namespace takahe::demodulation
