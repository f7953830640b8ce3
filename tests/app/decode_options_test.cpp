// Option parsing of takahe7-decode; the end-to-end tests cover the answers to bad usage.
#include "app/decode_options.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace takahe::app {
namespace {

struct OptionsCase {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::optional<std::string> expectedOutDir;
    bool expectedLog;
    std::vector<std::string> expectedFiles;
};

class DecodeOptionsParsing : public testing::TestWithParam<OptionsCase> {};

TEST_P(DecodeOptionsParsing, TakesFoldersFlagsAndFiles) {
    const OptionsCase& optionsCase = GetParam();
    const ParsedOptions parsed = parseDecodeOptions(optionsCase.arguments);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.outDir, optionsCase.expectedOutDir);
    EXPECT_EQ(parsed.options.isLogWanted, optionsCase.expectedLog);
    EXPECT_EQ(parsed.options.files, optionsCase.expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Options, DecodeOptionsParsing,
    testing::Values(OptionsCase{"OutAndLogAnywhere",
                                {"b.kss", "--out", "csv", "a.kss", "--log"},
                                "csv",
                                true,
                                {"b.kss", "a.kss"}},
                    OptionsCase{
                        "OutWithEquals", {"--out=csv dir", "a.kss"}, "csv dir", false, {"a.kss"}},
                    OptionsCase{"DashesEndOptions",
                                {"--", "--log", "-x.kss"},
                                std::nullopt,
                                false,
                                {"--log", "-x.kss"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::app
