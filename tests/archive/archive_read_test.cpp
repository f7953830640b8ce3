// Reading: buckets that cover every record of any span at any count, series at the span's
// edges, the window's choice between them, the newest reception per road, and the views that
// SQL tools read without this program.
#include "archive/frame_fields.h"
#include "archive_test_frames.h"
#include "decoding/channel_table.h"
#include "support/child_process.h"
#include "support/files.h"
#include "system/utc_time.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace takahe::test {
namespace {

// Milliseconds in a day; the bucket cases give their span ends as offsets from the mission's first
// frame in these units.
constexpr std::int64_t Day = 86'400'000;

// Twenty days of passes, so that every tile width from 10 minutes to 7 days holds frames, with
// a few frames of each type per pass.
class GeneratedMission {
public:
    // 7,200 frames at 60 per pass and 6 passes a day make 120 passes over 20 days. addAll commits
    // them, and the local archive closes when the constructor ends, so the tests later open the
    // file read-only.
    GeneratedMission() {
        m_frames = missionFrames({.frameCount = 7200, .framesPerPass = 60, .passesPerDay = 6});
        archive::Archive store = openOrFail(m_folder / "mission.sqlite");
        (void)addAll(store, m_frames);
    }
    // Must name the same file that the constructor wrote.
    [[nodiscard]] std::filesystem::path path() const { return m_folder / "mission.sqlite"; }
    // The frames come from missionFrames, which sets every frame's time, so the dereference holds.
    // The first and last frames are taken in generation order, and the vector must not be empty.
    [[nodiscard]] std::int64_t firstMs() const { return *m_frames.front().utcMs; }
    [[nodiscard]] std::int64_t lastMs() const { return *m_frames.back().utcMs; }

private:
    // Declared before m_frames, so the folder exists before the constructor body writes the
    // archive into it.
    TemporaryFolder m_folder;
    std::vector<OwnedFrame> m_frames;
};

// Built once for the suite: 7,200 frames take a moment.
const GeneratedMission& mission() {
    // A function-local static, built on the first call and shared by the Buckets and Reading
    // tests. Those tests only read it.
    static const GeneratedMission built;
    return built;
}

// One bucket case: a channel, optional span ends as offsets from the first frame (nullopt leaves
// that end open), and the bucket count asked for. The name becomes the test's name.
struct BucketCase {
    std::string_view name;
    int channel;
    std::optional<std::int64_t> fromAfterFirstMs; // relative to the first frame
    std::optional<std::int64_t> toAfterFirstMs;
    std::size_t bucketCount;
};

class Buckets : public testing::TestWithParam<BucketCase> {};

// The raw series is the reference. Each bucket's count, minimum, maximum and mean are recomputed
// from the records in its half-open range [start, start + width). The counts must then add up to
// the series size.
TEST_P(Buckets, CoverEveryRecordOfTheSpanExactly) {
    const BucketCase& c = GetParam();
    archive::Archive store = openOrFail(mission().path(), {.access = archive::Access::ReadOnly});
    // Offsets become absolute times; a missing offset stays nullopt, an open end.
    const archive::TimeSpan span{
        c.fromAfterFirstMs ? std::optional(mission().firstMs() + *c.fromAfterFirstMs)
                           : std::nullopt,
        c.toAfterFirstMs ? std::optional(mission().firstMs() + *c.toAfterFirstMs) : std::nullopt};
    const auto records = store.series(c.channel, span);
    ASSERT_TRUE(records) << records.error().message;
    // An empty series would make the bucket checks below meaningless, so the span must hold
    // records.
    ASSERT_FALSE(records.value().empty());
    const auto series = store.buckets(c.channel, span, c.bucketCount);
    ASSERT_TRUE(series) << series.error().message;
    const archive::BucketSeries& buckets = series.value();

    ASSERT_GT(buckets.widthMs, 0);
    ASSERT_FALSE(buckets.buckets.empty());
    const std::int64_t gridStart = buckets.buckets.front().startMs;
    const std::int64_t gridEnd = buckets.buckets.back().startMs + buckets.widthMs;
    // The grid from the first bucket's start to the last bucket's end holds at most the requested
    // number of widths. For example, with 7 requested over the whole mission, the first-to-last
    // span fits in 7 widths or fewer.
    EXPECT_LE((gridEnd - gridStart) / buckets.widthMs, static_cast<std::int64_t>(c.bucketCount));
    std::int64_t counted = 0;
    for (const archive::Bucket& bucket : buckets.buckets) {
        // Each start lies a whole number of widths from the first one, so all buckets share one
        // width.
        EXPECT_EQ((bucket.startMs - gridStart) % buckets.widthMs, 0) << "one width for all";
        std::vector<double> inside;
        for (const archive::ChannelPoint& point : records.value())
            if (point.utcMs >= bucket.startMs && point.utcMs < bucket.startMs + buckets.widthMs)
                inside.push_back(point.value);
        // Streamed with the bucket's start time, so a failure names the bucket.
        ASSERT_EQ(bucket.count, static_cast<std::int64_t>(inside.size())) << bucket.startMs;
        EXPECT_EQ(bucket.minimum, *std::min_element(inside.begin(), inside.end()));
        EXPECT_EQ(bucket.maximum, *std::max_element(inside.begin(), inside.end()));
        double sum = 0;
        for (const double value : inside) sum += value;
        // The tolerance is relative, 1e-9 of the mean but never under 1e-9 absolute. A mean of
        // 5,000 allows 5e-6, and a mean of 0.2 allows 1e-9, since the archive may add in another
        // order.
        EXPECT_NEAR(bucket.mean, sum / static_cast<double>(inside.size()),
                    1e-9 * std::max(1.0, std::abs(bucket.mean)));
        counted += bucket.count;
    }
    // Together with the per-bucket half-open counts, this proves each record falls in exactly one
    // bucket.
    EXPECT_EQ(counted, static_cast<std::int64_t>(records.value().size()));
}

// Milliseconds in an hour.
constexpr std::int64_t Hour = 3'600'000;

// The cases cover the whole mission at several counts and spans whose ends fall on odd
// milliseconds. They also cover one span open at the start and one open at the end. Each test
// takes its case's name.
INSTANTIATE_TEST_SUITE_P(
    Spans, Buckets,
    testing::Values(
        BucketCase{"EverythingInTwoThousand", 53, std::nullopt, std::nullopt, 2000},
        BucketCase{"EverythingInOne", 53, std::nullopt, std::nullopt, 1},
        BucketCase{"EverythingInSeven", 6, std::nullopt, std::nullopt, 7},
        BucketCase{"EverythingInFortyOfAnObcChannel", 8, std::nullopt, std::nullopt, 40},
        BucketCase{"TwelveDaysOffTheGridInThirty", 55, 123'457, 12 * Day - 98'765, 30},
        BucketCase{"FiveDaysInTwoHundredDrawsOnHourTiles", 33, 2 * Day + 17, 7 * Day + 3, 200},
        BucketCase{"OneDayFromRawRows", 19, 3 * Day, 4 * Day, 2000},
        BucketCase{"OpenStartUpToAnInstant", 53, std::nullopt, 9 * Day + 7 * Hour + 1234, 300},
        BucketCase{"FromAnInstantToTheOpenEnd", 47, 11 * Day + 5, std::nullopt, 50},
        BucketCase{"AChannelNoRowFillsIsZero", 10, std::nullopt, std::nullopt, 100},
        BucketCase{"ThirtyTwoBitCounter", 44, std::nullopt, std::nullopt, 64}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class Reading : public testing::Test {
protected:
    TemporaryFolder folder;
};

// The expected counts rely on channel 53 giving one point per EPS frame at that frame's time. EPS
// times 10 to 20 inclusive give 11 points. Moving each end inward by 1 ms drops both end records,
// leaving 9.
TEST_F(Reading, SeriesIncludesBothEndsOfTheSpanAndNothingBeyond) {
    const auto frames = missionFrames({.frameCount = 600});
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    (void)addAll(store, frames);
    std::vector<std::int64_t> epsTimes;
    for (const OwnedFrame& frame : frames)
        if (frame.view().type == decoding::FrameType::Eps) epsTimes.push_back(*frame.utcMs);
    const std::int64_t from = epsTimes[10];
    const std::int64_t to = epsTimes[20];

    const auto inclusive = store.series(53, {from, to});
    ASSERT_TRUE(inclusive);
    ASSERT_EQ(inclusive.value().size(), 11U);
    EXPECT_EQ(inclusive.value().front().utcMs, from);
    EXPECT_EQ(inclusive.value().back().utcMs, to);
    const auto inner = store.series(53, {from + 1, to - 1});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner.value().size(), 9U);
    // A zero-length span still holds the record at that instant. Bucketing it at 2000 gives one
    // bucket whose minimum is that record's value.
    const auto one = store.series(53, {from, from});
    ASSERT_TRUE(one);
    EXPECT_EQ(one.value().size(), 1U);
    const auto bucketsOfOne = store.buckets(53, {from, from}, 2000);
    ASSERT_TRUE(bucketsOfOne);
    ASSERT_EQ(bucketsOfOne.value().buckets.size(), 1U);
    EXPECT_EQ(bucketsOfOne.value().buckets.front().minimum, one.value().front().value);

    // An unknown channel fails even with an open span, and the message names the channel.
    const auto bad = store.series(94, {});
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("no channel 94"), std::string::npos);
}

// The chart limit is compared with the record count. At exactly that many it returns the raw
// points. One fewer switches to buckets, and no more buckets than the limit.
TEST_F(Reading, ChartShowsEveryRecordWhileTheyFitThePixels) {
    archive::Archive store = openOrFail(mission().path(), {.access = archive::Access::ReadOnly});
    // The first day, ending 1 ms short of a full day so the span's inclusive end stays inside it.
    const archive::TimeSpan day{mission().firstMs(), mission().firstMs() + Day - 1};
    const auto records = store.series(53, day);
    ASSERT_TRUE(records);
    const auto fits = store.chart(53, day, records.value().size());
    ASSERT_TRUE(fits);
    EXPECT_FALSE(fits.value().isBucketed);
    EXPECT_EQ(fits.value().points.size(), records.value().size());
    const auto crowded = store.chart(53, day, records.value().size() - 1);
    ASSERT_TRUE(crowded);
    EXPECT_TRUE(crowded.value().isBucketed);
    EXPECT_LE(crowded.value().buckets.buckets.size(), records.value().size() - 1);
}

TEST_F(Reading, StatsAndNewestReceptionByRoad) {
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    // 40 frames at 20 per pass give two passes, so two recordings as KISS sources.
    auto frames = missionFrames({.frameCount = 40, .framesPerPass = 20});
    // The first 10 frames are repeated by the DB road 700 ms later. They have the same bytes
    // within the matching window, so they add receptions, not frames: 40 frames and 50 receptions.
    std::vector<OwnedFrame> fromDb(frames.begin(), frames.begin() + 10);
    for (OwnedFrame& frame : fromDb) {
        frame.road = decoding::Road::SatnogsDb;
        frame.source = "ZL1ABC";
        *frame.utcMs += 700;
    }
    frames.insert(frames.end(), fromDb.begin(), fromDb.end());
    (void)addAll(store, frames);

    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 40);
    EXPECT_EQ(stats.value().receptions, 50);
    // frames[39] is the last original frame; the appended copies repeat earlier ones and so are
    // not the newest.
    EXPECT_EQ(stats.value().firstMs, frames.front().utcMs);
    EXPECT_EQ(stats.value().lastMs, frames[39].utcMs);
    EXPECT_GT(stats.value().fileBytes, 0U);
    // Three sources: each pass recording with 20 receptions, and the DB source with 10.
    ASSERT_EQ(stats.value().sources.size(), 3U);
    EXPECT_EQ(stats.value().sources[0].road, "KISS file");
    EXPECT_EQ(stats.value().sources[0].receptions, 20);
    EXPECT_EQ(stats.value().sources[2].road, "SatNOGS DB");
    EXPECT_EQ(stats.value().sources[2].name, "ZL1ABC");
    EXPECT_EQ(stats.value().sources[2].receptions, 10);

    // The DB road's newest time is the last copy's shifted time. A road with no receptions
    // succeeds with nullopt rather than failing.
    const auto newestDb = store.newestReceptionTime(decoding::Road::SatnogsDb);
    ASSERT_TRUE(newestDb);
    EXPECT_EQ(newestDb.value(), fromDb.back().utcMs);
    const auto newestLive = store.newestReceptionTime(decoding::Road::Live);
    ASSERT_TRUE(newestLive);
    EXPECT_EQ(newestLive.value(), std::nullopt);
}

// The view is what Grafana or pandas would read: the sqlite3 tool shows its header and first
// row, named as the CSV headers, with the repeated caption numbered.
TEST_F(Reading, ViewsReadBySqliteToolsHoldTheDecodedValues) {
    // The archive lives in an inner scope, so it is committed and closed before the external tool
    // reads the file.
    const auto frames = missionFrames({.frameCount = 6});
    {
        archive::Archive store = openOrFail(folder / "archive.sqlite");
        (void)addAll(store, frames);
    }
    const OwnedFrame& eps = frames.front(); // the schedule starts with EPS
    ASSERT_EQ(eps.view().type, decoding::FrameType::Eps);
    // sqlite3 runs read-only, with a header line and ';' between fields, and reads the earliest
    // EPS row of the view.
    const auto run =
        runProgram(TAKAHE_SQLITE3_EXE,
                   {"-readonly", "-header", "-separator", ";", (folder / "archive.sqlite").string(),
                    "SELECT * FROM eps ORDER BY utc_ms LIMIT 1"},
                   folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Splits stdout on newlines. A trailing newline adds no empty element because `at` then
    // reaches the size; "h\nr\n" gives "h" and "r".
    const auto lines = [&] {
        std::vector<std::string> split;
        std::size_t at = 0;
        while (at < run.out.size()) {
            const std::size_t end = run.out.find('\n', at);
            split.push_back(run.out.substr(at, end - at));
            at = end == std::string::npos ? run.out.size() : end + 1;
        }
        return split;
    }();
    ASSERT_EQ(lines.size(), 2U) << run.out;
    // Each line gets a closing ';' before csvFields splits it.
    const auto header = csvFields(lines[0] + ";");
    const auto row = csvFields(lines[1] + ";");
    // Three leading columns (time text, utc_ms, RxTimestamp text), as the row checks below show,
    // then 54 decoded EPS values.
    ASSERT_EQ(header.size(), 3U + 54U);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(header[0], "time");
    EXPECT_EQ(row[0], system::utcText(system::utcTimeOf(*eps.utcMs), system::UtcShape::Iso));
    EXPECT_EQ(row[1], std::to_string(*eps.utcMs));
    EXPECT_EQ(row[2], eps.rxTimestamp);
    // The repeated caption appears at columns 3 and 10, each told apart by a number in
    // parentheses.
    EXPECT_EQ(header[3], "Status (40)");
    EXPECT_EQ(header[3 + 7], "Status (47)");
    EXPECT_EQ(header[3 + 12], "Battery GG Volt");

    archive::Archive store = openOrFail(folder / "archive.sqlite");
    // An open span reads the whole archive. Its first point is compared with the view row, which
    // is the earliest EPS frame.
    const auto points = store.series(52, {});
    ASSERT_TRUE(points);
    EXPECT_EQ(std::stod(row[3 + 12]), points.value().front().value);
}

} // namespace
} // namespace takahe::test
