// takahe7-archive on real archive files: a generated multi-day recording added once and read
// back as takahe7-decode writes it, the same recording added twice, by two processes at once and
// by one killed on the way, and files that are no archive.
#include "archive_runs.h"
#include "decoding/channel_table.h"
#include "decoding/frame_type_table.h"
#include "support/audio_files.h"
#include "support/channel_simulator.h"
#include "support/crashed_archive.h"
#include "support/kiss_frames.h"
#include "system/utc_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;

// The four CSV files that takahe7-decode writes and that export must reproduce; every comparison
// loops over all of them.
constexpr std::array<std::string_view, 4> CsvNames{"obc.csv", "adb.csv", "comms.csv", "eps.csv"};
// A recorded pass used beside the generated mission as a real recording, and as the add argument
// in NotAnArchive.
const fs::path SamplePass = fs::path(TAKAHE_SAMPLES_DIR) / "pass-2026-11-03.kss";
// Holds the SatNOGS exports and, under expected, the messages and CSVs the SatNOGS test compares
// against.
const fs::path SatnogsDir = fs::path(TAKAHE_DECODE_DATA_DIR) / "satnogs";

// Ten passes over two days, written once for every test of the program.
constexpr MissionSettings Mission{.frameCount = 3000, .seed = 11};

// Function-local statics write the recording on the first call only, so tests that never ask for
// it cost nothing. folder is declared first, so it exists when the path is built and is destroyed
// after it.
const fs::path& missionRecording() {
    static const TemporaryFolder folder;
    static const fs::path path = [] {
        const fs::path written = folder / "mission.kss";
        writeMissionRecording(written, Mission);
        return written;
    }();
    return path;
}

// A text that does not parse records a non-fatal failure that names it and yields 0, so the test
// goes on to report whatever else differs.
std::int64_t msOf(std::string_view utcText) {
    const std::optional<system::UtcTime> time = system::parseUtcTime(utcText);
    EXPECT_TRUE(time) << utcText;
    return time ? system::millisecondsOf(*time) : 0;
}

// The RxTimestamp of a row of takahe7-decode, "yyyy-MM-dd HH:mm:ss.fff UTC", in milliseconds.
std::int64_t rowMs(const std::string& row) {
    const auto time = system::parseRxTimestamp(csvFields(row).front());
    EXPECT_TRUE(time) << row;
    return time ? system::millisecondsOf(*time) : 0;
}

// The series line takahe7-archive should print for a CSV row: its time and one column's value.
std::string seriesLine(const std::string& row, int channel) {
    // The row's first field is the time, so the channel that opens its frame type's range is field
    // 1, and channel c is field c - range.first + 1. The time is rewritten in the ISO shape the
    // series output uses.
    const decoding::ChannelRange range = decoding::channelRange(decoding::owningFrameType(channel));
    const std::vector<std::string> fields = csvFields(row);
    const std::string iso = system::utcText(system::utcTimeOf(rowMs(row)), system::UtcShape::Iso);
    return iso + ";" + fields[static_cast<std::size_t>(channel - range.first + 1)];
}

// Splits at newlines; a final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Finds which of the four CSVs holds a channel, through the frame type that owns it.
std::string csvNameOf(int channel) {
    return std::string(decoding::frameTypeRow(decoding::owningFrameType(channel)).csvFileName);
}

// A recording added to a fresh archive, and takahe7-decode --out on the same recording.
struct AddedRecording {
    // Members are built in declaration order: scratch first, then decoded, which needs scratch's
    // folder, then added, which runs the add into scratch's archive.
    ArchiveScratch scratch;
    fs::path decoded = scratch.folder() / "decoded";
    ProgramRun added;

    explicit AddedRecording(const fs::path& recording)
        : added(scratch.run({"add", recording.string()})) {
        // The decode runs after the add and writes into decoded. Its failure is only an
        // expectation, so the caller still checks the add's own result.
        const ProgramRun decodedRun =
            scratch.decode({"--out", decoded.string(), recording.string()});
        EXPECT_EQ(decodedRun.exitCode, 0) << decodedRun.err;
    }

    // Reads and splits the file anew on every call.
    [[nodiscard]] std::vector<std::string> decodedRows(std::string_view csvName) const {
        return csvRows(readWholeFile(decoded / csvName));
    }
};

TEST(ArchiveAdd, StoresEveryFrameOnceAndTheSameRecordingAgainAddsNone) {
    const AddedRecording mission(missionRecording());
    ASSERT_EQ(mission.added.exitCode, 0) << mission.added.err;
    EXPECT_EQ(reportValue(mission.added.out, "Frames added"), "3000") << mission.added.out;
    EXPECT_EQ(reportValue(mission.added.out, "Receptions already archived, skipped"), "0");

    // The same file goes into the same archive again: every reception is recognised, so nothing is
    // added and all 3000 are counted as skipped.
    const ProgramRun again = mission.scratch.run({"add", missionRecording().string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(reportValue(again.out, "Frames added"), "0") << again.out;
    EXPECT_EQ(reportValue(again.out, "Receptions added to archived frames"), "0");
    EXPECT_EQ(reportValue(again.out, "Receptions already archived, skipped"), "3000");

    // stats must count each frame and reception once, and give per-type counts equal to the rows
    // takahe7-decode wrote for each type.
    const ProgramRun stats = mission.scratch.run({"stats"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(reportValue(stats.out, "Frames"), "3000") << stats.out;
    EXPECT_EQ(reportValue(stats.out, "Receptions"), "3000");
    std::size_t rows = 0;
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder) {
        const std::string csvName(decoding::frameTypeRow(type).csvFileName);
        // Per-type lines carry two leading spaces, which the key must include.
        EXPECT_EQ(reportValue(stats.out, "  " + std::string(decoding::frameTypeName(type))),
                  std::to_string(mission.decodedRows(csvName).size()));
        rows += mission.decodedRows(csvName).size();
    }
    EXPECT_EQ(rows, 3000U) << "every generated frame is a telemetry frame";
    // The generator's reception times, in the order it makes them. The first and last, in ISO
    // shape, are what stats must report as the span.
    std::vector<std::uint64_t> times;
    forEachMissionFrame(Mission,
                        [&times](const MissionFrame& frame) { times.push_back(frame.receivedMs); });
    const std::string first = system::utcText(
        system::utcTimeOf(static_cast<std::int64_t>(times.front())), system::UtcShape::Iso);
    const std::string last = system::utcText(
        system::utcTimeOf(static_cast<std::int64_t>(times.back())), system::UtcShape::Iso);
    EXPECT_EQ(reportValue(stats.out, "First reception"), first);
    EXPECT_EQ(reportValue(stats.out, "Last reception"), last);
    // The per-source line is keyed by its kind and path, and gives the count and span of that
    // source.
    EXPECT_EQ(reportValue(stats.out, "  KISS file: " + missionRecording().string()),
              "3000 receptions, " + first + " to " + last);
}

struct ExportCase {
    std::string_view name;
    // A function that returns the path rather than the path itself, so the mission is written only
    // when a case that needs it runs. The SamplePass lambda captures nothing, so it converts to
    // this pointer.
    const fs::path& (*recording)();
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveExport : public testing::TestWithParam<ExportCase> {};

// Each frame once, in time order, with the RxTimestamp it was received with: for a recording of
// increasing times exactly the files takahe7-decode writes.
TEST_P(ArchiveExport, EqualsTakahe7DecodeOutByteForByte) {
    const AddedRecording added(GetParam().recording());
    ASSERT_EQ(added.added.exitCode, 0) << added.added.err;
    const fs::path exported = added.scratch.folder() / "exported";

    const ProgramRun run = added.scratch.run({"export", "--out", exported.string()});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string_view name : CsvNames) {
        const std::string expected = readWholeFile(added.decoded / name);
        // Guards against a vacuous pass in which both files hold no rows.
        EXPECT_GT(csvRows(expected).size(), 0U) << name;
        // EXPECT_TRUE on the comparison prints only the file name on failure, where EXPECT_EQ
        // would print both whole files.
        EXPECT_TRUE(readWholeFile(exported / name) == expected) << name << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ArchiveExport,
                         testing::Values(ExportCase{"SamplePass",
                                                    []() -> const fs::path& { return SamplePass; }},
                                         ExportCase{"MultiDayMission", &missionRecording}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct SpanCase {
    std::string_view name;
    std::vector<std::string> arguments;
    // nullopt leaves that side open. arguments is what the program is given; from and to are the
    // span expected of it.
    std::optional<std::string_view> from; // the span's ends as UTC text, both included
    std::optional<std::string_view> to;
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveSpan : public testing::TestWithParam<SpanCase> {};

// export and series keep to the span: the rows of takahe7-decode whose time lies in it.
TEST_P(ArchiveSpan, ExportAndSeriesHoldTheRowsOfTheSpan) {
    const SpanCase& c = GetParam();
    const AddedRecording mission(missionRecording());
    ASSERT_EQ(mission.added.exitCode, 0) << mission.added.err;
    // An open end becomes the most extreme int64 value, so inSpan lets every row through on that
    // side.
    const std::int64_t fromMs = c.from ? msOf(*c.from) : std::numeric_limits<std::int64_t>::min();
    const std::int64_t toMs = c.to ? msOf(*c.to) : std::numeric_limits<std::int64_t>::max();
    const auto inSpan = [&](const std::string& row) {
        return rowMs(row) >= fromMs && rowMs(row) <= toMs;
    };
    const fs::path exported = mission.scratch.folder() / "span";
    std::vector<std::string> exportArguments{"export", "--out", exported.string()};
    // The span arguments follow export's own, in the same order used for series below.
    exportArguments.insert(exportArguments.end(), c.arguments.begin(), c.arguments.end());

    const ProgramRun run = mission.scratch.run(exportArguments);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::size_t rowsInSpan = 0;
    for (const std::string_view name : CsvNames) {
        std::vector<std::string> expected = mission.decodedRows(name);
        std::erase_if(expected, [&](const std::string& row) { return !inSpan(row); });
        rowsInSpan += expected.size();
        EXPECT_EQ(csvRows(readWholeFile(exported / name)), expected) << name;
    }
    // The span must take some rows and leave out some, or a program that ignored it, or took
    // nothing, would pass.
    EXPECT_GT(rowsInSpan, 0U);
    EXPECT_LT(rowsInSpan, 3000U);

    // csvNameOf finds which CSV holds channel 53, so series is checked against the rows of that
    // file that lie in the span.
    constexpr int Channel = 53;
    std::vector<std::string> seriesArguments{"series", std::to_string(Channel)};
    seriesArguments.insert(seriesArguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun series = mission.scratch.run(seriesArguments);
    ASSERT_EQ(series.exitCode, 0) << series.err;
    std::vector<std::string> expected;
    for (const std::string& row : mission.decodedRows(csvNameOf(Channel)))
        if (inSpan(row)) expected.push_back(seriesLine(row, Channel));
    EXPECT_EQ(textLines(series.out), expected);
}

// OneDay gives a bare date at both ends. FromATime gives a time without a fraction, which counts
// as .000. ToAnIsoTime uses the --to=VALUE form with ISO text, its T and Z included.
INSTANTIATE_TEST_SUITE_P(
    Spans, ArchiveSpan,
    testing::Values(
        // A date given to --to reaches to the end of that day.
        SpanCase{"OneDay",
                 {"--from", "2026-11-04", "--to", "2026-11-04"},
                 "2026-11-04 00:00:00.000",
                 "2026-11-04 23:59:59.999"},
        SpanCase{"FromATime", {"--from", "2026-11-04 12:00:00"}, "2026-11-04 12:00:00.000", {}},
        SpanCase{"ToAnIsoTime", {"--to=2026-11-04T06:30:00.500Z"}, {}, "2026-11-04 06:30:00.500"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The mission added once for the series tests, which only read it.
const AddedRecording& addedMission() {
    // Added once, on the first call, and shared by ArchiveSeries and ArchiveBuckets, whose series
    // runs only read the archive.
    static const AddedRecording mission(missionRecording());
    return mission;
}

class ArchiveSeries : public testing::TestWithParam<int> {};

// One line per record, as the CSV writes the channel's value: signed, scaled and empty fields.
TEST_P(ArchiveSeries, EqualsTheCsvColumnOfTheChannel) {
    const int channel = GetParam();
    // Checked in every test, since the add was done by whichever test called addedMission first.
    ASSERT_EQ(addedMission().added.exitCode, 0) << addedMission().added.err;

    const ProgramRun run = addedMission().scratch.run({"series", std::to_string(channel)});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& row : addedMission().decodedRows(csvNameOf(channel)))
        expected.push_back(seriesLine(row, channel));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(textLines(run.out), expected);
}

// OBC MCU Temp (tenths, signed), Board Temp (no field), ADB Voltage (thousandths), COMMS
// Current (signed), the EPS battery voltage and the last channel.
INSTANTIATE_TEST_SUITE_P(Channels, ArchiveSeries, testing::Values(6, 10, 20, 31, 53, 93),
                         [](const auto& paramInfo) {
                             return "Channel" + std::to_string(paramInfo.param);
                         });

// One line of series --points output: the bucket's start time, then the minimum, maximum, mean and
// number of its records.
struct BucketLine {
    std::int64_t startMs;
    double minimum;
    double maximum;
    double mean;
    std::int64_t count;
};

// Splits at ';' and needs exactly five fields, so a plain series line of time and value is refused
// and fails the ASSERT that follows.
std::optional<BucketLine> parseBucketLine(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ';');) fields.push_back(field);
    if (fields.size() != 5) return std::nullopt;
    return BucketLine{msOf(fields[0]), std::stod(fields[1]), std::stod(fields[2]),
                      std::stod(fields[3]), std::stoll(fields[4])};
}

class ArchiveBuckets : public testing::TestWithParam<std::size_t> {};

// At most N buckets in time order that together hold every record, each the minimum, maximum
// and mean of its own records.
TEST_P(ArchiveBuckets, CoverEveryRecordOfTheChannel) {
    constexpr int Channel = 6;
    const std::size_t points = GetParam();
    ASSERT_EQ(addedMission().added.exitCode, 0) << addedMission().added.err;

    const ProgramRun run = addedMission().scratch.run(
        {"series", std::to_string(Channel), "--points", std::to_string(points)});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<BucketLine> buckets;
    for (const std::string& line : textLines(run.out)) {
        const std::optional<BucketLine> bucket = parseBucketLine(line);
        ASSERT_TRUE(bucket) << line;
        buckets.push_back(*bucket);
    }
    ASSERT_FALSE(buckets.empty());
    // The points argument caps the number of buckets; fewer are allowed.
    EXPECT_LE(buckets.size(), points);
    const std::vector<std::string> rows = addedMission().decodedRows(csvNameOf(Channel));
    std::int64_t counted = 0;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const BucketLine& bucket = buckets[i];
        if (i > 0) {
            // Starts must strictly increase, which is what lets each bucket's records be the rows
            // from its own start up to the next start.
            EXPECT_GT(bucket.startMs, buckets[i - 1].startMs);
        }
        // The records that fall into the bucket: its start up to the next one's, the last
        // bucket holding the rest.
        const std::int64_t endMs = i + 1 < buckets.size()
                                       ? buckets[i + 1].startMs
                                       : std::numeric_limits<std::int64_t>::max();
        // Starting from the infinities lets the first value set both bounds; the sum and count
        // give the mean.
        double minimum = INFINITY;
        double maximum = -INFINITY;
        double sum = 0;
        std::int64_t count = 0;
        for (const std::string& row : rows) {
            if (rowMs(row) < bucket.startMs || rowMs(row) >= endMs) continue;
            const double value = std::stod(csvFields(row)[Channel + 1]);
            minimum = std::min(minimum, value);
            maximum = std::max(maximum, value);
            sum += value;
            ++count;
        }
        EXPECT_EQ(bucket.count, count) << "bucket " << i;
        EXPECT_EQ(bucket.minimum, minimum) << "bucket " << i;
        EXPECT_EQ(bucket.maximum, maximum) << "bucket " << i;
        // The mean is compared within a tolerance, since the program may add the values in a
        // different order.
        EXPECT_NEAR(bucket.mean, sum / static_cast<double>(count), 1e-9) << "bucket " << i;
        counted += bucket.count;
    }
    // The first start is no later than the first row, and the last bucket is open-ended. Together
    // with the equal total below, this shows every row fell into exactly one bucket.
    EXPECT_LE(buckets.front().startMs, rowMs(rows.front()));
    EXPECT_EQ(counted, static_cast<std::int64_t>(rows.size()));
}

// 1 forces a single bucket over all records. 100000 is more than the mission's 3000 frames, so the
// cap cannot be reached, yet the buckets must still cover every record.
INSTANTIATE_TEST_SUITE_P(Points, ArchiveBuckets, testing::Values(1U, 7U, 50U, 100000U),
                         [](const auto& paramInfo) {
                             return "AtMost" + std::to_string(paramInfo.param);
                         });

// Exports are added as takahe7-decode --satnogs reads them: each skipped line named on standard
// error and counted, the frames of the others read back as that command writes them; a file
// that cannot be read is named, the others are added, and the exit status says so.
TEST(ArchiveAdd, TakesExportsAsTakahe7DecodeReadsThemAndNamesWhatItSkips) {
    const ArchiveScratch scratch;
    const fs::path missing = scratch.folder() / "gone.csv";

    // The missing file sits between the two exports, so reading must carry on past it.
    const ProgramRun run = scratch.run({"add", "--satnogs", (SatnogsDir / "frames-b.csv").string(),
                                        missing.string(), (SatnogsDir / "frames-a.csv").string()});

    // Status 1 because one of the three files could not be read, even though the other two were
    // added.
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> expected;
    // Each line of skipped.txt, joined to SatnogsDir and prefixed with the program name, is one
    // expected message on standard error.
    std::istringstream skipped(readWholeFile(SatnogsDir / "expected" / "skipped.txt"));
    for (std::string line; std::getline(skipped, line);)
        expected.push_back("takahe7-archive: " + (SatnogsDir / line).string());
    std::vector<std::string> messages = textLines(run.err);
    // The missing file's message must appear exactly once. Removing it leaves the skipped-line
    // messages, which must match in order.
    EXPECT_EQ(std::erase(messages,
                         "takahe7-archive: " + missing.string() + ": No such file or directory"),
              1U)
        << run.err;
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(reportValue(run.out, "Files read"), "2 of 3") << run.out;
    EXPECT_EQ(reportValue(run.out, "Export lines skipped"), "7");

    const fs::path exported = scratch.folder() / "exported";
    // Exporting the archive must give the expected CSVs, built from the frames of the lines that
    // were kept.
    const ProgramRun exportRun = scratch.run({"export", "--out", exported.string()});
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
    for (const std::string_view name : CsvNames)
        EXPECT_EQ(readWholeFile(exported / name), readWholeFile(SatnogsDir / "expected" / name))
            << name;
}

// A SatNOGS recording is demodulated, dated by its name and kept on the road "audio".
TEST(ArchiveAdd, DemodulatesAudioAndKeepsItsRoad) {
    const ArchiveScratch scratch;
    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < 3; ++i) {
        // Each COMMS part from telemetryPart loses its first byte, and the rest is what gets
        // modulated.
        const Bytes part = telemetryPart(decoding::FrameType::Comms, static_cast<std::uint8_t>(i));
        sent.emplace_back(part.begin() + 1, part.end());
    }
    SimulatedChannel channel;
    // A high Eb/N0, so all three frames come through the channel and the count of 3 is exact.
    channel.ebN0Db = 30.0;
    // The SatNOGS file name carries the pass start by which the add dates the audio, as the Dated
    // by line checks.
    const fs::path audio = scratch.folder() / "satnogs_7654321_2026-11-03T14-02-17.flac";
    writeAudioFile(audio, simulatePass(sent, channel).audio, 48000, AudioContainer::Flac24);

    const ProgramRun run = scratch.run({"add", audio.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(reportValue(run.out, "Frames added"), "3") << run.out;
    EXPECT_EQ(reportValue(run.out, "  Dated by"),
              "the SatNOGS file name, start 2026-11-03 14:02:17.000 UTC");
    const ProgramRun stats = scratch.run({"stats"});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(reportValue(stats.out, "  COMMS"), "3") << stats.out;
    // The source line starts with the road, the path, the count and the start from the file name;
    // only that prefix is matched.
    EXPECT_NE(stats.out.find("  audio: " + audio.string() + ": 3 receptions, 2026-11-03T14:02:17"),
              std::string::npos)
        << stats.out;
}

// Adds the sizes of the archive and its SQLite write-ahead log. A file that does not exist yet
// adds nothing, so the total grows whichever file takes the pages.
std::uintmax_t archiveBytes(const fs::path& archive) {
    std::uintmax_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(archive.string() + suffix, ignored);
        if (!ignored) bytes += size;
    }
    return bytes;
}

// What was committed before a kill -9 is whole: the archive checks, and adding the recording
// again brings it to the full count without a second copy of any frame.
TEST(ArchiveAdd, KilledOnTheWayLeavesAnArchiveThatChecksAndAddingAgainCompletes) {
    const ArchiveScratch scratch;
    const fs::path recording = scratch.folder() / "long.kss";
    // A long recording, so the archive can pass GrownBytes while the add is still running. If the
    // add ends first, the signal check below fails with its message.
    writeMissionRecording(recording, {.frameCount = 60'000, .seed = 5});
    constexpr std::uintmax_t GrownBytes = 3 * 1024 * 1024;

    ChildProcess adding(scratch.words({"add", recording.string()}), scratch.folder() / "1.out",
                        scratch.folder() / "1.err");
    ASSERT_TRUE(adding.isStarted());
    // Polls until the archive and its log together reach GrownBytes, or the child has ended,
    // giving up after HangGuard.
    ASSERT_TRUE(waitUntil(
        [&] { return archiveBytes(scratch.archive()) >= GrownBytes || adding.hasEnded(); },
        HangGuard));
    adding.sendSignal(SIGKILL);
    ASSERT_EQ(adding.waitForEnd().signalNumber, SIGKILL)
        << "the add ended before the archive grew to " << GrownBytes << " bytes";

    // check --full on the killed archive must pass, showing that what was committed is whole.
    const ProgramRun check = scratch.run({"check", "--full"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const ProgramRun again = scratch.run({"add", recording.string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Fewer than 60000 frames added shows that some were kept from the killed run. stats then
    // shows exactly 60000, so none was stored twice.
    EXPECT_LT(std::stoull(reportValue(again.out, "Frames added")), 60'000U) << again.out;
    const ProgramRun stats = scratch.run({"stats"});
    EXPECT_EQ(reportValue(stats.out, "Frames"), "60000") << stats.out;
    EXPECT_EQ(reportValue(stats.out, "Receptions"), "60000");
    EXPECT_EQ(scratch.run({"check"}).exitCode, 0);
}

// Two adds into one new archive at the same time: both finish, and every frame of both is there.
TEST(ArchiveAdd, TwoAtOnceIntoANewArchiveLoseNothing) {
    const ArchiveScratch scratch;
    const fs::path first = scratch.folder() / "first.kss";
    const fs::path second = scratch.folder() / "second.kss";
    // Different seeds make recordings whose frames differ, so the total must be the sum, 24000.
    writeMissionRecording(first, {.frameCount = 12'000, .seed = 21});
    writeMissionRecording(second, {.frameCount = 12'000, .seed = 22});

    // Both processes start before either is waited for, so their adds overlap on the new archive.
    ChildProcess one(scratch.words({"add", first.string()}), scratch.folder() / "1.out",
                     scratch.folder() / "1.err");
    ChildProcess other(scratch.words({"add", second.string()}), scratch.folder() / "2.out",
                       scratch.folder() / "2.err");
    EXPECT_EQ(one.waitForExitCode(), 0) << one.err();
    EXPECT_EQ(other.waitForExitCode(), 0) << other.err();

    EXPECT_EQ(reportValue(one.out(), "Frames added"), "12000") << one.out();
    EXPECT_EQ(reportValue(other.out(), "Frames added"), "12000") << other.out();
    const ProgramRun stats = scratch.run({"stats"});
    EXPECT_EQ(reportValue(stats.out, "Frames"), "24000") << stats.out;
    EXPECT_EQ(reportValue(stats.out, "Receptions"), "24000");
    EXPECT_EQ(scratch.run({"check"}).exitCode, 0);
}

struct RefusalCase {
    std::string_view name;
    std::vector<std::string> arguments;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class NotAnArchive : public testing::TestWithParam<RefusalCase> {};

// Whatever the command, a file that is no archive is named with the reason and left as it was.
TEST_P(NotAnArchive, IsRefusedNamedAndLeftAsItWas) {
    const ArchiveScratch scratch("SATNOGS_DB_URL=http://127.0.0.1:9/api/\n"
                                 "SATNOGS_DB_TOKEN=0123456789abcdef\n"
                                 "SIDS_NORAD_ID=99999\n");
    // Plain text at the archive's path, so the file is not an SQLite database.
    const std::string notes = "# station notes\nTAKAHE-7 pass at 14:02, good signal\n";
    writeWholeFile(scratch.archive(), notes);
    std::vector<std::string> arguments = GetParam().arguments;
    // export gets --out and add gets a recording, so each command is complete and the refusal
    // comes from the archive itself.
    if (arguments.front() == "export")
        arguments.insert(arguments.end(), {"--out", (scratch.folder() / "out").string()});
    if (arguments.front() == "add") arguments.push_back(SamplePass.string());

    const ProgramRun run = scratch.run(arguments);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "takahe7-archive: " + scratch.archive().string() +
                           ": not opened as an archive: it is not an SQLite database; the file "
                           "is left as it is\n");
    EXPECT_EQ(readWholeFile(scratch.archive()), notes);
    // The folder gains nothing: no log files beside the archive and no out folder from export.
    EXPECT_EQ(folderEntries(scratch.folder()),
              (std::vector<std::string>{"archive.sqlite", "conf.ini", "runs"}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NotAnArchive,
    testing::Values(RefusalCase{"Add", {"add"}}, RefusalCase{"Stats", {"stats"}},
                    RefusalCase{"Export", {"export"}}, RefusalCase{"Series", {"series", "53"}},
                    RefusalCase{"Check", {"check"}}, RefusalCase{"Fetch", {"fetch"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test

namespace takahe::test {
namespace {

// One program run on an archive left by a kill inside a checkpoint, and the frame count that stats
// must show afterwards.
struct CrashedArchiveCase {
    std::string_view name;
    bool isDecode; // takahe7-decode --archive=FILE rather than takahe7-archive
    std::vector<std::string> arguments;
    // 3000 frames already committed, or 6000 where the run also adds the 3000-frame mission.
    std::string_view framesAfter;
};

void PrintTo(const CrashedArchiveCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveKilledInCheckpoint : public testing::TestWithParam<CrashedArchiveCase> {};

// A power cut inside a checkpoint leaves the file shorter than its header says, with a log that
// makes it whole: every program opens it with every committed frame, and it checks whole after.
TEST_P(ArchiveKilledInCheckpoint, OpensInEveryProgramWithEveryCommittedFrame) {
    const ArchiveScratch scratch;
    // problem is empty when the helper produced the crashed archive; otherwise it says why, and
    // the test stops.
    const CrashedArchive crashed =
        archiveKilledInCheckpoint(TAKAHE_CHECKPOINT_CRASH_EXE, scratch.archive(), 3000);
    ASSERT_EQ(crashed.problem, "");
    std::vector<std::string> arguments = GetParam().arguments;
    // takahe7-decode is given the archive by an --archive argument placed first.
    if (GetParam().isDecode)
        arguments.insert(arguments.begin(), "--archive=" + scratch.archive().string());
    // The word MISSION stands for the generated recording, which is written only when a case needs
    // it.
    if (arguments.back() == "MISSION") arguments.back() = missionRecording().string();

    const ProgramRun run = GetParam().isDecode ? scratch.decode(arguments) : scratch.run(arguments);

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const ProgramRun stats = scratch.run({"stats"});
    EXPECT_EQ(reportValue(stats.out, "Frames"), GetParam().framesAfter) << stats.out << stats.err;
    const ProgramRun check = scratch.run({"check", "--full"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ArchiveKilledInCheckpoint,
    testing::Values(CrashedArchiveCase{"Check", false, {"check"}, "3000"},
                    CrashedArchiveCase{"Stats", false, {"stats"}, "3000"},
                    CrashedArchiveCase{"Add", false, {"add", "MISSION"}, "6000"},
                    CrashedArchiveCase{"DecodeArchive", true, {"MISSION"}, "6000"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
