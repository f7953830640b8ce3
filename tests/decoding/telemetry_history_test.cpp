// The history: counts per type, the 1000-record cap, a clear that keeps old records.
#include "decoding/telemetry_history.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using takahe::decoding::FrameType;
using takahe::decoding::HistoryCapacity;
using takahe::decoding::TelemetryHistory;

class History : public testing::Test {
protected:
    void append(FrameType type, int times, const std::string& stampPrefix = "t") {
        for (int i = 1; i <= times; ++i)
            ASSERT_TRUE(history->appendRecord(type, stampPrefix + std::to_string(i)));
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
    EXPECT_EQ(history->find(FrameType::Eps, 5)->rxTimestamp, "t5");
    EXPECT_EQ(history->find(FrameType::Obc, 3)->rxTimestamp, "t3");
}

TEST_F(History, NumbersRecordsFromOnePerType) {
    EXPECT_EQ(history->appendRecord(FrameType::Adb, "a"), 1U);
    EXPECT_EQ(history->appendRecord(FrameType::Comms, "c"), 1U);
    EXPECT_EQ(history->appendRecord(FrameType::Adb, "b"), 2U);
    EXPECT_EQ(history->find(FrameType::Adb, 2)->rxTimestamp, "b");
}

TEST_F(History, StartsWithEmptyRecords) {
    const auto* record = history->find(FrameType::Obc, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->rxTimestamp.empty());
    for (double value : record->values) EXPECT_EQ(value, 0.0);
}

TEST_F(History, DropsTheRecordAfterCapacityAndKeepsTheLastOne) {
    append(FrameType::Obc, static_cast<int>(HistoryCapacity));
    history->find(FrameType::Obc, 1000)->values[3] = 42.0;

    EXPECT_EQ(history->appendRecord(FrameType::Obc, "late"), std::nullopt);

    EXPECT_EQ(history->count(FrameType::Obc), HistoryCapacity);
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->rxTimestamp, "t1000");
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->values[3], 42.0);
    EXPECT_EQ(history->appendRecord(FrameType::Eps, "other type"), 1U);
}

TEST_F(History, ClearResetsCountsButKeepsOldRecords) {
    append(FrameType::Comms, 2, "old");
    history->find(FrameType::Comms, 2)->values[33] = -100.0;

    history->clearHistory();

    EXPECT_EQ(history->count(FrameType::Comms), 0U);
    EXPECT_EQ(history->find(FrameType::Comms, 2)->rxTimestamp, "old2");
    EXPECT_EQ(history->find(FrameType::Comms, 2)->values[33], -100.0);
    EXPECT_EQ(history->appendRecord(FrameType::Comms, "new"), 1U);
    EXPECT_EQ(history->find(FrameType::Comms, 1)->rxTimestamp, "new");
}

TEST_F(History, ClearReopensAFullHistory) {
    append(FrameType::Adb, static_cast<int>(HistoryCapacity));
    history->clearHistory();
    EXPECT_EQ(history->appendRecord(FrameType::Adb, "again"), 1U);
}

class HistoryFind : public testing::TestWithParam<long long> {};

TEST_P(HistoryFind, IsNullOutsideOneToCapacity) {
    TelemetryHistory history;
    const TelemetryHistory& constHistory = history;
    EXPECT_EQ(history.find(FrameType::Eps, GetParam()), nullptr);
    EXPECT_EQ(constHistory.find(FrameType::Eps, GetParam()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(OutsideRange, HistoryFind,
                         testing::Values(0LL, -1LL, 1001LL, LLONG_MIN, LLONG_MAX));

TEST(HistoryFindInside, ReachesRecordsBeyondTheCount) {
    TelemetryHistory history;
    EXPECT_NE(history.find(FrameType::Obc, 1), nullptr);
    EXPECT_NE(history.find(FrameType::Obc, 1000), nullptr);
}

} // namespace
