// The generator and the shipped sample: reproducible bytes, every field encoded where the
// decoder reads it, and a pass that decodes to plausible telemetry.
#include "decoding/channel_table.h"
#include "decoding/frame_buffer.h"
#include "decoding/frame_decoder.h"
#include "decoding/frame_layouts.h"
#include "decoding/frame_type_table.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/recording_sink.h"
#include "tools/pass_model.h"
#include "tools/sample_pass.h"
#include "tools/telemetry_frame_encoder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace takahe::test {
namespace {

// The same shipped pass the decode tests run. The first test below compares it byte for byte with
// the generator's default output.
const std::filesystem::path SamplePath =
    std::filesystem::path(TAKAHE_SAMPLES_DIR) / "pass-2026-11-03.kss";

// The file is read as text and each char is copied into a byte. The result can then be compared
// directly with the byte vector that makeSamplePass returns.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    const std::string text = readWholeFile(path);
    return {text.begin(), text.end()};
}

// Default settings must reproduce the shipped file exactly. A change to the generator or to its
// defaults fails here until the sample is regenerated.
TEST(SamplePass, ShippedSampleIsWhatTheGeneratorMakesByDefault) {
    EXPECT_EQ(tools::makeSamplePass({}), fileBytes(SamplePath))
        << "the generator changed: regenerate the sample (see samples/README.md)";
}

// Two runs with the same frame count and seed must give identical bytes. Changing only the seed
// must change them, so the seed alone decides the content.
TEST(SamplePass, SeedChoosesTheBytes) {
    const auto first = tools::makeSamplePass({.frameCount = 50, .seed = 11});
    EXPECT_EQ(tools::makeSamplePass({.frameCount = 50, .seed = 11}), first);
    EXPECT_NE(tools::makeSamplePass({.frameCount = 50, .seed = 12}), first);
}

// Parameterised over each frame type that FrameTypesInChannelOrder lists; the instantiation names
// each case with frameTypeName.
class EncodedFrame : public testing::TestWithParam<decoding::FrameType> {};

// Every layout row of the type must land where the decoder reads it, scaled back within half
// a step of the field's resolution.
TEST_P(EncodedFrame, DecodesToTheModelValues) {
    const decoding::FrameType type = GetParam();
    // The model's values for this type at 400 are packed into one frame by the encoder. The same
    // values then serve as the reference that the decoded record is checked against.
    tools::PassModel model(3, 600);
    const tools::ChannelValues values = model.sample(type, 400);
    const std::vector<std::uint8_t> frame = tools::encodeTelemetryFrame(type, values, 1);

    // The buffer is value-initialised and the encoded frame is copied to its start, so any bytes
    // past the frame stay zero. std::copy does no bounds check: the frame must not be longer than
    // the buffer.
    decoding::FrameBuffer fb{};
    std::copy(frame.begin(), frame.end(), fb.begin());
    decoding::TelemetryHistory history;
    RecordingSink sink;
    // The empty third argument is passed as it stands. The record goes into history and the sink
    // collects the address lines it is given.
    decoding::decodeFrame(type, fb, "", history, sink);

    // Exactly one record must exist for the type. It is looked up with the same 1 that was given
    // to the encoder.
    ASSERT_EQ(history.count(type), 1U);
    EXPECT_EQ(sink.addressLines, std::vector<std::string>{"TAKAHE-7->CQ"});
    const decoding::TelemetryRecord& record = *history.find(type, 1);
    // The tolerance is applyScale(0.5, row.scale), that is, half a raw step passed through the
    // row's own scale. A failure names the channel's caption and number.
    const auto expectNear = [&](const decoding::LayoutRow& row, int channel) {
        const auto index = static_cast<std::size_t>(channel);
        EXPECT_NEAR(record.values[index], values[index], decoding::applyScale(0.5, row.scale))
            << decoding::ChannelTable[index].caption << " (channel " << channel << ")";
    };
    // Housekeeping rows hold channels relative to the type's range, so the range's first channel
    // is added. For EPS, whose range starts at 40, a row with channel 2 is checked at 42. Specific
    // rows already hold absolute channels.
    for (const decoding::LayoutRow& row : decoding::HousekeepingRows)
        expectNear(row, decoding::channelRange(type).first + row.channel);
    for (const decoding::LayoutRow& row : decoding::specificRows(type))
        expectNear(row, row.channel);
}

INSTANTIATE_TEST_SUITE_P(Types, EncodedFrame, testing::ValuesIn(decoding::FrameTypesInChannelOrder),
                         [](const auto& paramInfo) {
                             return std::string(decoding::frameTypeName(paramInfo.param));
                         });

// Skips the header, then splits each line on ';' and reads fields 0 through field, parsing the
// last one read with stod. For field 13 that means fourteen getline calls per line. Text stod
// cannot parse throws, which fails the calling test.
std::vector<double> column(const std::string& csv, std::size_t field) {
    std::vector<double> values;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string text;
        for (std::size_t i = 0; i <= field; ++i) std::getline(fields, text, ';');
        values.push_back(std::stod(text));
    }
    return values;
}

// Runs the real program on the shipped sample. It checks the per-type frame counts in the summary
// and that chosen columns stay in plausible ranges.
TEST(SamplePass, ShippedSampleDecodesToAPlausiblePass) {
    const TemporaryFolder scratch;
    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE, {"--out", scratch.path().string(), SamplePath.string()}, scratch.path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Frames decoded: 300 (OBC 50, ADB 50, COMMS 50, EPS 150)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Frames not decoded: 0 "), std::string::npos) << run.err;

    // The summary goes to standard error, while the CSV files land in the scratch folder given
    // with --out.
    const std::string eps = readWholeFile(scratch.path() / "eps.csv");
    // Fields count from the timestamp at 0: channel c of EPS is field c - 40 + 1.
    for (const double volts : column(eps, 52 - 40 + 1)) {
        EXPECT_GE(volts, 3.6);
        EXPECT_LE(volts, 4.2);
    }
    // Channels 66 to 69 map to fields 27 to 30. Each column must reach exactly 0 somewhere and go
    // above 300 somewhere else.
    for (std::size_t panel = 66; panel <= 69; ++panel) {
        const std::vector<double> currents = column(eps, panel - 40 + 1);
        EXPECT_EQ(*std::min_element(currents.begin(), currents.end()), 0) << "channel " << panel;
        EXPECT_GT(*std::max_element(currents.begin(), currents.end()), 300) << "channel " << panel;
    }
    // COMMS channels start at 22, so channel 33 is field 12.
    const std::vector<double> rssi =
        column(readWholeFile(scratch.path() / "comms.csv"), 33 - 22 + 1);
    const auto strongest = std::max_element(rssi.begin(), rssi.end());
    EXPECT_GT(*strongest, -95);
    EXPECT_LT(*std::min_element(rssi.begin(), rssi.end()), -105);
    // The index of the strongest value must fall strictly inside the middle third. With 50 values
    // that means an index above 16 and below 33.
    const auto strongestAt = static_cast<std::size_t>(strongest - rssi.begin());
    EXPECT_GT(strongestAt, rssi.size() / 3);
    EXPECT_LT(strongestAt, rssi.size() * 2 / 3);
}

// A count no memory holds is refused with a message and status 1, never an exception that
// aborts the generator.
TEST(SamplePass, FrameCountBeyondMemoryIsRefused) {
    // 18446744073709551615 is the largest 64-bit unsigned value. The generator must reject it with
    // its own message, which names the output path, instead of throwing.
    const TemporaryFolder scratch;
    const std::filesystem::path pass = scratch.path() / "huge.kss";
    const ProgramRun run =
        runProgram(TAKAHE_MAKE_SAMPLE_EXE,
                   {"--out", pass.string(), "--frames", "18446744073709551615"}, scratch.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "takahe7-make-sample: " + pass.string() +
                           ": a pass of 18446744073709551615 frames does not fit in memory\n");
    // The refusal must leave no file at all at the output path.
    EXPECT_FALSE(std::filesystem::exists(pass));
}

// More frames of a type than the window's history holds: the command keeps them all.
TEST(SamplePass, GeneratedLongPassDecodesEveryFrame) {
    const TemporaryFolder scratch;
    const std::filesystem::path pass = scratch.path() / "long.kss";
    // The options come in a different order from the other runs. The bytes the executable writes
    // must equal those of the in-process generator with the same count and seed.
    const ProgramRun made =
        runProgram(TAKAHE_MAKE_SAMPLE_EXE,
                   {"--frames", "2400", "--seed", "5", "--out", pass.string()}, scratch.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(fileBytes(pass), tools::makeSamplePass({.frameCount = 2400, .seed = 5}));

    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--out", (scratch.path() / "csv").string(), pass.string()},
                   scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Frames decoded: 2400 (OBC 400, ADB 400, COMMS 400, EPS 1200)\n"),
              std::string::npos)
        << run.err;
    const std::string eps = readWholeFile(scratch.path() / "csv" / "eps.csv");
    // One header line plus one row per EPS frame gives 1201 newlines. With fewer, the decode kept
    // fewer rows than frames.
    EXPECT_EQ(std::count(eps.begin(), eps.end(), '\n'), 1 + 1200);
}

} // namespace
} // namespace takahe::test
