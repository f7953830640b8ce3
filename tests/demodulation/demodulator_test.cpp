// The demodulator against the channel simulator: every frame byte for byte and where it ended,
// through what real passes do to the audio; a bit that fades is repaired and says so; receiver
// noise gives no frame at all; the input's blocks do not matter; a rate too low is refused.
#include "demodulation/demodulator.h"
#include "support/channel_simulator.h"
#include "support/mission_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::DemodulatedFrame;
using demodulation::Demodulator;
using demodulation::Mode;
using Frame = std::vector<std::uint8_t>;

// Any mode other than G3ruh9600 counts as 1200 baud; this is used only to turn bits into samples.
double baudOf(Mode mode) {
    return mode == Mode::G3ruh9600 ? 9600.0 : 1200.0;
}

// Three frames of the satellite, short to long, and one with long runs of one byte value
// (no transitions before NRZI and stuffing, or before the scrambler).
std::vector<Frame> framesToSend() {
    // These are the frames the demodulator must return byte for byte: each mission frame without
    // its first byte.
    std::vector<Frame> frames;
    MissionSettings settings;
    settings.frameCount = 3;
    forEachMissionFrame(settings, [&frames](const MissionFrame& frame) {
        frames.emplace_back(frame.frame.begin() + 1, frame.frame.end());
    });
    // 16 bytes is two 7-byte addresses plus control and PID.
    Frame runs(frames.front().begin(), frames.front().begin() + 16); // its UI header
    runs.insert(runs.end(), 80, 0xFF);
    runs.insert(runs.end(), 80, 0x00);
    frames.push_back(std::move(runs));
    return frames;
}

// Audio is fed in blocks of blockSamples, with a shorter last block: 10000 samples in blocks of
// 4096 go in as 4096, 4096 and 1808.
std::vector<DemodulatedFrame> demodulate(Mode mode, double sampleRate, std::span<const float> audio,
                                         std::size_t blockSamples = 4096) {
    std::string why;
    const auto demodulator = Demodulator::create(mode, sampleRate, &why);
    // When create fails, why holds the reason and is printed with the failure.
    EXPECT_NE(demodulator, nullptr) << why;
    std::vector<DemodulatedFrame> frames;
    const demodulation::FrameSink sink = [&frames](const DemodulatedFrame& frame) {
        frames.push_back(frame);
    };
    for (std::size_t at = 0; at < audio.size(); at += blockSamples) {
        demodulator->process(audio.subspan(at, std::min(blockSamples, audio.size() - at)), sink);
    }
    // finish is called after the last block so the sink also receives a frame still pending at the
    // end of the audio.
    demodulator->finish(sink);
    return frames;
}

struct ChannelCase {
    std::string_view name;
    SimulatedChannel channel;
    bool isThroughVorbis = false;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

SimulatedChannel channelOf(Mode mode, double sampleRate) {
    SimulatedChannel channel;
    channel.mode = mode;
    channel.sampleRate = sampleRate;
    // Eb/N0 of 16 dB for 9600 bd and 26 dB for AFSK.
    channel.ebN0Db = mode == Mode::G3ruh9600 ? 16.0 : 26.0; // a good pass, not a perfect one
    channel.gapSeconds = 0.1;
    return channel;
}

// Starts from the common channel and applies one change, so each named case differs in a single
// impairment.
template <typename Change> SimulatedChannel channelOf(Mode mode, double sampleRate, Change change) {
    SimulatedChannel channel = channelOf(mode, sampleRate);
    change(channel);
    return channel;
}

// An empty ebN0Db means no noise is added to the simulated signal.
SimulatedChannel withoutNoise(SimulatedChannel channel) {
    channel.ebN0Db = std::nullopt;
    return channel;
}

// First each mode at each rate from 22050 to 96000, then one impairment per case at a single rate.
const ChannelCase ChannelCases[] = {
    {"G3ruh22050", channelOf(Mode::G3ruh9600, 22050)},
    {"G3ruh44100", channelOf(Mode::G3ruh9600, 44100)},
    {"G3ruh48000", channelOf(Mode::G3ruh9600, 48000)},
    {"G3ruh96000", channelOf(Mode::G3ruh9600, 96000)},
    {"Afsk22050", channelOf(Mode::Afsk1200, 22050)},
    {"Afsk44100", channelOf(Mode::Afsk1200, 44100)},
    {"Afsk48000", channelOf(Mode::Afsk1200, 48000)},
    {"Afsk96000", channelOf(Mode::Afsk1200, 96000)},
    {"G3ruhInverted", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.inverted = true; })},
    {"AfskInverted", channelOf(Mode::Afsk1200, 44100, [](auto& c) { c.inverted = true; })},
    {"G3ruhOffsetUpDrifting", channelOf(Mode::G3ruh9600, 48000,
                                        [](auto& c) {
                                            c.frequencyOffsetHz = 2000;
                                            c.offsetDriftHzPerSecond = -400;
                                        })},
    {"G3ruhOffsetDown",
     channelOf(Mode::G3ruh9600, 44100, [](auto& c) { c.frequencyOffsetHz = -2000; })},
    {"AfskOffset", channelOf(Mode::Afsk1200, 48000, [](auto& c) { c.frequencyOffsetHz = 1500; })},
    {"G3ruhClockFast", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.clockErrorPpm = 300; })},
    {"G3ruhClockSlow", channelOf(Mode::G3ruh9600, 22050, [](auto& c) { c.clockErrorPpm = -300; })},
    {"AfskClockFast", channelOf(Mode::Afsk1200, 48000, [](auto& c) { c.clockErrorPpm = 300; })},
    {"AfskClockSlow", channelOf(Mode::Afsk1200, 44100, [](auto& c) { c.clockErrorPpm = -300; })},
    {"G3ruhQuiet", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.level = 0.03; })},
    {"G3ruhClipped", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.level = 2.5; })},
    {"AfskQuiet", channelOf(Mode::Afsk1200, 48000, [](auto& c) { c.level = 0.03; })},
    {"AfskClipped", channelOf(Mode::Afsk1200, 48000, [](auto& c) { c.level = 2.5; })},
    {"G3ruhLowPass", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.lowPassHz = 4500; })},
    {"AfskLowPass", channelOf(Mode::Afsk1200, 44100, [](auto& c) { c.lowPassHz = 4000; })},
    {"G3ruhShortPreamble", channelOf(Mode::G3ruh9600, 48000, [](auto& c) { c.preambleFlags = 6; })},
    // The codec's own noise is about 12 dB below a 9600 bd signal: no more noise on top.
    {"G3ruhVorbis", withoutNoise(channelOf(Mode::G3ruh9600, 48000)), true},
    {"AfskVorbis", channelOf(Mode::Afsk1200, 48000), true},
};

class ThroughTheChannel : public testing::TestWithParam<ChannelCase> {};

TEST_P(ThroughTheChannel, GivesEveryFrameOnceByteForByteWhereItEnded) {
    const ChannelCase& c = GetParam();
    const std::vector<Frame> sent = framesToSend();
    const SimulatedPass pass = simulatePass(sent, c.channel);
    const std::vector<float> audio =
        c.isThroughVorbis ? throughOggVorbis(pass.audio, c.channel.sampleRate) : pass.audio;

    const auto heard = demodulate(c.channel.mode, c.channel.sampleRate, audio);
    // This is ASSERT, so the loop below never indexes past what was heard; it also rules out
    // missed or extra frames.
    ASSERT_EQ(heard.size(), sent.size());
    // Three bit times: 48000 / 9600 gives 5 samples per bit and a tolerance of 15 samples; AFSK at
    // 44100 gives 36.75 per bit and 110.25 samples.
    const double toleranceSamples = 3.0 * c.channel.sampleRate / baudOf(c.channel.mode);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(heard[i].ax25, sent[i]) << "frame " << i;
        EXPECT_NEAR(static_cast<double>(heard[i].lastBitSample),
                    static_cast<double>(pass.frameEnds[i]), toleranceSamples)
            << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThroughTheChannel, testing::ValuesIn(ChannelCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A bit that fades and turns: the slicers hear it wrong, but with little confidence.
void fadeBit(std::vector<float>& audio, double centreSample, double samplesPerBit) {
    // The span is one bit wide around the centre. At 5 samples per bit with centre 1000, lround
    // gives 998 and 1003, so samples 998 to 1002 are flipped and halved.
    const auto first = static_cast<std::size_t>(std::lround(centreSample - samplesPerBit / 2));
    const auto last = static_cast<std::size_t>(std::lround(centreSample + samplesPerBit / 2));
    for (std::size_t n = first; n < last; ++n) audio[n] *= -0.5F;
}

TEST(Repair, AFadedBitIsRepairedAndSaysSo) {
    SimulatedChannel channel = channelOf(Mode::G3ruh9600, 48000);
    // Without noise, the faded bit is the only error the repair has to find.
    channel.ebN0Db.reset();
    const std::vector<Frame> sent = framesToSend();
    // Only the first frame is sent, so heard must hold exactly one.
    SimulatedPass pass = simulatePass(std::span(sent).first(1), channel);
    const double samplesPerBit = channel.sampleRate / baudOf(channel.mode);
    // Well inside the frame: 200 bits before its closing flag.
    fadeBit(pass.audio, static_cast<double>(pass.frameEnds[0]) - 200.0 * samplesPerBit,
            samplesPerBit);

    const auto heard = demodulate(channel.mode, channel.sampleRate, pass.audio);
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].ax25, sent[0]);
    // The repair may flip one or two bits, but it must say it did.
    EXPECT_GE(heard[0].repairedBits, 1);
    EXPECT_LE(heard[0].repairedBits, 2);
}

TEST(Repair, NothingComesOfReceiverNoise) {
    // Minutes of the discriminator without a carrier: loud, wideband, full of flags by chance.
    for (const Mode mode : {Mode::G3ruh9600, Mode::Afsk1200}) {
        // 22050 is the lowest rate create accepts; 150 seconds of noise with seed 11.
        const double sampleRate = 22050;
        const std::vector<float> noise = receiverNoise(150.0, sampleRate, 11);
        const auto heard = demodulate(mode, sampleRate, noise);
        // The failure message names the mode and how many frames came out of the noise.
        EXPECT_TRUE(heard.empty()) << demodulation::modeRow(mode).name << ": " << heard.size();
    }
}

TEST(Streaming, BlocksOfAnySizeGiveTheSameFramesAtTheSamePlaces) {
    const std::vector<Frame> sent = framesToSend();
    SimulatedChannel channel = channelOf(Mode::G3ruh9600, 44100);
    channel.ebN0Db = 11.0; // a frame lost and a frame repaired, which must not depend on blocks
    channel.seed = 8;
    const SimulatedPass pass = simulatePass(sent, channel);
    const auto whole = demodulate(channel.mode, channel.sampleRate, pass.audio, pass.audio.size());
    ASSERT_TRUE(std::ranges::any_of(whole, [](const auto& f) { return f.repairedBits > 0; }));
    // One-sample, odd-sized and mid-sized blocks must match one whole-audio block in bytes, end
    // sample and repaired bits.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        const auto inBlocks = demodulate(channel.mode, channel.sampleRate, pass.audio, block);
        ASSERT_EQ(inBlocks.size(), whole.size()) << "blocks of " << block;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(inBlocks[i].ax25, whole[i].ax25);
            EXPECT_EQ(inBlocks[i].lastBitSample, whole[i].lastBitSample);
            EXPECT_EQ(inBlocks[i].repairedBits, whole[i].repairedBits);
        }
    }
}

TEST(Create, RefusesRatesTooLowOrNotFiniteWithTheReason) {
    for (const Mode mode : {Mode::G3ruh9600, Mode::Afsk1200}) {
        // Rates just below 22050, far below, zero, negative, NaN and infinity are all refused, and
        // the reason must name 22050.
        for (const double rate :
             {22049.0, 8000.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
              std::numeric_limits<double>::infinity()}) {
            std::string why;
            EXPECT_EQ(Demodulator::create(mode, rate, &why), nullptr) << rate;
            EXPECT_NE(why.find("22050"), std::string::npos) << why;
        }
        // The reason pointer is optional here; 22050 itself is accepted, and the demodulator
        // reports the mode and rate it was made with.
        const auto demodulator = Demodulator::create(mode, 22050.0);
        ASSERT_NE(demodulator, nullptr);
        EXPECT_EQ(demodulator->mode(), mode);
        EXPECT_EQ(demodulator->sampleRate(), 22050.0);
    }
}

} // namespace
} // namespace takahe::test
