// Storing: every frame once, each further reception of the same transmission once, and nothing
// for a reception already archived; the decoded values are the decoder's own.
#include "archive/sqlite_connection.h"
#include "archive_test_frames.h"
#include "decoding/frame_decoder.h"
#include "decoding/frame_layouts.h"
#include "decoding/frame_type_table.h"
#include "export/csv_text.h"
#include "support/files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace takahe::test {
namespace {

using archive::AddOutcome;
using decoding::Road;

// Milliseconds in a minute.
constexpr std::int64_t Minute = 60'000;
// The base time lies on an hour boundary, so slot edges fall at T0.
constexpr std::int64_t T0 = 1'793'714'400'000; // 2026-11-03 14:00:00 UTC, on an hour

// One reception to add: which frame's bytes, when, by which road and source, and what the
// archive must say.
struct Reception {
    // Index into `distinct`, so equal values mean equal bytes.
    int bytesOf; // index into the test's distinct frames
    std::optional<std::int64_t> utcMs;
    // An empty text becomes the text of utcMs when there is a time, and stays empty when there is
    // none.
    std::string text; // "" gives the RxTimestamp text of utcMs
    Road road;
    std::string source;
    AddOutcome expected;
};

struct DedupeCase {
    std::string_view name;
    std::vector<Reception> receptions;
    // Totals expected from stats after every reception is added.
    std::int64_t frames;
    std::int64_t receptionCount;
};

class Deduplication : public testing::TestWithParam<DedupeCase> {
protected:
    TemporaryFolder folder;
    // The first three mission frames, each with different bytes; rebuilt for every test.
    std::vector<OwnedFrame> distinct = missionFrames({.frameCount = 3});
};

// Each reception copies a distinct frame and overrides its time, text, road and source. It is
// added without a commit and must give the expected outcome. The stats and a full check then run
// on the same archive object.
TEST_P(Deduplication, KeepsEveryFrameOnceAndEachReceptionOnce) {
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    for (std::size_t i = 0; i < GetParam().receptions.size(); ++i) {
        const Reception& reception = GetParam().receptions[i];
        OwnedFrame frame = distinct[static_cast<std::size_t>(reception.bytesOf)];
        frame.utcMs = reception.utcMs;
        // For example, "boot+12s" is kept, "" with T0 becomes the text of T0, and "" without a
        // time stays "".
        frame.rxTimestamp = !reception.text.empty() || !reception.utcMs
                                ? reception.text
                                : rxTimestampText(static_cast<std::uint64_t>(*reception.utcMs));
        frame.road = reception.road;
        frame.source = reception.source;
        const auto outcome = store.add(frame.view());
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(outcome.value(), reception.expected) << "reception " << i;
    }
    const auto stats = store.stats();
    ASSERT_TRUE(stats) << stats.error().message;
    EXPECT_EQ(stats.value().frames, GetParam().frames);
    EXPECT_EQ(stats.value().receptions, GetParam().receptionCount);
    const auto problems = store.check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

// The matching window is measured from the stored frame's time. At T0 + 10 min - 1 ms and T0 - 10
// min the same bytes are further receptions, but 1 ms further out they make new frames. The same
// road, source and time again is AlreadyKnown. Another source is a new reception. Untimed
// receptions match only on equal text, and never match a timed one.
INSTANTIATE_TEST_SUITE_P(
    Receptions, Deduplication,
    testing::Values(
        DedupeCase{"SameBytesWithinTenMinutesAreAnotherReception",
                   {{0, T0, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {0, T0 + 10 * Minute - 1, "", Road::Live, "b:1", AddOutcome::ReceptionAdded},
                    {0, T0 - 10 * Minute, "", Road::Live, "c:1", AddOutcome::ReceptionAdded}},
                   1,
                   3},
        DedupeCase{"SameBytesBeyondTenMinutesAreANewFrame",
                   {{0, T0, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {0, T0 + 10 * Minute + 1, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {0, T0 - 10 * Minute - 1, "", Road::Live, "a:1", AddOutcome::FrameAdded}},
                   3,
                   3},
        DedupeCase{"SameTransmissionByEveryRoad",
                   {{1, T0, "", Road::Live, "gs:8001", AddOutcome::FrameAdded},
                    {1, T0, "", Road::KissFile, "/p/pass.kss", AddOutcome::ReceptionAdded},
                    {1, T0 + 900, "", Road::SatnogsExport, "/p/f.csv", AddOutcome::ReceptionAdded},
                    {1, T0 + 2500, "", Road::SatnogsDb, "ZL1ABC", AddOutcome::ReceptionAdded}},
                   1,
                   4},
        DedupeCase{"SameReceptionTwiceAddsNothing",
                   {{0, T0, "", Road::KissFile, "/p/pass.kss", AddOutcome::FrameAdded},
                    {0, T0, "", Road::KissFile, "/p/pass.kss", AddOutcome::AlreadyKnown},
                    {0, T0 + 1000, "", Road::Live, "gs:8001", AddOutcome::ReceptionAdded},
                    {0, T0 + 1000, "", Road::Live, "gs:8001", AddOutcome::AlreadyKnown}},
                   1,
                   2},
        DedupeCase{"SameTimeBySameRoadButAnotherSourceIsAReception",
                   {{0, T0, "", Road::KissFile, "/p/a.kss", AddOutcome::FrameAdded},
                    {0, T0, "", Road::KissFile, "/p/b.kss", AddOutcome::ReceptionAdded}},
                   1,
                   2},
        DedupeCase{"OtherBytesAtTheSameTimeAreAnotherFrame",
                   {{0, T0, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {1, T0, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {2, T0, "", Road::Live, "a:1", AddOutcome::FrameAdded}},
                   3,
                   3},
        // An hour's slot ends between the two: the neighbour slot is searched too.
        DedupeCase{"ReceptionsAcrossASlotEnd",
                   {{0, T0 - 1, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {0, T0 + 4 * Minute, "", Road::SatnogsDb, "b", AddOutcome::ReceptionAdded},
                    {2, T0 + 3 * Minute, "", Road::Live, "a:1", AddOutcome::FrameAdded},
                    {2, T0 - 2 * Minute, "", Road::SatnogsDb, "b", AddOutcome::ReceptionAdded}},
                   2,
                   4},
        DedupeCase{
            "WithoutTimeTheSameTextIsTheSameTransmission",
            {{0, std::nullopt, "", Road::KissFile, "/p/a.kss", AddOutcome::FrameAdded},
             {0, std::nullopt, "", Road::KissFile, "/p/b.kss", AddOutcome::ReceptionAdded},
             {0, std::nullopt, "", Road::KissFile, "/p/b.kss", AddOutcome::AlreadyKnown},
             {0, std::nullopt, "boot+12s", Road::KissFile, "/p/a.kss", AddOutcome::FrameAdded},
             {0, std::nullopt, "boot+12s", Road::KissFile, "/p/b.kss", AddOutcome::ReceptionAdded}},
            2,
            4},
        DedupeCase{"ATimedAndAnUntimedReceptionAreNeverMatched",
                   {{0, T0, "", Road::KissFile, "/p/a.kss", AddOutcome::FrameAdded},
                    {0, std::nullopt, "", Road::KissFile, "/p/a.kss", AddOutcome::FrameAdded},
                    {0, T0, "", Road::KissFile, "/p/a.kss", AddOutcome::AlreadyKnown}},
                   2,
                   2}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class Storing : public testing::Test {
protected:
    TemporaryFolder folder;
};

// 2000 frames at 200 per pass make 10 passes, hence 10 recording sources. The second pass over the
// same list must find every reception known and change no count.
TEST_F(Storing, ImportingTheSameFilesTwiceGivesNothingNew) {
    const auto frames = missionFrames({.frameCount = 2000, .framesPerPass = 200});
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    const auto first = addAll(store, frames);
    EXPECT_EQ(std::count(first.begin(), first.end(), AddOutcome::FrameAdded), 2000);
    const auto before = store.stats();
    ASSERT_TRUE(before);

    const auto again = addAll(store, frames);
    EXPECT_EQ(std::count(again.begin(), again.end(), AddOutcome::AlreadyKnown), 2000);
    const auto after = store.stats();
    ASSERT_TRUE(after);
    EXPECT_EQ(after.value().frames, 2000);
    EXPECT_EQ(after.value().receptions, 2000);
    EXPECT_EQ(after.value().telemetryFrames, before.value().telemetryFrames);
    EXPECT_EQ(after.value().sources.size(), 10U); // one recording per pass
}

// Each archive object knows which digests the slots it wrote to hold, so that a new frame needs no
// index probe; a frame that another connection stored meanwhile must still be found.
TEST_F(Storing, FramesThatAnotherConnectionStoredAreFound) {
    // Only EPS frames from the first 40 are kept.
    std::vector<OwnedFrame> frames; // of one type, so that they share a table and a slot
    for (const OwnedFrame& frame : missionFrames({.frameCount = 40}))
        if (frame.view().type == decoding::FrameType::Eps) frames.push_back(frame);
    ASSERT_GE(frames.size(), 3U);
    // Two archive objects on one file. addAll commits after each call, so each sees what the other
    // wrote.
    archive::Archive first = openOrFail(folder / "archive.sqlite");
    archive::Archive second = openOrFail(folder / "archive.sqlite");
    EXPECT_EQ(addAll(first, {frames[0]}), std::vector{AddOutcome::FrameAdded});
    EXPECT_EQ(addAll(second, {frames[1]}), std::vector{AddOutcome::FrameAdded});
    OwnedFrame heardAgain = frames[1];
    heardAgain.road = Road::SatnogsDb;
    heardAgain.source = "ZL1ABC";
    // The first object did not write frames[1] and must still find it. The DB copy is a new
    // reception of it, and frames[2] is new.
    EXPECT_EQ(addAll(first, {frames[1], heardAgain, frames[2]}),
              (std::vector{AddOutcome::AlreadyKnown, AddOutcome::ReceptionAdded,
                           AddOutcome::FrameAdded}));
    // The second object likewise finds the frame the first one stored.
    EXPECT_EQ(addAll(second, {frames[2]}), std::vector{AddOutcome::AlreadyKnown});
    const auto stats = first.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 3);
    // Three frames plus the one extra reception from the DB copy.
    EXPECT_EQ(stats.value().receptions, 4);
}

// A frame the demodulator mended says so in each of its receptions, first and later.
TEST_F(Storing, ReceptionsKeepTheBitsARepairFlipped) {
    // Same bytes heard twice on the audio road: once with 2 repaired bits, once whole from another
    // source.
    OwnedFrame mended = missionFrames({.frameCount = 1}).front();
    mended.road = Road::Audio;
    mended.source = "/p/satnogs_1_2026-11-03T14-00-00.ogg";
    mended.repairedBits = 2;
    OwnedFrame whole = mended;
    whole.source = "hw:1,0";
    whole.repairedBits = 0;
    {
        // Closed at the end of the scope before a raw read-only connection reads the table.
        archive::Archive store = openOrFail(folder / "archive.sqlite");
        EXPECT_EQ(addAll(store, {mended, whole}),
                  (std::vector{AddOutcome::FrameAdded, AddOutcome::ReceptionAdded}));
    }
    auto connection =
        archive::Connection::open(folder / "archive.sqlite", archive::Connection::Mode::ReadOnly);
    ASSERT_TRUE(connection);
    // Ordering by repaired descending puts the mended reception first; the road is stored as the
    // text "audio".
    auto rows = connection.value().prepare(
        "SELECT road, source, repaired FROM receptions ORDER BY repaired DESC");
    ASSERT_TRUE(rows);
    std::vector<std::tuple<std::string, std::string, std::int64_t>> receptions;
    while (rows.value().step() == archive::Statement::Step::Row)
        receptions.emplace_back(std::string(rows.value().text(0)),
                                std::string(rows.value().text(1)), rows.value().integer(2));
    EXPECT_EQ(receptions, (std::vector<std::tuple<std::string, std::string, std::int64_t>>{
                              {"audio", mended.source, 2}, {"audio", "hw:1,0", 0}}));
}

TEST_F(Storing, KeepsFramesOfNoTelemetryTypeAsTheyCame) {
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    // 44 bytes is under the 45 that telemetryType needs, so the short EPS frame gets no type.
    OwnedFrame shortEps = missionFrames({.frameCount = 1}).front();
    shortEps.ax25.resize(44); // one byte short of a decodable frame
    const std::vector<OwnedFrame> frames{otherFrame(T0, 0x41), otherFrame(T0, 0x42), shortEps,
                                         otherFrame(T0 + 1000, 0x41)};
    const auto outcomes = addAll(store, frames);
    EXPECT_EQ(outcomes,
              (std::vector<AddOutcome>{AddOutcome::FrameAdded, AddOutcome::FrameAdded,
                                       AddOutcome::FrameAdded, AddOutcome::ReceptionAdded}));
    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().otherFrames, 3);
    EXPECT_EQ(stats.value().telemetryFrames,
              (std::array<std::int64_t, decoding::FrameTypeCount>{}));
}

// Rows as takahe7-decode --out writes them for the same frames: each type's file byte for
// byte, from frames added out of order, with frames of no time last in the order stored.
TEST_F(Storing, ExportRowsAreTheDecodersCsvRowsInTimeOrder) {
    // 1,200 frames at 300 per pass.
    std::vector<OwnedFrame> frames = missionFrames({.frameCount = 1200, .framesPerPass = 300});
    // Two untimed copies: frame 7 with empty text and frame 3 with "x".
    OwnedFrame untimedA = frames[7];
    untimedA.utcMs.reset();
    untimedA.rxTimestamp = "";
    OwnedFrame untimedB = frames[3];
    untimedB.utcMs.reset();
    untimedB.rxTimestamp = "x";

    // Per type, the CSV text the decoder writes: frames in generation order, then A, then B. A is
    // stored before B below, matching where untimed frames are expected.
    std::map<decoding::FrameType, std::string> expected;
    const auto appendDecoded = [&expected](const OwnedFrame& frame) {
        // The decoder's buffer holds the KISS command byte at index 0 and the AX.25 bytes after
        // it.
        decoding::FrameBuffer fb{};
        fb[0] = frame.kissCommand;
        std::copy(frame.ax25.begin(), frame.ax25.end(), fb.begin() + 1);
        const auto type = *frame.view().type;
        decoding::TelemetryRecord record;
        record.rxTimestamp = frame.rxTimestamp;
        // Housekeeping rows are decoded first, numbered from the type's first channel, then the
        // type's own rows.
        decoding::decodeRows(decoding::HousekeepingRows, fb, record,
                             decoding::channelRange(type).first);
        decoding::decodeRows(decoding::specificRows(type), fb, record);
        exporting::appendTypeCsvRow(expected[type], type, record);
    };
    for (const OwnedFrame& frame : frames) appendDecoded(frame);
    appendDecoded(untimedA);
    appendDecoded(untimedB);

    std::vector<OwnedFrame> shuffled = frames;
    // A fixed seed keeps the shuffled order the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(11));
    // A goes in at position 100 and B at the end, so A is stored before B.
    shuffled.insert(shuffled.begin() + 100, untimedA);
    shuffled.push_back(untimedB);
    archive::Archive store = openOrFail(folder / "archive.sqlite");
    (void)addAll(store, shuffled);

    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        std::string exported;
        // An open span exports every record of the type; each row is appended the same way the
        // expected text was built.
        const auto done = store.exportRows(type, {}, [&](const archive::ExportRow& row) {
            exporting::appendCsvRow(exported, row.rxTimestamp, row.values, ".");
        });
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_EQ(exported, expected[type]) << decoding::frameTypeName(type);
    }
}

} // namespace
} // namespace takahe::test
