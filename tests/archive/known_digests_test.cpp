// What the archive knows of a slot's digests may say "maybe there" wrongly, never "not there":
// a slot too full to hold says "maybe" for every digest, and forgotten slots are loaded again.
#include "archive/known_digests.h"

#include <gtest/gtest.h>
#include <numeric>

namespace takahe::test {
namespace {

using archive::KnownDigests;

TEST(KnownDigests, TellsLoadedAndAddedDigestsFromOthers) {
    KnownDigests known;
    EXPECT_FALSE(known.isLoaded(7));
    known.add(7, 1); // not loaded: its load will read the table
    const std::vector<std::int64_t> stored{10, 11};
    known.load(7, stored);
    known.add(7, 12);
    for (const auto& [digest, mayBeThere] : std::vector<std::pair<std::int64_t, bool>>{
             {10, true}, {12, true}, {1, false}, {13, false}})
        EXPECT_EQ(known.mayHold(7, digest), mayBeThere) << digest;
    known.clear();
    EXPECT_FALSE(known.isLoaded(7));
}

TEST(KnownDigests, ASlotTooFullToHoldMayHoldAnything) {
    std::vector<std::int64_t> many(KnownDigests::DigestCapacity + 1);
    std::iota(many.begin(), many.end(), 0);
    KnownDigests known;
    known.load(1, many);
    EXPECT_TRUE(known.mayHold(1, -5));

    known.load(2, std::span(many).first(KnownDigests::DigestCapacity));
    EXPECT_FALSE(known.mayHold(2, -5));
    known.add(2, -6); // one more than it holds
    EXPECT_TRUE(known.mayHold(2, -5));
}

TEST(KnownDigests, ForgetsTheLeastRecentlyUsedSlot) {
    KnownDigests known;
    for (std::int64_t slot = 0; slot < static_cast<std::int64_t>(KnownDigests::SlotCapacity);
         ++slot)
        known.load(slot, {});
    (void)known.mayHold(0, 1); // slot 1 is now the least recently used
    known.load(100, {});
    EXPECT_TRUE(known.isLoaded(0));
    EXPECT_FALSE(known.isLoaded(1));
    EXPECT_TRUE(known.isLoaded(100));
}

} // namespace
} // namespace takahe::test
