// The import of a list of files: its order, the kind a name gives a file, and the one loop both
// programs import through, with its taps told at each file's end.
#include "station/file_import.h"
#include "station/reception_pipeline.h"
#include "support/files.h"
#include "support/import_names.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

struct SortCase {
    std::string_view name;
    std::vector<std::string> chosen;
    std::vector<std::string> expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportOrder : public testing::TestWithParam<SortCase> {};

TEST_P(ImportOrder, SortsAsPlainStrings) {
    std::vector<std::string> ordered;
    for (const station::ImportFile& file :
         station::importOrder(GetParam().chosen, station::importKindOfName))
        ordered.push_back(file.path);
    EXPECT_EQ(ordered, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ImportOrder,
    testing::Values(SortCase{"Alphabetical", {"/p/b.kss", "/p/a.kss"}, {"/p/a.kss", "/p/b.kss"}},
                    SortCase{"UpperCaseBeforeLowerCase",
                             {"/p/b.kss", "/p/B.kss", "/p/a.kss"},
                             {"/p/B.kss", "/p/a.kss", "/p/b.kss"}},
                    SortCase{"ByFullPath",
                             {"/q/a.kss", "/p/z.kss", "/p.kss"},
                             {"/p.kss", "/p/z.kss", "/q/a.kss"}},
                    SortCase{"DigitsAsCharacters",
                             {"/p/pass10.kss", "/p/pass9.kss"},
                             {"/p/pass10.kss", "/p/pass9.kss"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class ImportKindOfName : public testing::TestWithParam<ImportName> {};

// Every spelling of either extension, as the command line and a drop name a file: ".csv" in any
// case is an export, anything else a KISS file; the folders before the name do not count.
TEST_P(ImportKindOfName, TakesCsvInAnyCaseAndEverythingElseAsKiss) {
    const station::ImportKind expected = GetParam().kind == NamedKind::SatnogsExport
                                             ? station::ImportKind::SatnogsExport
                                             : station::ImportKind::Kiss;
    const std::string name(GetParam().fileName);
    EXPECT_EQ(station::importKindOfName(name), expected);
    EXPECT_EQ(station::importKindOfName("/p/" + name), expected);
    EXPECT_EQ(station::importKindOfName("/p.csv/" + name), expected);
    EXPECT_EQ(station::importKindOfName("/p.kss/" + name), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ImportKindOfName, testing::ValuesIn(ImportNames),
                         [](const auto& paramInfo) {
                             return std::string(paramInfo.param.testName);
                         });

struct KindCase {
    std::string_view path;
    station::ImportKind expected;
};

// Names no longer than the extension, and its letters without the dot or in a folder's name.
TEST(ImportKindOfPath, LooksAtTheEndOfTheNameOnly) {
    using station::ImportKind;
    for (const KindCase& c :
         {KindCase{"", ImportKind::Kiss}, KindCase{"csv", ImportKind::Kiss},
          KindCase{".csv", ImportKind::SatnogsExport}, KindCase{"/p/framescsv", ImportKind::Kiss},
          KindCase{"/p.csv/pass", ImportKind::Kiss}})
        EXPECT_EQ(station::importKindOfName(c.path), c.expected) << c.path;
}

// A tap that notes the frames of each file and the ends of reads.
class EventTap final : public station::ReceptionTap {
public:
    void frameReceived(const acquisition::ReceivedFrame& frame) override {
        events.push_back(std::string(decoding::roadName(frame.road)) + " " +
                         std::string(frame.source));
    }
    void readEnded() override { events.emplace_back("end"); }
    std::vector<std::string> events;
};

// The observer notes the files; it can end the import after any of them.
class NotingObserver final : public station::ImportObserver {
public:
    bool beforeFile(const station::ImportFile& file) override {
        notes.push_back("before " + file.path);
        return true;
    }
    void lineSkipped(const station::ImportFile& file,
                     const acquisition::SkippedLine& line) override {
        notes.push_back("skipped " + file.path + ":" + std::to_string(line.lineNumber));
    }
    bool afterFile(const station::ImportFile& file, std::error_code readError) override {
        notes.push_back("after " + file.path + (readError ? " unreadable" : ""));
        return file.path != stopAfter;
    }
    std::vector<std::string> notes;
    std::string stopAfter;
};

struct ImportRig {
    TemporaryFolder folder;
    std::unique_ptr<context::Context> context = std::make_unique<context::Context>();
    RecordingSink sink;
    station::ReceptionPipeline pipeline{*context, sink};
    EventTap tap;
    NotingObserver observer;
    std::string kiss = (folder / "a.kss").string();
    std::string export_ = (folder / "b.csv").string();
    std::string missing = (folder / "c.kss").string();

    ImportRig() {
        pipeline.addTap(tap);
        std::string bytes;
        for (const Bytes& part : passParts({{decoding::FrameType::Obc, 2}})) {
            const Bytes framed = concat({{0xC0}, part, {0xC0}});
            bytes.append(framed.begin(), framed.end());
        }
        writeWholeFile(kiss, bytes);
        writeWholeFile(export_,
                       "2026-11-03 14:02:17|" + hexText(obcAx25Frame(3)) + "\nnot a line\n");
    }
};

// Each file by its kind and road, its taps told at its end, an unreadable file named while the
// others are read, and the skipped lines counted with the first of them.
TEST(ImportFiles, ReadsEachFileByItsKindAndTellsTheTapsAtItsEnd) {
    ImportRig rig;
    const station::ImportSummary summary = rig.pipeline.importFiles(
        station::importOrder({rig.export_, rig.missing, rig.kiss}, station::importKindOfName),
        rig.observer);

    EXPECT_EQ(summary.filesRead, 2U);
    ASSERT_EQ(summary.unreadable.size(), 1U);
    EXPECT_EQ(summary.unreadable[0].path, rig.missing);
    EXPECT_EQ(summary.linesSkipped, 1U);
    ASSERT_TRUE(summary.firstSkipped);
    EXPECT_EQ(summary.firstSkipped->path, rig.export_);
    EXPECT_EQ(summary.firstSkipped->line.lineNumber, 2U);
    EXPECT_EQ(rig.tap.events,
              (std::vector<std::string>{"KISS file " + rig.kiss, "KISS file " + rig.kiss, "end",
                                        "SatNOGS export " + rig.export_, "end", "end"}));
    EXPECT_EQ(rig.observer.notes,
              (std::vector<std::string>{"before " + rig.kiss, "after " + rig.kiss,
                                        "before " + rig.export_, "skipped " + rig.export_ + ":2",
                                        "after " + rig.export_, "before " + rig.missing,
                                        "after " + rig.missing + " unreadable"}));
    EXPECT_EQ(rig.context->inputPath, rig.missing);
    EXPECT_EQ(rig.context->history.count(decoding::FrameType::Obc), 3U);
}

TEST(ImportFiles, EndsWhereTheObserverSays) {
    ImportRig rig;
    rig.observer.stopAfter = rig.kiss;
    const station::ImportSummary summary = rig.pipeline.importFiles(
        station::importOrder({rig.export_, rig.kiss}, station::importKindOfName), rig.observer);
    EXPECT_EQ(summary.filesRead, 1U);
    EXPECT_EQ(rig.context->history.count(decoding::FrameType::Obc), 2U);
}

} // namespace
} // namespace takahe::test
