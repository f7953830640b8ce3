// The file road's cutting: parts between FENDs, and a whole file through the FrameHandler.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "support/kiss_frames.h"
#include "support/recording_sink.h"
#include "system/file_reading.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using takahe::context::Context;
using takahe::decoding::FrameType;

struct CutCase {
    std::string_view name;
    Bytes file;
    std::vector<Bytes> expectedParts;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class KissFileParts : public testing::TestWithParam<CutCase> {};

TEST_P(KissFileParts, YieldsPartsBetweenFends) {
    const CutCase& c = GetParam();
    const Bytes file = c.file; // exact-size copy
    std::vector<Bytes> parts;
    takahe::acquisition::forEachKissFilePart(file, [&](std::span<const std::uint8_t> part) {
        // Views into the file, not copies.
        EXPECT_GE(part.data(), file.data());
        EXPECT_LE(part.data() + part.size(), file.data() + file.size());
        parts.emplace_back(part.begin(), part.end());
    });
    EXPECT_EQ(parts, c.expectedParts);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KissFileParts,
    testing::Values(
        CutCase{"Empty", {}, {}}, CutCase{"NoFend", {0x41, 0x42}, {}},
        CutCase{"OneFend", {0x41, 0xC0, 0x42}, {}}, CutCase{"OnlyFends", {0xC0, 0xC0, 0xC0}, {}},
        CutCase{"BytesOutsideFendsIgnored", {0x41, 0xC0, 0x00, 0x01, 0xC0, 0x42}, {{0x00, 0x01}}},
        CutCase{"EmptyPartSkipped", {0xC0, 0x0A, 0xC0, 0xC0, 0x0B, 0xC0}, {{0x0A}, {0x0B}}},
        CutCase{"SharedFend", {0xC0, 0x0A, 0xC0, 0x0B, 0xC0}, {{0x0A}, {0x0B}}},
        CutCase{"EscapesLeftForTheHandler",
                {0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0},
                {{0x00, 0xDB, 0xDC, 0xDB, 0xDD}}},
        CutCase{"TailAfterLastFendIgnored", {0xC0, 0x0A, 0xC0, 0x0B, 0x0C}, {{0x0A}}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class KissFileImport : public testing::Test {
protected:
    std::unique_ptr<Context> context = std::make_unique<Context>();
    RecordingSink sink;
    takahe::acquisition::FrameHandler handler{*context, sink};
};

// The fixture: a stray byte, a text timestamp, an OBC frame with an escaped FEND, a numeric
// timestamp, an EPS frame with an escaped FESC sharing its FEND, and a stray byte at the end.
TEST_F(KissFileImport, DecodesEveryFrameOfAFile) {
    const auto file = takahe::system::readWholeFile(TAKAHE_TEST_DATA_DIR "/core/pass_fragment.kss");
    ASSERT_FALSE(file.error) << file.error.message();
    ASSERT_EQ(file.bytes.size(), 228U);

    takahe::acquisition::importKissBytes(file.bytes, handler);

    EXPECT_EQ(sink.debugLines.size(), 4U);
    EXPECT_EQ(sink.debugLines[0], " | len:  | 46");
    EXPECT_EQ(sink.debugLines[2], " | len:  | 135");
    ASSERT_EQ(context->history.count(FrameType::Obc), 1U);
    ASSERT_EQ(context->history.count(FrameType::Eps), 1U);
    const auto* obc = context->history.find(FrameType::Obc, 1);
    const auto* eps = context->history.find(FrameType::Eps, 1);
    EXPECT_EQ(obc->rxTimestamp, "2022-01-21 10:15:30.250 UTC");
    EXPECT_EQ(obc->values[0], 0xC0);
    EXPECT_EQ(eps->rxTimestamp, "2022-01-21 10:15:30.005 UTC");
    EXPECT_EQ(eps->values[40], 0xDB);
}

TEST_F(KissFileImport, FileWithOneFendLeavesNoTrace) {
    const Bytes file = concat({{0x00}, ax25Frame(1, 45), {0xC0}, ax25Frame(1, 45)});
    takahe::acquisition::importKissBytes(file, handler);
    EXPECT_TRUE(sink.isSilent());
}

TEST(ReadFileBytes, ReportsAMissingFile) {
    const auto file = takahe::system::readWholeFile(TAKAHE_TEST_DATA_DIR "/core/no_such_file.kss");
    EXPECT_TRUE(file.error);
    EXPECT_TRUE(file.bytes.empty());
}

} // namespace
} // namespace takahe::test
