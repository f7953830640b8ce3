// Live recordings: what one recorded frame imports as, the file names, appending, and the file
// as another program sees it while the recording runs.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "export/kiss_recording.h"
#include "support/files.h"
#include "support/recording_sink.h"
#include "system/utc_time.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using takahe::context::Context;
using takahe::exporting::KissRecording;
using takahe::exporting::RecordingSync;
using takahe::test::readWholeFile;
using takahe::test::RecordingSink;
using takahe::test::TemporaryFolder;
using takahe::test::writeWholeFile;
using Bytes = std::vector<std::uint8_t>;

// 45 AX.25 bytes of an OBC frame, free of FEND and FESC.
Bytes obcAx25() {
    // Bytes run upward from 0x20, so the last of the 45 is 0x4C and none can be 0xC0 (FEND) or
    // 0xDB (FESC); the only byte changed afterwards is set to 1, which is neither.
    Bytes ax25(45);
    for (std::size_t k = 0; k < ax25.size(); ++k) ax25[k] = static_cast<std::uint8_t>(0x20 + k);
    ax25[23] = 1;
    return ax25;
}

// Joins the parts in the order given. An empty list gives an empty vector.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// What the file road makes of recorded bytes.
struct Imported {
    // The context sits on the heap, and importBytes hands the whole Imported back through a
    // unique_ptr, so the handler's reference to this context stays pointed at the same object
    // after the return.
    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    // Counts the frames the file reader finds in the bytes, apart from what the handler later does
    // with them.
    std::size_t parts = 0;
};

// Reads the same bytes twice: once only to count the file's frames, once through a FrameHandler
// that fills the context and the sink as an imported file would.
std::unique_ptr<Imported> importBytes(const Bytes& bytes) {
    auto imported = std::make_unique<Imported>();
    takahe::acquisition::forEachKissFilePart(bytes, [&](auto) { ++imported->parts; });
    takahe::acquisition::FrameHandler handler(*imported->context, imported->sink);
    takahe::acquisition::importKissBytes(bytes, handler);
    return imported;
}

struct RecordedCase {
    std::string_view name;
    // In the de-framer's form: command byte first, KISS escapes still in place, no FEND
    // delimiters.
    Bytes frame;        // as the de-framer hands it on, still escaped
    // Compared byte for byte with the start of the context's frame buffer; the sink is expected to
    // report one stored frame of this size minus one.
    Bytes expectedData; // the data frame the file road stores, command byte included
    std::uint64_t receivedMs = 1642760130250; // 2022-01-21 10:15:30.250 UTC
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const RecordedCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedFrame : public testing::TestWithParam<RecordedCase> {};

// One recorded frame has to import as a timestamp frame followed by a data frame, carry the
// reception time, and store the same bytes the live road would decode.
TEST_P(RecordedFrame, ImportsAsTheLiveFrameAtItsReceptionTime) {
    const RecordedCase& c = GetParam();
    // The live road un-escapes what the de-framer hands on; the recording escapes it again.
    const Bytes frame = takahe::acquisition::kissUnescape(c.frame);
    Bytes recorded;
    // The first byte goes in as the command byte and the rest as the payload, matching how the
    // live road splits them.
    takahe::exporting::appendRecordedFrame(
        recorded, frame[0], std::span<const std::uint8_t>(frame).subspan(1), c.receivedMs);

    const auto imported = importBytes(recorded);

    EXPECT_EQ(imported->parts, 2U) << "a timestamp frame and a data frame";
    EXPECT_EQ(imported->context->rxTimestamp,
              takahe::acquisition::numericTimestampText(c.receivedMs));
    // The stored size leaves out the command byte: DataFrame expects 46 bytes and a stored frame
    // of 45.
    ASSERT_EQ(imported->sink.storedFrameBytes, std::vector<std::size_t>{c.expectedData.size() - 1});
    const auto& fb = imported->context->frameBuffer;
    EXPECT_TRUE(std::equal(c.expectedData.begin(), c.expectedData.end(), fb.begin()));
    // 46 is the command byte plus the 45 AX.25 bytes of obcAx25; shorter data frames are stored
    // but are expected to yield no record.
    const bool isDecodable = c.expectedData.size() >= 46;
    EXPECT_EQ(imported->sink.appendedRecords.size(), isDecodable ? 1U : 0U);
}

const Bytes Obc = obcAx25();
// Places FEND, FESC and TFEND side by side inside the frame, so the recording must escape each of
// them and the import must undo each once.
const Bytes ObcWithFendAndFesc = [] {
    Bytes ax25 = obcAx25();
    ax25[30] = 0xC0;
    ax25[31] = 0xDB;
    ax25[32] = 0xDC;
    return ax25;
}();

INSTANTIATE_TEST_SUITE_P(
    Frames, RecordedFrame,
    testing::Values(
        RecordedCase{"DataFrame", concat({{0x00}, Obc}), concat({{0x00}, Obc})},
        RecordedCase{"EscapesUndoneOnce",
                     {0x00, 0x41, 0xDB, 0xDC, 0x42, 0xDB, 0xDD, 0xDC},
                     {0x00, 0x41, 0xC0, 0x42, 0xDB, 0xDC}},
        RecordedCase{"FendAndFescInTheFrame",
                     concat({{0x00},
                             [] {
                                 Bytes escaped;
                                 takahe::acquisition::appendKissFrame(escaped, ObcWithFendAndFesc);
                                 // Takes off the first and last bytes, the delimiters around the
                                 // escaped bytes, which leaves the frame in the form the de-framer
                                 // hands on.
                                 return Bytes(escaped.begin() + 1, escaped.end() - 1);
                             }()}),
                     concat({{0x00}, ObcWithFendAndFesc})},
        // The live road decodes it; as a file frame it would be taken for a timestamp.
        RecordedCase{"CommandByteNineBecomesData", concat({{0x09}, Obc}), concat({{0x00}, Obc})},
        RecordedCase{"CommandByteNineAlone", {0x09}, {0x00}},
        RecordedCase{"OtherCommandByteKept", concat({{0x19}, Obc}), concat({{0x19}, Obc})},
        RecordedCase{"TooShortToDecode", {0x00, 0x41, 0x42}, {0x00, 0x41, 0x42}},
        // An escape the server got wrong reads the same on both roads.
        RecordedCase{"StrayFescKept", {0x00, 0xDB, 0x41}, {0x00, 0xDB, 0x41}},
        RecordedCase{"CountHoldingFendAndFesc", concat({{0x00}, Obc}), concat({{0x00}, Obc}),
                     0x000001C0DBDC0000ULL}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct NameCase {
    std::string_view name;
    system_clock::time_point start;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingName : public testing::TestWithParam<NameCase> {};

// The seconds are truncated, not rounded: the Pass case's 999 ms still names second 07.
TEST_P(RecordingName, IsTheUtcStartToTheSecond) {
    EXPECT_EQ(takahe::exporting::recordingFileName(GetParam().start), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RecordingName,
    testing::Values(NameCase{"Epoch", system_clock::time_point{}, "takahe7-19700101-000000.kss"},
                    NameCase{"Pass", sys_days{2026y / November / 3} + 9h + 5min + 7s + 999ms,
                             "takahe7-20261103-090507.kss"},
                    NameCase{"LastSecondOfTheYear",
                             sys_days{2025y / December / 31} + 23h + 59min + 59s,
                             "takahe7-20251231-235959.kss"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class RecordingFile : public testing::Test {
protected:
    // A whole second, so the file name and timestamps derived from it carry no rounding.
    const system_clock::time_point start = sys_days{2026y / November / 3} + 9h + 5min + 7s;
    const Bytes ax25 = obcAx25();
    TemporaryFolder folder;
};

TEST_F(RecordingFile, AppendsToAnExistingFile) {
    // One complete file frame: FEND, command 0x00, a single data byte, FEND.
    const std::string_view old("\xC0\x00\x41\xC0", 4);
    writeWholeFile(folder / "pass.kss", old);
    KissRecording recording(RecordingSync::WriteOnly);
    // open() on an existing path appends rather than truncating, which the starts_with check below
    // confirms.
    ASSERT_FALSE(recording.open(folder / "pass.kss"));

    ASSERT_FALSE(recording.record(0x00, ax25, start));
    ASSERT_FALSE(recording.record(0x00, ax25, start + 5ms));
    ASSERT_FALSE(recording.close());

    const std::string text = readWholeFile(folder / "pass.kss");
    EXPECT_TRUE(text.starts_with(old)) << "the old bytes stay";
    const auto imported = importBytes(Bytes(text.begin(), text.end()));
    // Three stored frames, the old one plus two recorded; only the two full OBC frames are long
    // enough to become records.
    EXPECT_EQ(imported->sink.storedFrameBytes.size(), 3U);
    EXPECT_EQ(imported->sink.appendedRecords.size(), 2U);
    // The last frame imported sets the context's time, so this is the second recording, 5 ms after
    // start.
    EXPECT_EQ(imported->context->rxTimestamp, "2026-11-03 09:05:07.005 UTC");
    EXPECT_EQ(recording.framesRecorded(), 2U);
}

// Another program (a tail, or the next start after a crash) sees every frame once record()
// has returned, whichever sync is chosen.
class RecordingSyncs : public RecordingFile, public testing::WithParamInterface<RecordingSync> {};

TEST_P(RecordingSyncs, EachFrameIsInTheFileWhenRecordReturns) {
    KissRecording recording(GetParam());
    ASSERT_FALSE(recording.openNew(folder.path(), start));
    Bytes expected;
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(recording.record(0x00, ax25, start + milliseconds(i)));
        takahe::exporting::appendRecordedFrame(
            expected, 0x00, ax25, takahe::system::utcMilliseconds(start + milliseconds(i)));
        // The file is read straight after each record() and must already match the bytes expected
        // so far, so no frame may wait in a buffer for a later sync or close.
        EXPECT_EQ(readWholeFile(recording.path()), std::string(expected.begin(), expected.end()))
            << "after frame " << i;
        ASSERT_FALSE(recording.syncIfDue());
    }
    ASSERT_FALSE(recording.close());
    EXPECT_FALSE(recording.isOpen());
    // record() returns a non-empty error_code, which counts as true, when no file is open.
    EXPECT_TRUE(recording.record(0x00, ax25, start)) << "no file to record into once closed";
}

INSTANTIATE_TEST_SUITE_P(Syncs, RecordingSyncs,
                         testing::Values(RecordingSync::WriteOnly, RecordingSync::WriteAndSync));

TEST_F(RecordingFile, NewFileCreatesItsFolderAndIsNamedByTheStart) {
    KissRecording recording;
    ASSERT_FALSE(recording.openNew(folder / "data" / "recordings", start));
    // The folder chain is created as needed, and the name comes from recordingFileName for the
    // start time.
    EXPECT_EQ(recording.path(), folder / "data" / "recordings" / "takahe7-20261103-090507.kss");
    EXPECT_TRUE(fs::is_regular_file(recording.path()));
    EXPECT_EQ(fs::file_size(recording.path()), 0U);
}

// Two connections in one second must not share a file, and their files sort in their order.
TEST_F(RecordingFile, NameTakenInTheSameSecondGetsANumber) {
    std::vector<fs::path> paths;
    for (int i = 0; i < 3; ++i) {
        KissRecording recording;
        ASSERT_FALSE(recording.openNew(folder.path(), start));
        ASSERT_FALSE(recording.record(0x00, ax25, start));
        paths.push_back(recording.path());
    }
    // Each recording is destroyed at the end of its loop pass, yet the name stays taken because
    // its file exists. A later open in the same second therefore gets _2, then _3.
    EXPECT_EQ(paths, (std::vector<fs::path>{folder / "takahe7-20261103-090507.kss",
                                            folder / "takahe7-20261103-090507_2.kss",
                                            folder / "takahe7-20261103-090507_3.kss"}));
    // The names sort in opening order because '.' (0x2E) is below '_' (0x5F), which puts
    // "090507.kss" before "090507_2.kss".
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST_F(RecordingFile, FolderThatCannotBeMadeIsReportedAndNothingIsOpen) {
    writeWholeFile(folder / "file", "");
    KissRecording recording;
    // "file" is a regular file, so no folder can be made beneath it.
    const std::error_code error = recording.openNew(folder / "file" / "recordings", start);
    EXPECT_TRUE(error);
    EXPECT_FALSE(recording.isOpen());
    // On failure path() still holds the folder that was asked for, not a file inside it.
    EXPECT_EQ(recording.path(), folder / "file" / "recordings");
}

// Sets the umask for one test and restores it.
class ScopedUmask {
public:
    // umask() returns the mask it replaces; the destructor puts that value back so later tests
    // keep the process's own mask.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

struct ModeCase {
    std::string_view name;
    mode_t umask;
    mode_t expectedMode;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingMode : public RecordingFile, public testing::WithParamInterface<ModeCase> {};

TEST_P(RecordingMode, FollowsTheUmask) {
    const ScopedUmask mask(GetParam().umask);
    KissRecording recording;
    ASSERT_FALSE(recording.openNew(folder.path(), start));
    ASSERT_FALSE(recording.record(0x00, ax25, start));
    ASSERT_FALSE(recording.close());

    struct stat status {};
    ASSERT_EQ(::stat(recording.path().c_str(), &status), 0);
    // Keeps the permission bits together with setuid, setgid and sticky. Each expected mode is
    // 0666 less the mask's bits, for example 0666 & ~077 = 0600.
    EXPECT_EQ(status.st_mode & 07777, GetParam().expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Masks, RecordingMode,
                         testing::Values(ModeCase{"Usual022", 022, 0644},
                                         ModeCase{"Private077", 077, 0600},
                                         ModeCase{"Group002", 002, 0664}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(RecordingFile, RefusalNamesThePathAndTheReason) {
    writeWholeFile(folder / "old.kss", "");
    fs::create_directory(folder / "folder.kss");

    // An empty text means no refusal; a path that already exists is accepted as well, because
    // recording appends to it.
    EXPECT_EQ(takahe::exporting::recordingRefusal(folder / "new.kss"), "");
    EXPECT_EQ(takahe::exporting::recordingRefusal(folder / "old.kss"), "");
    EXPECT_EQ(takahe::exporting::recordingRefusal(folder / "missing" / "new.kss"),
              (folder / "missing" / "new.kss").string() + ": No such file or directory");
    EXPECT_EQ(takahe::exporting::recordingRefusal(folder / "folder.kss"),
              (folder / "folder.kss").string() + ": Is a directory");
    // The refusal check only looks. It must neither write into an existing folder nor create the
    // file it was asked about.
    EXPECT_TRUE(fs::is_empty(folder / "folder.kss")) << "a check creates nothing";
    EXPECT_FALSE(fs::exists(folder / "new.kss")) << "a check creates nothing";
}

} // namespace
