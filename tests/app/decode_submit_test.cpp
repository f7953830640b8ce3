// takahe7-decode --submit and --submit-dry-run end to end: frames from a loopback KISS server,
// KISS files and SatNOGS exports reaching a loopback HTTP server that the test plays, field by
// field, and what happens when the settings are wrong, the server refuses or goes away.
#include "support/child_process.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_http_server.h"
#include "support/loopback_server.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace takahe::test {
namespace {

// The station keys other than SIDS_URL, which each test adds with its own server's URL; the
// lower-case key with spaces around "=" is expected to be read like the upper-case ones.
constexpr std::string_view StationKeys = "SIDS_NORAD_ID=43880\n"
                                         "sids_callsign = ZL1ABC/p\n"
                                         "SIDS_LATITUDE=-36.8485\n"
                                         "SIDS_LONGITUDE=174.7633\n";

// Writes text as conf.ini in scratch, replacing any earlier one, and returns the path to pass
// after --config.
std::filesystem::path writeConfig(const TemporaryFolder& scratch, const std::string& text) {
    const std::filesystem::path path = scratch / "conf.ini";
    writeWholeFile(path, text);
    return path;
}

// A complete station configuration whose SIDS_URL is the test's loopback HTTP server, so every
// submission lands where the test can read it.
std::filesystem::path stationConfig(const TemporaryFolder& scratch,
                                    const LoopbackHttpServer& server) {
    return writeConfig(scratch, "SIDS_URL=" + server.url() + "\n" + std::string(StationKeys));
}

// Gives the value of one upper-case hex digit, or -1 for anything else, lower-case letters
// included; 'B' gives 'B' - 'A' + 10 = 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fields of a form body in their order, names and values percent-decoded. Every "%" must
// be followed by two upper-case hex digits, as the decoder writes them.
std::vector<std::pair<std::string, std::string>> formFields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    // Turns each "%XY" into one byte and copies everything else unchanged, "+" included;
    // "ZL1ABC%2Fp" gives 2 * 16 + 15 = 47, a "/", so "ZL1ABC/p".
    const auto decoded = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The bound keeps both digits inside text; a "%" without two valid digits after it is
            // copied as it stands.
            if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                hexValue(text[i + 2]) >= 0) {
                out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    // Splits at each "&"; a field without "=" gets an empty value, so "a=1&b" gives ("a", "1") and
    // ("b", "").
    while (!body.empty()) {
        const std::string_view field = body.substr(0, body.find('&'));
        const auto equals = field.find('=');
        fields.emplace_back(decoded(field.substr(0, equals)),
                            equals == std::string_view::npos ? ""
                                                             : decoded(field.substr(equals + 1)));
        // The last field has no "&" after it and spans the rest of body, so removing field.size()
        // + 1 bytes would run past the end.
        if (field.size() == body.size()) break;
        body.remove_prefix(field.size() + 1);
    }
    return fields;
}

// "2026-11-03T14:02:17.123Z"
bool isSidsTimestamp(std::string_view text) {
    // Each 'd' must be an ASCII digit and every other character must match exactly, so the length
    // is fixed at 24 and a time such as "14:02:17.5Z" fails.
    constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != Shape.size()) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != Shape[i]) return false;
    return true;
}

// Checks every field but the timestamp, which it returns.
std::string expectStationFields(const HttpRequest& request, const Bytes& ax25) {
    // Names are checked as a list and values through a map, so both the order and the content of
    // the body are tested.
    const auto fields = formFields(request.body);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    // The order of the names is compared, not only their presence, so a body with the right values
    // in another order fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"noradID", "source", "timestamp", "frame", "locator",
                                               "longitude", "latitude"}))
        << request.body;
    std::map<std::string, std::string> values(fields.begin(), fields.end());
    EXPECT_EQ(values["noradID"], "43880");
    EXPECT_EQ(values["source"], "ZL1ABC/p"); // in the case it was written
    EXPECT_EQ(values["frame"], hexText(ax25));
    EXPECT_EQ(values["locator"], "longLat");
    // The signed settings come out unsigned with a hemisphere letter: latitude -36.8485 gives
    // "36.8485S", longitude 174.7633 gives "174.7633E".
    EXPECT_EQ(values["longitude"], "174.7633E");
    EXPECT_EQ(values["latitude"], "36.8485S");
    // The timestamp is left to the caller, because live frames carry their time of reception and
    // file frames the time of the stamp before them.
    return values["timestamp"];
}

// Collects the frame field of each request in arrival order, so comparing it with a list checks
// both that no frame is lost and that queued frames keep their order.
std::vector<std::string> frameFields(const std::vector<HttpRequest>& requests) {
    std::vector<std::string> frames;
    for (const HttpRequest& request : requests)
        for (const auto& [name, value] : formFields(request.body))
            if (name == "frame") frames.push_back(value);
    return frames;
}

// Starts the decoder in the background with its output captured in scratch, for tests that must
// signal it or read its output while it runs; runProgram instead waits for the end.
ChildProcess startDecoder(const std::vector<std::string>& arguments,
                          const TemporaryFolder& scratch) {
    std::vector<std::string> words{TAKAHE_DECODE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return ChildProcess(std::move(words), scratch / "stdout.bin", scratch / "stderr.bin");
}

// Once the end of the run waits for the queued frames (named "1 frame", "2 frames"), a signal
// ends that wait: exit 1, the frames named as not submitted, in the summary too. The last
// reason follows only when an attempt failed before the signal came, so none is required.
void endTheWaitForAnAbsentServer(ChildProcess& decoder, int queued, const std::string& frames) {
    // Signalling only once the waiting message is on standard error makes the signal end the wait
    // for the queue rather than reception or decoding.
    ASSERT_TRUE(waitUntil([&] {
        return decoder.err().find("Submitting " + frames + " still queued") != std::string::npos;
    })) << decoder.err();
    decoder.sendSignal(SIGINT);
    EXPECT_EQ(decoder.waitForExitCode(EventWait), 1) << decoder.err();
    // The stop message and the count of unsent frames must follow each other directly, in this
    // order.
    EXPECT_NE(decoder.err().find("Stopped waiting by SIGINT\ntakahe7-decode: " + frames +
                                 " could not be submitted"),
              std::string::npos)
        << decoder.err();
    // queued must agree with the number in frames; every queued frame is expected under not sent
    // in time and none under refused or queue full.
    const std::string count = std::to_string(queued);
    EXPECT_NE(decoder.err().find("Frames submitted: 0\nSubmission failed: " + count +
                                 " (refused by the server 0, queue full 0, not sent in time " +
                                 count + ")\n"),
              std::string::npos)
        << decoder.err();
}

// Frames shared by the tests; the first live test expects Eps, Obc, Comms and Adb to be submitted
// and UnknownType and TooShort never to reach the server.
const Bytes Obc = obcAx25Frame(1);
const Bytes Adb = ax25Frame(3, 47);
const Bytes Comms = ax25Frame(4, 59);
const Bytes Eps = ax25Frame(2, 134);
const Bytes UnknownType = ax25Frame(7, 60);
const Bytes TooShort = ax25Frame(1, 44);

TEST(LiveSubmission, EveryTelemetryFrameArrivesOnceWithTheStationsFields) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    LoopbackServer kiss;
    ASSERT_TRUE(http.isListening() && kiss.isListening());
    ChildProcess decoder = startDecoder({"--connect", kiss.endpoint(), "--submit", "--config",
                                         stationConfig(scratch, http).string()},
                                        scratch);
    ASSERT_TRUE(kiss.acceptClient());
    // All six frames go out in one write, so the decoder has to split the byte stream into KISS
    // frames itself.
    ASSERT_TRUE(kiss.send(concat({kissFrame(Eps), kissFrame(Obc), kissFrame(UnknownType),
                                  kissFrame(TooShort), kissFrame(Comms), kissFrame(Adb)})));
    // The four requests must have arrived before the KISS connection is closed; closing it then
    // ends the run, which must exit 0.
    ASSERT_TRUE(http.waitForRequests(4));
    kiss.closeClient();
    ASSERT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();

    const std::vector<HttpRequest> requests = http.requests();
    ASSERT_EQ(requests.size(), 4U);
    // Requests are expected in the order of reception, with the two frames that are not submitted
    // left out.
    const std::vector<Bytes> expected{Eps, Obc, Comms, Adb};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string timestamp = expectStationFields(requests[i], expected[i]);
        EXPECT_TRUE(isSidsTimestamp(timestamp)) << timestamp;
        EXPECT_EQ(requests[i].target, "/api/telemetry/");
    }
    EXPECT_NE(decoder.err().find("Frames submitted: 4\nSubmission failed: 0 (refused by the "
                                 "server 0, queue full 0, not sent in time 0)\n"),
              std::string::npos)
        << decoder.err();
}

TEST(LiveSubmission, ServerAwayForAWhileLosesNothing) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    LoopbackServer kiss;
    ChildProcess decoder = startDecoder({"--connect", kiss.endpoint(), "--submit", "--log",
                                         "--config", stationConfig(scratch, http).string()},
                                        scratch);
    ASSERT_TRUE(kiss.acceptClient());
    ASSERT_TRUE(kiss.send(kissFrame(Obc)));
    ASSERT_TRUE(http.waitForRequests(1));

    // From here on no request can succeed until restart, so the next four frames can only wait in
    // the decoder's queue.
    http.stop();
    const std::vector<Bytes> whileAway{Eps, Adb, Comms, obcAx25Frame(2)};
    for (const Bytes& frame : whileAway) ASSERT_TRUE(kiss.send(kissFrame(frame)));
    // With --log each frame adds a CR LF line to standard output; five lines mean Obc and the four
    // frames sent while the server was away have been decoded before it comes back.
    ASSERT_TRUE(waitUntil([&] { return crLfLineCount(decoder.out()) == 5; })) << decoder.out();
    ASSERT_TRUE(http.restart());
    // One more frame after the restart; six requests in all shows the queued frames were retried,
    // and frameFields shows they kept their order.
    ASSERT_TRUE(kiss.send(kissFrame(obcAx25Frame(3))));
    ASSERT_TRUE(http.waitForRequests(6));
    kiss.closeClient();
    ASSERT_EQ(decoder.waitForExitCode(EventWait), 0) << decoder.err();

    std::vector<std::string> expected{hexText(Obc)};
    for (const Bytes& frame : whileAway) expected.push_back(hexText(frame));
    expected.push_back(hexText(obcAx25Frame(3)));
    EXPECT_EQ(frameFields(http.requests()), expected);
    EXPECT_NE(decoder.err().find("Frames submitted: 6\n"), std::string::npos) << decoder.err();
}

// The first signal ends reception and starts the drain; with the server away a second one ends
// the wait at once, and the frame still queued is named as not sent.
TEST(LiveSubmission, SecondSignalEndsTheWaitForAnAbsentServer) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    // Stopped before the decoder starts, so no attempt can succeed from the first frame on.
    http.stop();
    LoopbackServer kiss;
    ChildProcess decoder = startDecoder({"--connect", kiss.endpoint(), "--submit", "--log",
                                         "--config", stationConfig(scratch, http).string()},
                                        scratch);
    ASSERT_TRUE(kiss.acceptClient());
    ASSERT_TRUE(kiss.send(kissFrame(Obc)));
    // The log line shows the frame has been decoded before the first signal ends reception.
    ASSERT_TRUE(waitUntil([&] { return crLfLineCount(decoder.out()) == 1; })) << decoder.out();

    // This first signal ends reception and starts the drain; the helper sends the second one while
    // the frame is still queued.
    decoder.sendSignal(SIGINT);
    endTheWaitForAnAbsentServer(decoder, 1, "1 frame");
    EXPECT_TRUE(http.requests().empty());
}

TEST(FileSubmission, FramesDatedWithAFullUtcTimeAreSubmittedOthersCounted) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    // A stamp part given as raw bytes instead of through timestampPart; the first request's
    // timestamp is checked against the time it carries.
    const Bytes numericStamp{9, 0x00, 0x00, 0x01, 0x7E, 0x7C, 0x22, 0x4E, 0xCA};
    const std::filesystem::path recording = scratch / "pass.kss";
    writeWholeFile(recording, [&] {
        // Adb comes before any stamp and Comms after a stamp that is not a time; neither appears
        // among the requests, while Obc takes the raw stamp and Eps the text stamp before it.
        const Bytes bytes = kissStream(
            {concat({{0}, Adb}), numericStamp, concat({{0}, Obc}), concat({{0}, UnknownType}),
             timestampPart("2022-01-22 10:00:05.000 UTC"), concat({{0}, Eps}),
             timestampPart("xxxxxxxxxxxxxxxxxxxxxxxx UTC"), concat({{0}, Comms})});
        return std::string(bytes.begin(), bytes.end());
    }());

    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE,
        {"--submit", "--config", stationConfig(scratch, http).string(), recording.string()},
        scratch.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<HttpRequest> requests = http.requests();
    ASSERT_EQ(requests.size(), 2U) << run.err;
    // Timestamps come from the stamps in the file, not from the time of the run.
    EXPECT_EQ(expectStationFields(requests[0], Obc), "2022-01-21T10:15:30.250Z");
    EXPECT_EQ(expectStationFields(requests[1], Eps), "2022-01-22T10:00:05.000Z");
    // The frames that are not submitted get their own line, apart from submission failures, and
    // the run still exits 0.
    EXPECT_NE(run.err.find("Frames submitted: 2\nSubmission failed: 0 (refused by the server 0, "
                           "queue full 0, not sent in time 0)\nNot submitted: 2 (no UTC time of "
                           "reception 2, after a stop 0)\n"),
              std::string::npos)
        << run.err;
}

TEST(FileSubmission, SatnogsExportLinesAreSubmittedWithTheirTimes) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    const std::filesystem::path exportFile = scratch / "frames.csv";
    // Two export lines, each a time and a hex frame split by "|" and ended by CR LF, with the time
    // in two different shapes.
    writeWholeFile(exportFile, "2026-11-03 14:02:17.5|" + hexText(Eps) +
                                   "\r\n2026-11-03T14:03:00Z|" + hexText(Obc) + "\r\n");

    const ProgramRun run = runProgram(TAKAHE_DECODE_EXE,
                                      {"--satnogs", "--submit", "--config",
                                       stationConfig(scratch, http).string(), exportFile.string()},
                                      scratch.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<HttpRequest> requests = http.requests();
    ASSERT_EQ(requests.size(), 2U) << run.err;
    // Both time shapes are sent with three decimals: "17.5" as "17.500" and "00Z" as "00.000Z".
    EXPECT_EQ(expectStationFields(requests[0], Eps), "2026-11-03T14:02:17.500Z");
    EXPECT_EQ(expectStationFields(requests[1], Obc), "2026-11-03T14:03:00.000Z");
}

// One wrong configuration: name labels the test instance, option is --submit or --submit-dry-run,
// and messages are the lines expected before the closing summary, each without the program's
// prefix.
struct SettingsCase {
    std::string_view name;
    // Lets gtest print a failing case by its name.
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
    std::string_view option;
    std::string config; // "@URL@" stands for the server's URL
    std::vector<std::string> messages;
};

class SubmissionSettings : public testing::TestWithParam<SettingsCase> {};

// A settings error ends the run before anything is decoded: no request, no output folder.
TEST_P(SubmissionSettings, MissingOrInvalidAreNamedAndNothingIsSent) {
    const SettingsCase& c = GetParam();
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    std::string config = c.config;
    // Only the first "@URL@" is replaced, 5 being its length; a config without it, as in
    // NoSettings, is used as written.
    if (const auto at = config.find("@URL@"); at != std::string::npos)
        config.replace(at, 5, http.url());
    const std::filesystem::path outDir = scratch / "out";
    // A real recording and --out are passed so that a run which got past the settings check would
    // write output, which the checks below would catch.
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE,
                   {std::string(c.option), "--config", writeConfig(scratch, config).string(),
                    "--out", outDir.string(),
                    (std::filesystem::path(TAKAHE_SAMPLES_DIR) / "pass-2026-11-03.kss").string()},
                   scratch.path());

    // Settings errors end with exit 2, as a bad option does in DoesNotGoWithTheLog, while refused
    // or unsent frames end with 1.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    std::string expected;
    // Messages are expected in the listed order; NoSettings needs every missing key reported, not
    // just the first.
    for (const std::string& message : c.messages) expected += "takahe7-decode: " + message + "\n";
    expected += "takahe7-decode: nothing submitted: the SiDS settings of conf.ini are missing or "
                "invalid\n";
    // The whole of standard error must match, so no other line may appear.
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(outDir));
    EXPECT_TRUE(http.requests().empty());
}

// The cases cover no SIDS keys at all, a latitude just outside its range, a URL that is neither
// http nor https, and a bad NORAD ID under --submit-dry-run, which checks the settings even though
// it sends nothing; each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Settings, SubmissionSettings,
    testing::Values(
        SettingsCase{"NoSettings",
                     "--submit",
                     "TCP_PORT=8001\n",
                     {"SIDS_URL: missing", "SIDS_NORAD_ID: missing", "SIDS_CALLSIGN: missing",
                      "SIDS_LATITUDE: missing", "SIDS_LONGITUDE: missing"}},
        SettingsCase{"InvalidLatitude",
                     "--submit",
                     "SIDS_URL=@URL@\nSIDS_NORAD_ID=43880\nSIDS_CALLSIGN=ZL1ABC\n"
                     "SIDS_LATITUDE=-91\nSIDS_LONGITUDE=174.7633\n",
                     {"SIDS_LATITUDE: not a number from -90 to 90"}},
        SettingsCase{"FtpUrl",
                     "--submit",
                     "SIDS_URL=ftp://127.0.0.1/\nSIDS_NORAD_ID=43880\nSIDS_CALLSIGN=ZL1ABC\n"
                     "SIDS_LATITUDE=-36\nSIDS_LONGITUDE=174\n",
                     {"SIDS_URL: not an http:// or https:// URL"}},
        SettingsCase{"DryRunNeedsThemToo",
                     "--submit-dry-run",
                     "SIDS_URL=@URL@\nSIDS_NORAD_ID=x\nSIDS_CALLSIGN=ZL1ABC\n"
                     "SIDS_LATITUDE=-36\nSIDS_LONGITUDE=174\n",
                     {"SIDS_NORAD_ID: not a positive whole number"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SubmissionDryRun, ShowsEachBodyOnALineAndSendsNothing) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    const std::filesystem::path recording = scratch / "pass.kss";
    // One stamp comes before both frames, so both bodies carry the same timestamp.
    const Bytes bytes = kissStream(
        {timestampPart("2022-01-22 10:00:05.000 UTC"), concat({{0}, Obc}), concat({{0}, Eps})});
    writeWholeFile(recording, std::string(bytes.begin(), bytes.end()));

    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE,
        {"--submit-dry-run", "--config", stationConfig(scratch, http).string(), recording.string()},
        scratch.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The bodies are percent-encoded: "/" in the callsign as %2F and ":" in the timestamp as %3A,
    // while "-" and "." stay as they are; each body ends with a newline.
    const std::string station = "&locator=longLat&longitude=174.7633E&latitude=36.8485S\n";
    EXPECT_EQ(run.out, "noradID=43880&source=ZL1ABC%2Fp&timestamp=2022-01-22T10%3A00%3A05.000Z"
                       "&frame=" +
                           hexText(Obc) + station +
                           "noradID=43880&source=ZL1ABC%2Fp&timestamp=2022-01-22T10%3A00%3A05.000Z"
                           "&frame=" +
                           hexText(Eps) + station);
    // A dry run reports how many frames it showed instead of the submission summary.
    EXPECT_NE(run.err.find("Frames shown, not submitted: 2\n"), std::string::npos) << run.err;
    EXPECT_TRUE(http.requests().empty());
}

TEST(SubmissionDryRun, DoesNotGoWithTheLog) {
    const TemporaryFolder scratch;
    // pass.kss is never written and no config is given, yet only the clash of the two options is
    // reported, followed by the usage hint.
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--submit-dry-run", "--log", "pass.kss"}, scratch.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "takahe7-decode: --submit-dry-run shows the requests on standard output; "
                       "it does not go with --log\nTry 'takahe7-decode --help'.\n");
}

TEST(FileSubmission, RefusedFramesAreReportedOnceAndFailTheRun) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    // Every request gets this 400 answer with a JSON body, which the decoder is expected to quote
    // in its report.
    http.setDefaultAnswer({400, "Bad Request", "{\"frame\": [\"rejected\"]}\n", {}});
    const std::filesystem::path recording = scratch / "pass.kss";
    const Bytes bytes = kissStream(
        {timestampPart("2022-01-22 10:00:05.000 UTC"), concat({{0}, Obc}), concat({{0}, Eps})});
    writeWholeFile(recording, std::string(bytes.begin(), bytes.end()));

    const ProgramRun run = runProgram(
        TAKAHE_DECODE_EXE,
        {"--submit", "--config", stationConfig(scratch, http).string(), recording.string()},
        scratch.path());

    // A refused frame fails the run with exit 1, unlike frames left unsent for lack of a time.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(http.requests().size(), 2U);
    const std::string report = "takahe7-decode: SiDS server refused a frame: 400 Bad Request: "
                               "{\"frame\": [\"rejected\"]}\n";
    // Searching again after the first match shows the report is printed once, although both frames
    // were refused.
    const auto first = run.err.find(report);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(report, first + 1), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Frames submitted: 0\nSubmission failed: 2 (refused by the server 2, "
                           "queue full 0, not sent in time 0)\n"),
              std::string::npos)
        << run.err;
}

// With the server away the end of the run waits for the queue; a signal ends that wait.
TEST(FileSubmission, SignalEndsTheWaitForAnAbsentServer) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    http.stop();
    const std::filesystem::path recording = scratch / "pass.kss";
    const Bytes bytes = kissStream(
        {timestampPart("2022-01-22 10:00:05.000 UTC"), concat({{0}, Obc}), concat({{0}, Eps})});
    writeWholeFile(recording, std::string(bytes.begin(), bytes.end()));
    // Started in the background because with the server away the run waits for its queue and needs
    // a signal to end.
    ChildProcess decoder = startDecoder(
        {"--submit", "--config", stationConfig(scratch, http).string(), recording.string()},
        scratch);
    endTheWaitForAnAbsentServer(decoder, 2, "2 frames");
}

TEST(FileSubmission, WithoutSubmitNothingIsSent) {
    const TemporaryFolder scratch;
    LoopbackHttpServer http;
    const std::filesystem::path recording = scratch / "pass.kss";
    const Bytes bytes =
        kissStream({timestampPart("2022-01-22 10:00:05.000 UTC"), concat({{0}, Obc})});
    writeWholeFile(recording, std::string(bytes.begin(), bytes.end()));
    // The config has complete settings and a SIDS_SUBMIT=YES line, but without --submit nothing is
    // submitted.
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE,
                   {"--config",
                    writeConfig(scratch, "SIDS_URL=" + http.url() + "\n" +
                                             std::string(StationKeys) + "SIDS_SUBMIT=YES\n")
                        .string(),
                    recording.string()},
                   scratch.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Without submission no summary line is printed at all.
    EXPECT_EQ(run.err.find("Frames submitted"), std::string::npos) << run.err;
    EXPECT_TRUE(http.requests().empty());
}

} // namespace
} // namespace takahe::test
