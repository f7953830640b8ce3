/*
 * Keeps the digests of up to SlotCapacity hour slots, least recently used evicted first. load
 * brings a slot in and mayHold reads it, both stamping lastUse from the shared m_uses counter. add
 * keeps a loaded slot current as frames are stored, and once a slot reaches DigestCapacity it
 * stops holding digests and answers "may hold" for everything.
 */
#include "archive/known_digests.h"

#include <algorithm>

namespace takahe::archive {

KnownDigests::Slot* KnownDigests::find(std::int64_t slot) noexcept {
    const auto found = std::ranges::find(m_slots, slot, &Slot::number);
    return found == m_slots.end() ? nullptr : &*found;
}

bool KnownDigests::isLoaded(std::int64_t slot) const noexcept {
    return std::ranges::find(m_slots, slot, &Slot::number) != m_slots.end();
}

// find gives null for an unloaded slot and this does not test for it, so a caller checks isLoaded
// first and loads the slot when it is missing.
bool KnownDigests::mayHold(std::int64_t slot, std::int64_t digest) {
    Slot* loaded = find(slot);
    loaded->lastUse = ++m_uses;
    return !loaded->isHeld || loaded->digests.contains(digest);
}

void KnownDigests::load(std::int64_t slot, std::span<const std::int64_t> digests) {
    if (m_slots.size() >= SlotCapacity)
        m_slots.erase(std::ranges::min_element(m_slots, {}, &Slot::lastUse));
    // A slot loaded with more digests than DigestCapacity is marked not held and keeps an empty
    // set.
    Slot& loaded = m_slots.emplace_back(Slot{slot, ++m_uses, digests.size() <= DigestCapacity, {}});
    if (loaded.isHeld) loaded.digests.insert(digests.begin(), digests.end());
}

void KnownDigests::add(std::int64_t slot, std::int64_t digest) {
    Slot* loaded = find(slot);
    if (loaded == nullptr || !loaded->isHeld) return;
    // Growing past the capacity turns the slot into one loaded too full, rather than keeping a
    // partial set, since a partial set would answer "new" for frames that are stored.
    if (loaded->digests.size() >= DigestCapacity) {
        loaded->isHeld = false;
        loaded->digests = {};
        return;
    }
    loaded->digests.insert(digest);
}

void KnownDigests::clear() noexcept {
    m_slots.clear();
}

} // namespace takahe::archive
