// takahe7-archive fetch against a SatNOGS DB that the test plays on the loopback interface:
// linked pages newest first through a server that asks for patience, the incremental start of a
// second fetch, a refused token, a stop during a transfer, and the token kept out of every
// output and file.
#include "archive_runs.h"
#include "support/bounded_wait.h"
#include "support/loopback_http_server.h"
#include "system/hex_text.h"
#include "system/utc_time.h"
#include "tools/sample_pass.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Token = "Zq8s3cr3tT0kenF0rTak4he7x9";
constexpr tools::SamplePassSettings Pass{.frameCount = 60, .seed = 17};
constexpr std::array<std::string_view, 2> Observers{"ZL1ABC-RF82", "VK2XYZ-7"};
constexpr std::size_t FramesPerPage = 20;
constexpr std::int64_t TwoDaysMs = 2 * 86'400'000;

std::string isoText(std::int64_t ms, system::UtcShape shape = system::UtcShape::Iso) {
    return system::utcText(system::utcTimeOf(ms), shape);
}

struct PassMember {
    std::string json;
    std::int64_t ms;
    std::string_view observer;
};

// The pass as SatNOGS DB hands it out, newest first; every other frame heard by another station.
std::vector<PassMember> passMembers() {
    std::vector<PassMember> members;
    tools::forEachPassFrame(Pass, [&members](std::size_t i, std::uint64_t receivedMs,
                                             std::span<const std::uint8_t> frame) {
        const auto ms = static_cast<std::int64_t>(receivedMs);
        members.push_back({R"({"sat_id":"TAKA-7","norad_cat_id":99999,"observer":")" +
                               std::string(Observers[i % 2]) + R"(","frame":")" +
                               system::hexText(frame.subspan(1)) + R"(","timestamp":")" +
                               isoText(ms) + R"(","transmitter":"9k6 FSK"})",
                           ms, Observers[i % 2]});
    });
    std::reverse(members.begin(), members.end());
    return members;
}

std::string pageBody(const std::vector<PassMember>& members, std::size_t first, std::size_t count) {
    std::string body = "[";
    for (std::size_t i = first; i < std::min(first + count, members.size()); ++i)
        body += (i == first ? "" : ",") + members[i].json;
    return body + "]";
}

std::string linkTo(const std::string& url) {
    return "Link: <" + url + R"(>; rel="next")";
}

std::string settingsFor(const LoopbackHttpServer& server) {
    return "SATNOGS_DB_URL=" + server.url("/api/") + "\nSATNOGS_DB_TOKEN=" + std::string(Token) +
           "\nSIDS_NORAD_ID=99999\n";
}

// The files under folder that hold the token, by name; conf.ini, where it belongs, aside.
std::vector<std::string> filesHoldingToken(const fs::path& folder) {
    std::vector<std::string> holding;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != "conf.ini" &&
            readWholeFile(entry.path()).find(Token) != std::string::npos)
            holding.push_back(entry.path().string());
    return holding;
}

class ArchiveFetch : public testing::Test {
protected:
    LoopbackHttpServer server;
    ArchiveScratch scratch{settingsFor(server)};
    const std::vector<PassMember> members = passMembers();

    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    void expectNoToken(const std::vector<ProgramRun>& runs) const {
        for (const ProgramRun& run : runs)
            EXPECT_EQ((run.out + run.err).find(Token), std::string::npos) << run.out << run.err;
        EXPECT_EQ(filesHoldingToken(scratch.folder()), std::vector<std::string>{});
    }
};

// Three linked pages, a 429 with Retry-After and a 500 on the way: every frame once, with the
// station that heard it and its time, read back exactly as takahe7-decode --satnogs reads an
// export of the same frames.
TEST_F(ArchiveFetch, StoresEveryFrameOnceAsAnExportOfTheSameFramesDecodes) {
    const std::string second = server.url("/api/telemetry/?satellite=99999&page=2&format=json");
    const std::string third = server.url("/api/telemetry/?satellite=99999&page=3&format=json");
    server.queueAnswers({
        {200, "OK", pageBody(members, 0, FramesPerPage), {linkTo(second)}},
        {429, "Too Many Requests", "", {"Retry-After: 1"}},
        {200, "OK", pageBody(members, FramesPerPage, FramesPerPage), {linkTo(third)}},
        {500, "Internal Server Error", "", {}},
        {200, "OK", pageBody(members, 2 * FramesPerPage, FramesPerPage), {}},
    });

    const ProgramRun fetch = scratch.run({"fetch"});

    ASSERT_EQ(fetch.exitCode, 0) << fetch.err;
    EXPECT_EQ(reportValue(fetch.out, "Pages"), "3") << fetch.out;
    EXPECT_EQ(reportValue(fetch.out, "Frames fetched"), "60");
    EXPECT_EQ(reportValue(fetch.out, "Frames added"), "60");
    EXPECT_NE(fetch.err.find("429 Too Many Requests; asking again in 1 s"), std::string::npos)
        << fetch.err;
    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].target, "/api/telemetry/?satellite=99999&format=json")
        << "an archive without SatNOGS DB frames asks from the beginning";
    for (const HttpRequest& request : requests)
        EXPECT_EQ(request.header("authorization"), "Token " + std::string(Token));

    const ProgramRun stats = scratch.run({"stats"});
    EXPECT_EQ(reportValue(stats.out, "Frames"), "60") << stats.out;
    for (const std::string_view observer : Observers) {
        std::vector<std::int64_t> heard;
        for (const PassMember& member : members)
            if (member.observer == observer) heard.push_back(member.ms);
        EXPECT_EQ(reportValue(stats.out, "  SatNOGS DB: " + std::string(observer)),
                  std::to_string(heard.size()) + " receptions, " + isoText(heard.back()) + " to " +
                      isoText(heard.front()))
            << stats.out;
    }

    const fs::path exportPath = scratch.folder() / "frames.csv";
    writeWholeFile(exportPath, tools::makeSatnogsExport(Pass));
    const ProgramRun decoded = scratch.decode(
        {"--satnogs", "--out", (scratch.folder() / "decoded").string(), exportPath.string()});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const ProgramRun exported =
        scratch.run({"export", "--out", (scratch.folder() / "exported").string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    for (const std::string_view name : {"obc.csv", "adb.csv", "comms.csv", "eps.csv"}) {
        const std::string expected = readWholeFile(scratch.folder() / "decoded" / name);
        EXPECT_FALSE(csvRows(expected).empty()) << name;
        EXPECT_EQ(readWholeFile(scratch.folder() / "exported" / name), expected) << name;
    }
    expectNoToken({fetch, stats, decoded, exported});
}

// The next fetch asks again from two days before the newest frame fetched, since SatNOGS DB
// takes in its stations' frames late, and the frames it gets again are skipped. --from and --to
// name the span instead, a date given to --to to the end of its day.
TEST_F(ArchiveFetch, ASecondFetchStartsTwoDaysBeforeTheNewestFrameAndAddsNone) {
    const std::string allFrames = pageBody(members, 0, members.size());
    server.queueAnswers(
        {{200, "OK", allFrames, {}}, {200, "OK", allFrames, {}}, {200, "OK", "[]", {}}});

    const ProgramRun first = scratch.run({"fetch"});
    const ProgramRun second = scratch.run({"fetch"});
    const ProgramRun spanned = scratch.run({"fetch", "--from", "2026-10-01", "--to", "2026-10-02"});

    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(reportValue(second.out, "Frames added"), "0") << second.out;
    EXPECT_EQ(reportValue(second.out, "Receptions already archived, skipped"), "60");
    EXPECT_EQ(spanned.exitCode, 0) << spanned.err;
    const std::vector<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    const std::int64_t newestMs = members.front().ms;
    EXPECT_EQ(requests[1].target, "/api/telemetry/?satellite=99999&start=" +
                                      isoText(newestMs - TwoDaysMs, system::UtcShape::IsoSeconds) +
                                      "&format=json");
    EXPECT_EQ(requests[2].target, "/api/telemetry/?satellite=99999&start=2026-10-01T00:00:00Z"
                                  "&end=2026-10-02T23:59:59Z&format=json");
    EXPECT_EQ(reportValue(scratch.run({"stats"}).out, "Receptions"), "60");
    expectNoToken({first, second, spanned});
}

// A token the server refuses ends the fetch with the key named, and status 1; the server saying
// the token back does not bring it into a message.
TEST_F(ArchiveFetch, ARefusedTokenEndsWithStatusOneNamingTheKey) {
    server.queueAnswers({{401,
                          "Unauthorized",
                          R"({"detail":"Invalid token )" + std::string(Token) + R"(."})",
                          {}}});

    const ProgramRun fetch = scratch.run({"fetch"});

    EXPECT_EQ(fetch.exitCode, 1);
    EXPECT_NE(fetch.err.find("SATNOGS_DB_TOKEN"), std::string::npos) << fetch.err;
    EXPECT_NE(fetch.err.find("401 Unauthorized"), std::string::npos) << fetch.err;
    EXPECT_EQ(reportValue(fetch.out, "Frames added"), "0") << fetch.out;
    EXPECT_EQ(server.requests().size(), 1U) << "a refused token is not tried again";
    expectNoToken({fetch});
}

// SIGINT while a page is on its way: the fetch stops at once, the pages before it stay in the
// archive, and the older rest is named.
TEST_F(ArchiveFetch, ASignalDuringATransferKeepsWhatWasFetched) {
    const std::string second = server.url("/api/telemetry/?satellite=99999&page=2&format=json");
    server.queueAnswers({{200, "OK", pageBody(members, 0, FramesPerPage), {linkTo(second)}},
                         {200, "OK", "", {}, true}});
    ChildProcess fetch(scratch.words({"fetch"}), scratch.runsFolder() / "fetch.out",
                       scratch.runsFolder() / "fetch.err");
    ASSERT_TRUE(fetch.isStarted());
    ASSERT_TRUE(server.waitForRequests(2));

    fetch.sendSignal(SIGINT);

    EXPECT_EQ(fetch.waitForExitCode(), 1) << fetch.err();
    EXPECT_EQ(reportValue(fetch.out(), "Frames added"), "20") << fetch.out();
    EXPECT_NE(fetch.err().find("takahe7-archive: stopped by SIGINT\n"), std::string::npos)
        << fetch.err();
    const std::int64_t oldestFetchedMs = members[FramesPerPage - 1].ms;
    const std::int64_t wholeSecondMs = (oldestFetchedMs + 999) / 1000 * 1000;
    EXPECT_NE(fetch.err().find("The older rest: takahe7-archive fetch --to " +
                               isoText(wholeSecondMs, system::UtcShape::IsoSeconds) + "\n"),
              std::string::npos)
        << fetch.err();
    EXPECT_EQ(reportValue(scratch.run({"stats"}).out, "Frames"), "20");
}

} // namespace
} // namespace takahe::test
