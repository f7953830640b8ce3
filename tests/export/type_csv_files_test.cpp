// The per-type CSV files on their own, as a live decoder will use them.
#include "export/type_csv_files.h"
#include "support/files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using exporting::appendRefusal;
using exporting::TypeCsvFiles;

// Only values 0 and 8 are nonzero; they fill the Status and Bus Voltage columns in
// "t1;1;0;0;0;0;0;0;0;3.3;0;0;". Value 11 lies past the eleven OBC channels, so it must not appear
// in the row.
decoding::TelemetryRecord obcRecord(std::string_view timestamp, double status) {
    decoding::TelemetryRecord record;
    record.rxTimestamp = timestamp;
    record.values[0] = status;
    record.values[8] = 3.3;
    record.values[11] = 99; // an ADB channel: not in an OBC row
    return record;
}

// The exact first line an OBC file must have: "time", then eleven captions, each followed by ";",
// ended by CRLF.
constexpr std::string_view ObcHeader =
    "time;Status;Boot Counter;Reset Cause;Uptime;Total Uptime;TLM Version;MCU Temp;"
    "Sensor Status;Bus Voltage;Bus Current;Board Temp;\r\n";

// Each pass opens for appending, adds one row, flushes and commits. The second pass writes below
// the first, so obc.csv holds one header and two rows. eps.csv also receives its header even
// though no EPS row was appended.
TEST(TypeCsvFiles, AppendingAddsRowsAndWritesTheHeaderOnce) {
    const TemporaryFolder scratch;
    for (const double status : {1.0, 2.0}) {
        TypeCsvFiles files;
        ASSERT_TRUE(files.openAppending(scratch.path())) << files.error();
        ASSERT_TRUE(files.appendRecord(decoding::FrameType::Obc, obcRecord("t1", status)));
        ASSERT_TRUE(files.flush()) << files.error();
        ASSERT_TRUE(files.commit()) << files.error();
    }
    EXPECT_EQ(readWholeFile(scratch.path() / "obc.csv"), std::string(ObcHeader) +
                                                             "t1;1;0;0;0;0;0;0;0;3.3;0;0;\r\n" +
                                                             "t1;2;0;0;0;0;0;0;0;3.3;0;0;\r\n");
    EXPECT_EQ(readWholeFile(scratch.path() / "eps.csv").find("time;Status;"), 0U);
}

// Leaving the scope without commit must keep the old obc.csv byte for byte and remove every
// temporary. No other type's file may appear either, so the folder lists only obc.csv.
TEST(TypeCsvFiles, ReplacingLeavesTheOldFileUntilCommitted) {
    const TemporaryFolder scratch;
    std::ofstream(scratch.path() / "obc.csv") << "old";
    {
        TypeCsvFiles files;
        ASSERT_TRUE(files.openReplacing(scratch.path())) << files.error();
        ASSERT_TRUE(files.appendRecord(decoding::FrameType::Obc, obcRecord("t", 1)));
        // Not committed: a failed run.
    }
    EXPECT_EQ(readWholeFile(scratch.path() / "obc.csv"), "old");
    EXPECT_EQ(folderEntries(scratch.path()), std::vector<std::string>{"obc.csv"})
        << "temporary files left behind";
}

// The disk fills on the last file: none of the four may take its place, or the folder would
// mix this run's files with an earlier run's.
TEST(TypeCsvFiles, ReplacingKeepsEveryOldFileWhenOneCannotBeWritten) {
    const TemporaryFolder scratch;
    const std::vector<std::string> names{"adb.csv", "comms.csv", "eps.csv", "obc.csv"};
    for (const std::string& name : names) writeWholeFile(scratch.path() / name, "old");
    {
        TypeCsvFiles files;
        ASSERT_TRUE(files.openReplacing(scratch.path())) << files.error();
        ASSERT_TRUE(files.appendRecord(decoding::FrameType::Obc, obcRecord("t", 1)));
        decoding::TelemetryRecord eps;
        eps.rxTimestamp = "t";
        for (int row = 0; row < 20; ++row)
            ASSERT_TRUE(files.appendRecord(decoding::FrameType::Eps, eps));

        // With this limit in place, commit must fail, and its error must begin with eps.csv's path
        // and ": ". Afterwards all four files must still read "old", and no temporary may remain.
        const FileSizeLimit limit(2048); // the EPS header and rows need more
        EXPECT_FALSE(files.commit());
        EXPECT_EQ(files.error().find((scratch.path() / "eps.csv").string() + ": "), 0U)
            << files.error();
    }
    EXPECT_EQ(folderEntries(scratch.path()), names) << "temporary files left behind";
    for (const std::string& name : names)
        EXPECT_EQ(readWholeFile(scratch.path() / name), "old") << name;
}

struct AppendCase {
    std::string_view name;
    // Holds the bytes written to obc.csv before the check; an empty string creates an empty file,
    // which differs from having no file.
    std::optional<std::string> existingObcFile; // nullopt: no file
    bool isAccepted;
};

class TypeCsvAppend : public testing::TestWithParam<AppendCase> {};

// Rows of one layout must never land under the header of another, nor under a damaged one.
TEST_P(TypeCsvAppend, AcceptsOnlyTheSameHeaderLine) {
    const AppendCase& appendCase = GetParam();
    const TemporaryFolder scratch;
    const std::filesystem::path path = scratch.path() / "obc.csv";
    if (appendCase.existingObcFile)
        std::ofstream(path, std::ios::binary) << *appendCase.existingObcFile;

    // appendRefusal is empty for no file, an empty file, or a file whose first line is exactly
    // ObcHeader, with or without rows after it. Otherwise it returns a message starting with the
    // path and ": ".
    const std::string refusal = appendRefusal(path, decoding::FrameType::Obc);
    EXPECT_EQ(refusal.empty(), appendCase.isAccepted) << refusal;
    if (!appendCase.isAccepted) {
        EXPECT_EQ(refusal.find(path.string() + ": "), 0U) << refusal;
    }

    TypeCsvFiles files;
    // openAppending must agree with appendRefusal. When it refuses, it must report the same text,
    // leave obc.csv untouched, and create no other type's file, which the missing adb.csv shows.
    EXPECT_EQ(files.openAppending(scratch.path()), appendCase.isAccepted) << files.error();
    if (appendCase.isAccepted) {
        ASSERT_TRUE(files.commit()) << files.error();
    } else {
        EXPECT_EQ(files.error(), refusal);
        EXPECT_EQ(readWholeFile(path), *appendCase.existingObcFile);
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / "adb.csv"));
    }
}

// The refused files are another type's header, the right header ending in LF alone, its first 40
// bytes only, and text that is not such a CSV at all.
INSTANTIATE_TEST_SUITE_P(
    Appending, TypeCsvAppend,
    testing::Values(
        AppendCase{"NoFile", std::nullopt, true}, AppendCase{"EmptyFile", "", true},
        AppendCase{"HeaderOnly", std::string(ObcHeader), true},
        AppendCase{"HeaderAndRows", std::string(ObcHeader) + "t1;1;0;0;0;0;0;0;0;3.3;0;0;\r\n",
                   true},
        AppendCase{"HeaderOfAnotherType",
                   "time;Status;Boot Counter;Reset Cause;Uptime;Total Uptime;TLM Version;"
                   "MCU Temp;ADB Sensor;ADB Current;ADB Voltage;ADB Temp;\r\n",
                   false},
        AppendCase{"HeaderEndingInLineFeedOnly",
                   std::string(ObcHeader.substr(0, ObcHeader.size() - 2)) + "\n", false},
        AppendCase{"HeaderCutShort", std::string(ObcHeader.substr(0, 40)), false},
        AppendCase{"NotCsvAtAll", "an older export\r\n", false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
