// One SatNOGS DB page read from its bytes: the good frames with their times and stations, each
// bad member by index and reason, and bodies that are no page, hostile ones among them.
#include "system/hex_text.h"
#include "uplink/satnogs_db_page.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using uplink::SatnogsDbMemberError;
using uplink::SkippedMember;

struct FrameRow {
    std::string hex;
    std::string rxTimestamp;
    std::string observer;

    friend bool operator==(const FrameRow&, const FrameRow&) = default;
    friend void PrintTo(const FrameRow& row, std::ostream* os) {
        *os << row.hex << " " << row.rxTimestamp << " " << row.observer;
    }
};

struct PageCase {
    std::string_view name;
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
    std::string body;
    std::vector<FrameRow> frames;
    std::vector<SkippedMember> skipped;
    std::string failure;
};

class SatnogsDbPageReading : public testing::TestWithParam<PageCase> {};

TEST_P(SatnogsDbPageReading, KeepsGoodFramesAndNamesBadMembers) {
    const PageCase& c = GetParam();
    const std::vector<char> bytes(c.body.begin(), c.body.end()); // exact size: no terminator
    const uplink::SatnogsDbPage page =
        uplink::parseSatnogsDbPage(std::string_view(bytes.data(), bytes.size()));
    std::vector<FrameRow> frames;
    for (const uplink::SatnogsDbFrame& frame : page.frames)
        frames.push_back({system::hexText(frame.ax25),
                          system::utcText(frame.time, system::UtcShape::RxTimestamp),
                          frame.observer});
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(page.skipped, c.skipped);
    EXPECT_EQ(page.failure, c.failure);
}

std::string member(std::string_view frame, std::string_view timestamp = "\"2026-11-03T14:02:17Z\"",
                   std::string_view observer = "\"ZL1ABC-RF82\"") {
    std::string text = "{";
    const auto add = [&text](std::string_view key, std::string_view value) {
        if (value.empty()) return;
        if (text.size() > 1) text += ',';
        text += "\"" + std::string(key) + "\":" + std::string(value);
    };
    add("frame", frame);
    add("timestamp", timestamp);
    add("observer", observer);
    return text + "}";
}

std::string arrayOf(const std::vector<std::string>& members) {
    std::string text = "[";
    for (const std::string& m : members) text += (text.size() > 1 ? "," : "") + m;
    return text + "]";
}

const FrameRow Good{"C0DB01", "2026-11-03 14:02:17.000 UTC", "ZL1ABC-RF82"};

SkippedMember skippedAt(std::size_t index, SatnogsDbMemberError reason) {
    return {index, reason};
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SatnogsDbPageReading,
    testing::Values(
        PageCase{"FramesInTheOrderOfTheArrayOtherMembersIgnored",
                 R"([{"id":7,"frame":"86a2400aFF00","timestamp":"2026-11-03T14:02:17.250Z",)"
                 R"("observer":"ZL1ABC-RF82","decoded":{"battery":[1,{"v":2}]},"app_source":"x"},)"
                 R"( {"frame":"C0DB01","observer":"DL0ABC-1","timestamp":"2026-11-03T14:01:00Z"}])",
                 {{"86A2400AFF00", "2026-11-03 14:02:17.250 UTC", "ZL1ABC-RF82"},
                  {"C0DB01", "2026-11-03 14:01:00.000 UTC", "DL0ABC-1"}},
                 {},
                 ""},
        PageCase{"EmptyArray", " \r\n[ ]\n", {}, {}, ""},
        PageCase{"MembersThatAreNoObjects",
                 "[1, \"C0DB01\", null, [" + member("\"C0DB01\"") + "], " + member("\"c0db01\"") +
                     "]",
                 {Good},
                 {skippedAt(0, SatnogsDbMemberError::NotAnObject),
                  skippedAt(1, SatnogsDbMemberError::NotAnObject),
                  skippedAt(2, SatnogsDbMemberError::NotAnObject),
                  skippedAt(3, SatnogsDbMemberError::NotAnObject)},
                 ""},
        PageCase{"FrameMissingNotTextOrEmpty",
                 arrayOf({member(""), member("171"), member("[\"C0\"]"), member("\"\""),
                          member("\"C0DB01\"")}),
                 {Good},
                 {skippedAt(0, SatnogsDbMemberError::NoFrame),
                  skippedAt(1, SatnogsDbMemberError::NoFrame),
                  skippedAt(2, SatnogsDbMemberError::NoFrame),
                  skippedAt(3, SatnogsDbMemberError::NoFrame)},
                 ""},
        PageCase{"FrameNotWholeHexBytes",
                 arrayOf({member("\"C0D\""), member("\"C0DX\""), member("\"C0 DB\""),
                          member("\"C0X\""), member("\"0xC0\"")}),
                 {},
                 {skippedAt(0, SatnogsDbMemberError::OddHexDigits),
                  skippedAt(1, SatnogsDbMemberError::NonHexCharacter),
                  skippedAt(2, SatnogsDbMemberError::NonHexCharacter),
                  skippedAt(3, SatnogsDbMemberError::NonHexCharacter),
                  skippedAt(4, SatnogsDbMemberError::NonHexCharacter)},
                 ""},
        PageCase{"TimestampMissingOrNoUtcTime",
                 arrayOf({member("\"C0\"", ""), member("\"C0\"", "1762178537"),
                          member("\"C0\"", "\"2026-11-03T14:02:17\""),
                          member("\"C0\"", "\"2026-11-03T14:02:17+01:00\""),
                          member("\"C0\"", "\"2026-02-29T12:00:00Z\""),
                          member("\"C0\"", "\"yesterday Z\"")}),
                 {},
                 {skippedAt(0, SatnogsDbMemberError::BadTimestamp),
                  skippedAt(1, SatnogsDbMemberError::BadTimestamp),
                  skippedAt(2, SatnogsDbMemberError::BadTimestamp),
                  skippedAt(3, SatnogsDbMemberError::BadTimestamp),
                  skippedAt(4, SatnogsDbMemberError::BadTimestamp),
                  skippedAt(5, SatnogsDbMemberError::BadTimestamp)},
                 ""},
        PageCase{"ObserverMissingOrNotText",
                 arrayOf({member("\"C0\"", "\"2026-11-03T14:02:17Z\"", ""),
                          member("\"C0\"", "\"2026-11-03T14:02:17Z\"", "42"),
                          member("\"C0\"", "\"2026-11-03T14:02:17Z\"", "{\"name\":\"x\"}")}),
                 {},
                 {skippedAt(0, SatnogsDbMemberError::NoObserver),
                  skippedAt(1, SatnogsDbMemberError::NoObserver),
                  skippedAt(2, SatnogsDbMemberError::NoObserver)},
                 ""},
        PageCase{"FirstProblemDecides",
                 arrayOf({member("", "\"bad\"", ""), member("\"C0D\"", "", "")}),
                 {},
                 {skippedAt(0, SatnogsDbMemberError::NoFrame),
                  skippedAt(1, SatnogsDbMemberError::OddHexDigits)},
                 ""},
        // The escaped quote does not end the text: the brackets after it are text too.
        PageCase{
            "BracketsInsideTextsAreNoNesting",
            arrayOf({member("\"C0DB01\"", "\"2026-11-03T14:02:17Z\"",
                            "\"ZL1ABC-RF82\\\"" + std::string(40, '[') + "\"")}),
            {{"C0DB01", "2026-11-03 14:02:17.000 UTC", "ZL1ABC-RF82\"" + std::string(40, '[')}},
            {},
            ""},
        PageCase{"NestingAtTheLimit",
                 std::string(uplink::MostSatnogsDbNesting, '[') +
                     std::string(uplink::MostSatnogsDbNesting, ']'),
                 {},
                 {skippedAt(0, SatnogsDbMemberError::NotAnObject)},
                 ""},
        PageCase{"NestingPastTheLimit",
                 std::string(uplink::MostSatnogsDbNesting + 1, '[') +
                     std::string(uplink::MostSatnogsDbNesting + 1, ']'),
                 {},
                 {},
                 "nested deeper than 32 levels"},
        PageCase{"DeepNestingNeverClosed",
                 std::string(1 << 20, '['),
                 {},
                 {},
                 "nested deeper than 32 levels"},
        PageCase{"Empty", "", {}, {}, "not JSON"},
        PageCase{"HtmlErrorPage", "<html><body>Bad Gateway</body></html>", {}, {}, "not JSON"},
        // A page cut short keeps none of the frames read before the cut.
        PageCase{"CutShortAfterAGoodMember",
                 "[" + member("\"C0DB01\"") + ",{\"frame\":\"AB",
                 {},
                 {},
                 "not JSON"},
        PageCase{"TextAfterTheArray", "[] []", {}, {}, "not JSON"},
        PageCase{"InvalidUtf8InAText", "[{\"observer\":\"\xC3\x28\"}]", {}, {}, "not JSON"},
        PageCase{"NumberOutOfRange", "[1e99999]", {}, {}, "not JSON"},
        PageCase{
            "ObjectInsteadOfArray", R"({"detail":"Invalid token."})", {}, {}, "not a JSON array"},
        PageCase{"NumberInsteadOfArray", "42", {}, {}, "not a JSON array"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
