// A run's level kept from the levels of its reads must be the level of all its samples at once.
#include "audio/audio_level.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

// Sample i is amplitude times sin(2πi/48), a period of 48 samples, so sample 12 of each cycle
// reaches the amplitude itself: 1.0 in the full-scale case.
std::vector<float> sine(std::size_t count, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] =
            amplitude *
            static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 48.0));
    return samples;
}

// The reference level: one meter given the whole stretch in a single add, which the level combined
// from two separately measured stretches must equal.
audio::AudioLevel levelOf(const std::vector<float>& samples) {
    audio::LevelMeter meter;
    meter.add(samples);
    return meter.level();
}

struct StretchesCase {
    std::string_view name;
    std::vector<float> first;
    std::vector<float> second;
};

void PrintTo(const StretchesCase& c, std::ostream* os) {
    *os << c.name;
}

class CombinedLevel : public testing::TestWithParam<StretchesCase> {};

TEST_P(CombinedLevel, IsTheLevelOfBothStretchesAtOnce) {
    const StretchesCase& c = GetParam();
    // Joins the two stretches end to end and measures them at once; sample and clip counts must
    // then match exactly, the dB values within 1e-6.
    std::vector<float> both = c.first;
    both.insert(both.end(), c.second.begin(), c.second.end());
    const audio::AudioLevel expected = levelOf(both);
    const audio::AudioLevel combined = audio::combinedLevel(levelOf(c.first), levelOf(c.second));
    EXPECT_EQ(combined.samples, expected.samples);
    EXPECT_EQ(combined.clippedSamples, expected.clippedSamples);
    EXPECT_NEAR(combined.peakDbfs, expected.peakDbfs, 1e-6);
    EXPECT_NEAR(combined.rmsDbfs, expected.rmsDbfs, 1e-6);
}

// The cases cover unequal lengths and loudness (4800 loud samples then 480 quiet ones) and full
// scale followed by zeros. They also cover an empty stretch first, last or on both sides, where
// the combined level must still equal the level of the joined samples.
INSTANTIATE_TEST_SUITE_P(
    Stretches, CombinedLevel,
    testing::Values(StretchesCase{"LoudThenQuiet", sine(4800, 0.9F), sine(480, 0.01F)},
                    StretchesCase{"ClippedThenSilent", sine(960, 1.0F), std::vector<float>(960)},
                    StretchesCase{"NothingThenASine", {}, sine(480, 0.5F)},
                    StretchesCase{"SilentThenNothing", std::vector<float>(100), {}},
                    StretchesCase{"NothingAtAll", {}, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
