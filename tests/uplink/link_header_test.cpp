// The next page's link among the Link headers of an answer, as servers write them.
#include "uplink/link_header.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

struct LinkCase {
    std::string_view name;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> values; // one per Link header
    std::optional<std::string> next;
};

class NextPageLink : public testing::TestWithParam<LinkCase> {};

TEST_P(NextPageLink, IsTheTargetOfTheNextRelation) {
    EXPECT_EQ(uplink::nextPageLink(GetParam().values), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, NextPageLink,
    testing::Values(
        LinkCase{"QuotedRel",
                 {R"(<https://db.example.org/api/telemetry/?cursor=b>; rel="next")"},
                 "https://db.example.org/api/telemetry/?cursor=b"},
        LinkCase{"UnquotedRel", {"<https://a/?p=2>;rel=next"}, "https://a/?p=2"},
        LinkCase{
            "RelNameAndTypeInAnyCase", {R"(<https://a/?p=2> ; REL = "Next")"}, "https://a/?p=2"},
        LinkCase{
            "AmongSeveralInOneHeader",
            {R"(<https://a/?p=1>; rel="prev", <https://a/?p=3>; rel="next", <https://a/?p=9>; rel="last")"},
            "https://a/?p=3"},
        LinkCase{"InAHeaderOfItsOwn",
                 {R"(<https://a/?p=1>; rel="prev")", R"(<https://a/?p=3>; rel="next")"},
                 "https://a/?p=3"},
        LinkCase{"OneOfSeveralRelationTypes",
                 {R"(<https://a/?p=3>; rel="last  next")"},
                 "https://a/?p=3"},
        LinkCase{
            "OtherParametersFirstWithCommasAndSemicolons",
            {R"(<https://a/?p=3>; title="pages; 3, of \"many\""; type=application/json; rel="next")"},
            "https://a/?p=3"},
        LinkCase{
            "CommaInsideTheTarget", {R"(<https://a/?ids=1,2>; rel="next")"}, "https://a/?ids=1,2"},
        LinkCase{"UnreadableLinkPassedOver",
                 {R"(https://a/?p=2; rel="next", <https://a/?p=3>; rel="next")"},
                 "https://a/?p=3"},
        LinkCase{"RelWithoutValuePassedOver",
                 {R"(<https://a/?p=2>; rel, <https://a/?p=3>; rel=next)"},
                 "https://a/?p=3"},
        LinkCase{"OnlyOtherRelations", {R"(<https://a/?p=1>; rel="prev first")"}, std::nullopt},
        LinkCase{"NextOnlyAsPartOfAType", {R"(<https://a/?p=2>; rel="nextpage")"}, std::nullopt},
        LinkCase{"NextInAnotherParameter", {R"(<https://a/?p=2>; title="next")"}, std::nullopt},
        LinkCase{"TargetNeverClosed", {R"(<https://a/?p=2; rel="next")"}, std::nullopt},
        LinkCase{"QuoteNeverClosed", {R"(<https://a/?p=2>; title="x, rel=next)"}, std::nullopt},
        LinkCase{"EmptyHeader", {""}, std::nullopt}, LinkCase{"NoHeader", {}, std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
