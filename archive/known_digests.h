// The digests that one kind's table holds in the hour slots that adds touched last. A frame
// whose digest none of its near slots holds is new, and needs no index probe; one whose digest
// is there is compared with the rows as before. The owner forgets it all whenever another
// connection may have written, since a digest missing here must be missing from the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace takahe::archive {

class KnownDigests {
public:
    // An import goes forward in time and touches a slot and its neighbours; beyond this many
    // slots, the least recently used is forgotten.
    static constexpr std::size_t SlotCapacity = 4;
    // A slot of more frames than this (a flood of frames within the hour) is not held: every
    // frame in it is looked up in the table, and memory stays bounded.
    static constexpr std::size_t DigestCapacity = 16'384;

    [[nodiscard]] bool isLoaded(std::int64_t slot) const noexcept;
    // The slot must be loaded. True also for a slot too full to hold.
    [[nodiscard]] bool mayHold(std::int64_t slot, std::int64_t digest);
    void load(std::int64_t slot, std::span<const std::int64_t> digests);
    // A frame just stored; nothing when its slot is not loaded, whose load then reads it.
    void add(std::int64_t slot, std::int64_t digest);
    void clear() noexcept;

private:
    struct Slot {
        std::int64_t number;
        std::uint64_t lastUse;
        bool isHeld; // false: too many digests, all of them may be there
        std::unordered_set<std::int64_t> digests;
    };
    Slot* find(std::int64_t slot) noexcept;

    std::vector<Slot> m_slots;
    std::uint64_t m_uses = 0;
};

} // namespace takahe::archive
