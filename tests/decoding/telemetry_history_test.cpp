// The history: counts per type, the 1000-record cap, a clear that keeps old records, and the
// single reused slot of a decoder that writes its records out at once.
#include "decoding/telemetry_history.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace takahe::test {
namespace {

using takahe::decoding::FrameType;
using takahe::decoding::HistoryCapacity;
using takahe::decoding::Retention;
using takahe::decoding::TelemetryHistory;
using takahe::decoding::TelemetryRecord;

// Each test gets its own default-constructed history; in these tests that mode refuses records
// once a type holds HistoryCapacity of them.
class History : public testing::Test {
protected:
    // The record appended last.
    TelemetryRecord* append(FrameType type, int times, const std::string& stampPrefix = "t") {
        // Stays null if times is zero or less, because the loop never runs.
        TelemetryRecord* record = nullptr;
        for (int i = 1; i <= times; ++i) {
            // Stamps are the prefix plus a 1-based index, so append(Obc, 3) stamps "t1", "t2" and
            // "t3".
            record = history->appendRecord(type, stampPrefix + std::to_string(i));
            // This is EXPECT rather than ASSERT, so a refused append is reported and the loop goes
            // on; the returned pointer is then null.
            EXPECT_NE(record, nullptr) << "append " << i;
        }
        return record;
    }
    std::unique_ptr<TelemetryHistory> history = std::make_unique<TelemetryHistory>();
};

TEST_F(History, CountsEachTypeSeparately) {
    append(FrameType::Obc, 3);
    append(FrameType::Eps, 5);
    EXPECT_EQ(history->count(FrameType::Obc), 3U);
    EXPECT_EQ(history->count(FrameType::Adb), 0U);
    EXPECT_EQ(history->count(FrameType::Comms), 0U);
    EXPECT_EQ(history->count(FrameType::Eps), 5U);
    // find is 1-based: the fifth Eps record is the one stamped "t5".
    EXPECT_EQ(history->find(FrameType::Eps, 5)->rxTimestamp, "t5");
    EXPECT_EQ(history->find(FrameType::Obc, 3)->rxTimestamp, "t3");
}

TEST_F(History, NumbersRecordsFromOnePerType) {
    const TelemetryRecord* adbFirst = history->appendRecord(FrameType::Adb, "a");
    const TelemetryRecord* commsFirst = history->appendRecord(FrameType::Comms, "c");
    const TelemetryRecord* adbSecond = history->appendRecord(FrameType::Adb, "b");
    // Pointer equality shows find returns the very slot appendRecord handed out, and each type
    // numbers its records on its own: Comms starts at 1 although an Adb record came first.
    EXPECT_EQ(adbFirst, history->find(FrameType::Adb, 1));
    EXPECT_EQ(commsFirst, history->find(FrameType::Comms, 1));
    EXPECT_EQ(adbSecond, history->find(FrameType::Adb, 2));
    EXPECT_EQ(adbSecond->rxTimestamp, "b");
    EXPECT_EQ(history->count(FrameType::Adb), 2U);
}

TEST_F(History, StartsWithEmptyRecords) {
    // Record 1 exists before any append, so find gives a slot here, not null; count, not find,
    // tells how many slots are filled.
    const auto* record = history->find(FrameType::Obc, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->rxTimestamp.empty());
    for (double value : record->values) EXPECT_EQ(value, 0.0);
}

TEST_F(History, DropsTheRecordAfterCapacityAndKeepsTheLastOne) {
    append(FrameType::Obc, static_cast<int>(HistoryCapacity))->values[3] = 42.0;

    EXPECT_EQ(history->appendRecord(FrameType::Obc, "late"), nullptr);

    EXPECT_EQ(history->count(FrameType::Obc), HistoryCapacity);
    // Record 1000 is the last slot; find returns null for 1001, as the HistoryFind cases check.
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->rxTimestamp, "t1000");
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->values[3], 42.0);
    // The cap applies to each type separately, so a full Obc history does not block Eps.
    EXPECT_NE(history->appendRecord(FrameType::Eps, "other type"), nullptr);
    EXPECT_EQ(history->count(FrameType::Eps), 1U);
}

TEST_F(History, ClearResetsCountsButKeepsOldRecords) {
    append(FrameType::Comms, 2, "old")->values[33] = -100.0;

    // Clearing resets the counts only; the stored stamps and values stay in their slots.
    history->clearHistory();

    EXPECT_EQ(history->count(FrameType::Comms), 0U);
    // find reaches record 2 even though count is now 0, because find checks the index against the
    // capacity, not the count.
    EXPECT_EQ(history->find(FrameType::Comms, 2)->rxTimestamp, "old2");
    EXPECT_EQ(history->find(FrameType::Comms, 2)->values[33], -100.0);
    // After a clear, appending starts again at slot 1 and overwrites the old record there.
    EXPECT_EQ(history->appendRecord(FrameType::Comms, "new"), history->find(FrameType::Comms, 1));
    EXPECT_EQ(history->find(FrameType::Comms, 1)->rxTimestamp, "new");
}

TEST_F(History, ClearReopensAFullHistory) {
    append(FrameType::Adb, static_cast<int>(HistoryCapacity));
    history->clearHistory();
    // A clear lifts the refusal that a full history gives.
    EXPECT_EQ(history->appendRecord(FrameType::Adb, "again"), history->find(FrameType::Adb, 1));
    EXPECT_EQ(history->count(FrameType::Adb), 1U);
}

TEST(LatestOnlyHistory, NeverRefusesAFrameAndKeepsTheLatest) {
    // In LatestOnly mode every append reuses slot 1 and returns the same pointer, and the count
    // stays at 1.
    TelemetryHistory history(Retention::LatestOnly);
    const TelemetryRecord* first = history.appendRecord(FrameType::Eps, "first");
    // Stamps run from "t2" to "t1005", that is HistoryCapacity + 5, which is past the cap that
    // refuses records in the default mode.
    for (std::size_t i = 2; i <= HistoryCapacity + 5; ++i)
        ASSERT_EQ(history.appendRecord(FrameType::Eps, "t" + std::to_string(i)), first) << i;
    EXPECT_EQ(history.count(FrameType::Eps), 1U);
    EXPECT_EQ(history.find(FrameType::Eps, 1)->rxTimestamp, "t1005");
    // In this mode, find gives null past record 1, unlike the default mode.
    EXPECT_EQ(history.find(FrameType::Eps, 2), nullptr);
    EXPECT_EQ(history.count(FrameType::Obc), 0U);
}

// The parameter is long long so the cases can reach its extremes.
class HistoryFind : public testing::TestWithParam<long long> {};

TEST_P(HistoryFind, IsNullOutsideOneToCapacity) {
    const TelemetryHistory history;
    EXPECT_EQ(history.find(FrameType::Eps, GetParam()), nullptr);
}

// 0 and the negative values fall below the 1-based range, 1001 lies just past the 1000 slots, and
// LLONG_MIN and LLONG_MAX are the ends of the type.
INSTANTIATE_TEST_SUITE_P(OutsideRange, HistoryFind,
                         testing::Values(0LL, -1LL, 1001LL, LLONG_MIN, LLONG_MAX));

TEST(HistoryFindInside, ReachesRecordsBeyondTheCount) {
    TelemetryHistory history;
    EXPECT_NE(history.find(FrameType::Obc, 1), nullptr);
    EXPECT_NE(history.find(FrameType::Obc, 1000), nullptr);
}

} // namespace
} // namespace takahe::test
