// The sound card through the real ALSA library, on devices of a test configuration built from
// ALSA's own plugins: no sound card, no sound server, no mock.
#include "audio/sound_card.h"
#include "audio/sound_card_session.h"
#include "support/alsa_test_devices.h"
#include "support/files.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 48000;

class CollectingSink : public audio::SampleSink {
public:
    void samples(std::span<const float> block, std::uint64_t firstSample) override {
        isContinuous = isContinuous && firstSample == collected.size();
        collected.insert(collected.end(), block.begin(), block.end());
    }

    std::vector<float> collected;
    bool isContinuous = true;
};

// A 1 kHz sine at half of full scale: its peak (sample 12 of each 48) is 16384 exactly.
std::vector<std::int16_t> halfScaleSine(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / Rate;
        samples[i] = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(phase)));
    }
    return samples;
}

// Frames of channels channels, the sine in channel wanted and a ramp of its own in each other.
std::vector<std::int16_t> interleaved(const std::vector<std::int16_t>& sine, int channels,
                                      int wanted) {
    std::vector<std::int16_t> frames;
    for (std::size_t i = 0; i < sine.size(); ++i) {
        for (int channel = 0; channel < channels; ++channel) {
            frames.push_back(
                channel == wanted
                    ? sine[i]
                    : static_cast<std::int16_t>(-1000 * (channel + 1) + static_cast<int>(i % 7)));
        }
    }
    return frames;
}

// Waits for the session's card to have something (or a while at most), then reads it.
audio::CaptureRead readWhenThere(audio::SoundCardSession& session, audio::SampleSink& sink,
                                 std::int64_t nowMs) {
    std::vector<pollfd> descriptors = session.pollDescriptors();
    ::poll(descriptors.data(), descriptors.size(), 200);
    return session.readAvailable(sink, nowMs);
}

class SoundCardTest : public testing::Test {
protected:
    TemporaryFolder m_folder;
    AlsaTestConfig m_config{m_folder / "asound.conf"};
};

struct CaptureCase {
    std::string_view name;
    int channel;
    audio::SampleFormat format; // the card gives S16_LE, or floats only
};

void PrintTo(const CaptureCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundCardCapture : public SoundCardTest, public testing::WithParamInterface<CaptureCase> {};

// Every sample of the file arrives, in order, as the file has it, from the channel asked for,
// with the card opened at the rate asked for, in 16 bits when it gives them and in floats when
// it gives nothing else.
TEST_P(SoundCardCapture, ReadsTheSamplesTheDeviceGives) {
    const int channel = GetParam().channel;
    const bool isFloatOnly = GetParam().format == audio::SampleFormat::FloatLE;
    const std::vector<std::int16_t> sine = halfScaleSine(Rate + 123);
    const std::vector<std::int16_t> frames = interleaved(sine, channel + 1, channel);
    if (isFloatOnly) {
        std::vector<float> floats(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) floats[i] = frames[i] / 32768.0F;
        writeFloatSamples(m_folder / "radio.raw", floats);
    } else {
        writeS16Samples(m_folder / "radio.raw", frames);
    }
    m_config.write(
        fileCaptureDevice("radio", m_folder / "radio.raw",
                          isFloatOnly ? FileDeviceFormats::FloatOnly : FileDeviceFormats::Any));

    std::string why;
    const auto card =
        audio::SoundCard::open({.device = "radio", .rate = Rate, .channel = channel}, why);
    ASSERT_NE(card, nullptr) << why;
    EXPECT_EQ(card->format().rate, Rate);
    EXPECT_EQ(card->format().channels, channel + 1);
    EXPECT_EQ(card->format().format, GetParam().format);
    EXPECT_FALSE(card->pollDescriptors().empty());

    CollectingSink sink;
    for (int reads = 0; reads < 100 && sink.collected.size() < sine.size(); ++reads) {
        const audio::CaptureRead read = card->readAvailable(sink);
        ASSERT_FALSE(read.isLost) << card->error();
        EXPECT_EQ(read.overruns, 0U);
    }
    ASSERT_GE(sink.collected.size(), sine.size());
    EXPECT_TRUE(sink.isContinuous);
    EXPECT_EQ(card->samplesCaptured(), sink.collected.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < sine.size(); ++i) {
        mismatches += sink.collected[i] == static_cast<float>(sine[i]) / 32768.0F ? 0U : 1U;
    }
    EXPECT_EQ(mismatches, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SoundCardCapture,
    testing::Values(CaptureCase{"Mono", 0, audio::SampleFormat::S16LE},
                    CaptureCase{"SecondOfTwo", 1, audio::SampleFormat::S16LE},
                    CaptureCase{"FourthOfFour", 3, audio::SampleFormat::S16LE},
                    CaptureCase{"FloatOnlyMono", 0, audio::SampleFormat::FloatLE},
                    CaptureCase{"FloatOnlySecondOfTwo", 1, audio::SampleFormat::FloatLE}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A card that cannot give the rate is refused, not resampled: the user learns which it can.
TEST_F(SoundCardTest, RefusesARateTheDeviceCannotGiveAndNamesTheRatesItCan) {
    m_config.write(clockedSineDevice("radio", {.rate = 44100}));
    std::string why;
    EXPECT_EQ(audio::SoundCard::open({.device = "radio", .rate = Rate}, why), nullptr);
    EXPECT_EQ(why, "sound card \"radio\" cannot capture at 48000 Hz; it can at 44100 Hz");
}

// A device that is not there yet (a USB card not plugged in, a sound server not started) is
// tried again after the backoff's growing waits, and opened by the first tick once it is there.
TEST_F(SoundCardTest, SessionTriesAMissingDeviceAgainAfterTheBackoffUntilItIsThere) {
    audio::SoundCardSession session({.device = "radio", .rate = Rate}, system::Backoff{1s, 60s});
    EXPECT_FALSE(session.tick(10'000)); // no configuration at all
    audio::SoundCardState state = session.takeState();
    EXPECT_FALSE(state.isOpen);
    EXPECT_EQ(state.device, "radio");
    EXPECT_EQ(state.lastError, "sound card \"radio\": cannot open: No such file or directory");
    EXPECT_EQ(state.nextAttemptMs, 11'000);
    EXPECT_TRUE(session.pollDescriptors().empty());

    m_config.write(fileCaptureDevice("other", "/dev/zero")); // a configuration without it
    EXPECT_FALSE(session.tick(10'999));
    EXPECT_EQ(session.takeState().nextAttemptMs, 11'000);
    EXPECT_FALSE(session.tick(11'000));
    EXPECT_EQ(session.takeState().nextAttemptMs, 13'000);

    writeS16Samples(m_folder / "radio.raw", halfScaleSine(Rate));
    m_config.write(fileCaptureDevice("other", "/dev/zero") +
                   fileCaptureDevice("radio", m_folder / "radio.raw"));
    EXPECT_FALSE(session.tick(12'999));
    EXPECT_TRUE(session.tick(13'000));
    EXPECT_TRUE(session.isOpen());
    EXPECT_FALSE(session.pollDescriptors().empty());
    EXPECT_FALSE(session.tick(13'001)); // open already: nothing to do
    state = session.takeState();
    EXPECT_TRUE(state.isOpen);
    EXPECT_EQ(state.rate, Rate);
    // The failures before it stay told.
    EXPECT_EQ(state.lastError, "sound card \"radio\": cannot open: No such file or directory");
}

// The level of a known sine, over the samples since the state was last taken; and the sample
// clock tied to the time of opening.
TEST_F(SoundCardTest, SessionMeasuresTheLevelAndDatesSamplesFromTheOpening) {
    writeS16Samples(m_folder / "radio.raw", halfScaleSine(2 * Rate));
    m_config.write(fileCaptureDevice("radio", m_folder / "radio.raw"));
    audio::SoundCardSession session({.device = "radio", .rate = Rate}, system::Backoff{1s, 60s});
    constexpr std::int64_t OpenedAtMs = 1'700'000'000'000;
    ASSERT_TRUE(session.tick(OpenedAtMs)) << session.takeState().lastError;

    CollectingSink sink;
    const audio::CaptureRead read = session.readAvailable(sink, OpenedAtMs + 5);
    ASSERT_GT(read.samples, 1000U);
    ASSERT_LE(read.samples, 2U * Rate); // within the file: every sample is the sine's
    const audio::SoundCardState state = session.takeState();
    EXPECT_EQ(state.samplesCaptured, read.samples);
    EXPECT_EQ(state.level.samples, read.samples);
    EXPECT_EQ(state.level.clippedSamples, 0U);
    EXPECT_NEAR(state.level.peakDbfs, -6.02, 0.01);
    EXPECT_NEAR(state.level.rmsDbfs, -9.03, 0.02);
    EXPECT_EQ(session.takeState().level.samples, 0U);
    EXPECT_EQ(state.overruns, 0U);

    const audio::SampleClock& clock = session.sampleClock();
    EXPECT_EQ(clock.utcMsOf(0), OpenedAtMs);
    EXPECT_EQ(clock.utcMsOf(47), OpenedAtMs);
    EXPECT_EQ(clock.utcMsOf(48), OpenedAtMs + 1);
    EXPECT_EQ(clock.utcMsOf(Rate * 3600ULL), OpenedAtMs + 3'600'000);
}

// A card not read for longer than its buffer holds loses samples: the overrun is told, capture
// goes on, and the sample clock is tied again where the samples resume.
TEST_F(SoundCardTest, SessionTellsAnOverrunAndCapturesOnAfterIt) {
    m_config.write(clockedSineDevice("radio", {}));
    audio::SoundCardSession session(
        {.device = "radio", .rate = Rate, .bufferMs = 100, .periodMs = 10},
        system::Backoff{1s, 60s});
    constexpr std::int64_t OpenedAtMs = 1'700'000'000'000;
    ASSERT_TRUE(session.tick(OpenedAtMs)) << session.takeState().lastError;

    std::this_thread::sleep_for(400ms); // four buffers' worth, unread
    CollectingSink sink;
    const audio::CaptureRead read = session.readAvailable(sink, OpenedAtMs + 400);
    EXPECT_EQ(read.overruns, 1U);
    EXPECT_FALSE(read.isLost);
    audio::SoundCardState state = session.takeState();
    EXPECT_TRUE(state.isOpen);
    EXPECT_EQ(state.overruns, 1U);
    EXPECT_EQ(session.sampleClock().sample, state.samplesCaptured);
    EXPECT_EQ(session.sampleClock().utcMs, OpenedAtMs + 400);

    std::uint64_t samples = 0;
    for (int reads = 0; reads < 100 && samples < 2000; ++reads) {
        const audio::CaptureRead more = readWhenThere(session, sink, OpenedAtMs + 500);
        ASSERT_FALSE(more.isLost) << session.takeState().lastError;
        samples += more.samples;
    }
    EXPECT_GE(samples, 2000U);
    state = session.takeState();
    EXPECT_TRUE(state.isOpen);
    EXPECT_NEAR(state.level.peakDbfs, -6.02, 0.01);
}

// A card unplugged while it runs is closed with the reason, and opened again by the first tick
// after the backoff's wait.
TEST_F(SoundCardTest, SessionClosesAnUnpluggedCardAndOpensItAgainAfterTheWait) {
    m_config.write(clockedSineDevice("radio", {.unplugAfterMs = 30}));
    audio::SoundCardSession session({.device = "radio", .rate = Rate}, system::Backoff{1s, 60s});
    constexpr std::int64_t OpenedAtMs = 1'700'000'000'000;
    constexpr std::int64_t LostAtMs = OpenedAtMs + 50;
    ASSERT_TRUE(session.tick(OpenedAtMs)) << session.takeState().lastError;

    CollectingSink sink;
    bool isLost = false;
    for (int reads = 0; reads < 100 && !isLost; ++reads) {
        isLost = readWhenThere(session, sink, LostAtMs).isLost;
    }
    ASSERT_TRUE(isLost);
    const audio::SoundCardState state = session.takeState();
    EXPECT_FALSE(state.isOpen);
    EXPECT_EQ(state.lastError, "sound card \"radio\" stopped: No such device");
    EXPECT_EQ(state.nextAttemptMs, LostAtMs + 1000);
    EXPECT_TRUE(session.pollDescriptors().empty());
    EXPECT_EQ(session.readAvailable(sink, LostAtMs + 1).samples, 0U);

    EXPECT_FALSE(session.tick(LostAtMs + 999));
    EXPECT_TRUE(session.tick(LostAtMs + 1000));
    EXPECT_EQ(session.sampleClock().utcMs, LostAtMs + 1000);
    EXPECT_EQ(session.takeState().samplesCaptured, 0U);
}

} // namespace
} // namespace takahe::test
