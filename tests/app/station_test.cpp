// takahe7-decode --station as a service runs it: its settings from a conf.ini, a KISS server and a
// SiDS server that the test plays on the loopback interface, and the service manager's socket
// in NOTIFY_SOCKET. Status lines come every second here (TAKAHE7_STATUS_SECONDS), not every
// STATUS_MINUTES.
#include "archive/archive.h"
#include "support/child_process.h"
#include "support/crashed_archive.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "support/loopback_http_server.h"
#include "support/loopback_server.h"
#include "support/recording_sink.h"
#include "support/service_manager_socket.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using decoding::FrameType;

// A keep-alive every 100 ms: the manager's watchdog is twice that.
constexpr std::string_view WatchdogUs = "200000";

class Station : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.isListening()); }

    // The station with the conf.ini lines; the manager listens, with a watchdog.
    [[nodiscard]] ChildProcess start(const std::string& configLines) {
        writeWholeFile(config, configLines);
        return ChildProcess({TAKAHE_DECODE_EXE, "--station", "--config", config.string()},
                            scratch / "stdout.bin", scratch / "stderr.bin",
                            {.environment = {{"TAKAHE7_STATUS_SECONDS", "1"},
                                             {"NOTIFY_SOCKET", manager.path()},
                                             {"WATCHDOG_USEC", std::string(WatchdogUs)},
                                             {"WATCHDOG_PID", std::nullopt},
                                             {"XDG_DATA_HOME", (scratch / "data").string()}}});
    }

    [[nodiscard]] static std::string serverLines(const LoopbackServer& server) {
        return "TCP_SERVER=127.0.0.1\nTCP_PORT=" + std::to_string(server.port()) + "\n";
    }

    // Waits until a datagram for which isWanted holds has come; notifications then holds
    // every datagram so far.
    bool waitForNotification(const std::function<bool(const std::string&)>& isWanted) {
        return waitUntil([&] {
            notifications = manager.received();
            return std::any_of(notifications.begin(), notifications.end(), isWanted);
        });
    }

    // Waits until the station has written a status line that starts with start; returns it.
    static std::string waitForStatusLine(const ChildProcess& station, std::string_view start) {
        const std::string wanted = "Status: " + std::string(start);
        std::string line;
        (void)waitUntil([&] {
            const std::string err = station.err();
            const std::size_t at = err.rfind("\n" + wanted);
            if (at == std::string::npos) return false;
            const std::size_t end = err.find('\n', at + 1);
            if (end == std::string::npos) return false;
            line = err.substr(at + 1, end - at - 1);
            return true;
        });
        return line;
    }

    TemporaryFolder scratch;
    const std::filesystem::path config = scratch / "station.ini";
    ServiceManagerSocket manager;
    std::vector<std::string> notifications;
};

Bytes withoutCommandByte(const Bytes& part) {
    return {part.begin() + 1, part.end()};
}

// A pass, the modem's restart and another pass: every frame recorded (a file per connection),
// archived and counted in the status lines, which also go to the manager with READY=1 first and
// keep-alives between; SIGTERM ends the station cleanly with a last status line.
TEST_F(Station, ReceivesRecordsArchivesAndReportsThroughARestart) {
    std::optional<LoopbackServer> server(std::in_place);
    ASSERT_TRUE(server->isListening());
    const std::uint16_t port = server->port();
    const std::string endpoint = server->endpoint();
    const std::filesystem::path recordings = scratch / "recordings";
    const std::filesystem::path archiveFile = scratch / "archive.sqlite";
    ChildProcess station = start(serverLines(*server) + "RECORD_PATH=" + recordings.string() +
                                 "\nARCHIVE_PATH=" + archiveFile.string() + "\n");
    ASSERT_TRUE(waitForNotification([&](const std::string& datagram) {
        return datagram == "READY=1\nSTATUS=Connecting to " + endpoint;
    })) << station.err();

    ASSERT_TRUE(server->acceptClient()) << station.err();
    ASSERT_TRUE(server->send(
        kissStream({telemetryPart(FrameType::Obc, 1), telemetryPart(FrameType::Eps, 2)})));
    ASSERT_TRUE(server->send(kissFrame(ax25Frame(3, 20)))); // too short, but received
    const std::string line = waitForStatusLine(station, "3 frames, ");
    EXPECT_NE(line.find("; last frame at 20"), std::string::npos) << line;
    EXPECT_NE(line.find(" UTC; connected to " + endpoint + "; recording to " + recordings.string() +
                        "/takahe7-"),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(".kss; archive: 3 frames added, 0 receptions added; SiDS off"))
        << line;

    // The modem restarts: its server goes away and comes back on the same port.
    server.reset();
    server.emplace(LoopbackServer::Family::Ipv4, port);
    ASSERT_TRUE(server->acceptClient()) << station.err();
    ASSERT_TRUE(server->send(kissStream({telemetryPart(FrameType::Obc, 4)})));
    (void)waitForStatusLine(station, "4 frames, ");
    ASSERT_TRUE(
        waitForNotification([](const std::string& datagram) { return datagram == "WATCHDOG=1"; }));
    ASSERT_TRUE(waitForNotification(
        [](const std::string& datagram) { return datagram.starts_with("STATUS=4 frames, "); }));
    station.sendSignal(SIGTERM);

    EXPECT_EQ(station.waitForExitCode(), 0) << station.err();
    const std::string err = station.err();
    const std::size_t closed =
        err.find("Connection closed by " + endpoint + "; trying again in 1 s\n");
    ASSERT_NE(closed, std::string::npos) << err;
    EXPECT_NE(err.find("\nConnected to " + endpoint + "\n", closed), std::string::npos) << err;
    // The summary's count is of frames long enough to decode, as for --connect.
    EXPECT_NE(err.find("Stopped by SIGTERM\nData frames: 3\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\nArchive: 4 frames added, 0 receptions added, 0 already archived (" +
                       archiveFile.string() + ")\n"),
              std::string::npos)
        << err;
    const std::size_t lastLine = err.rfind("\nStatus: 4 frames, 0 since the last status; ");
    ASSERT_NE(lastLine, std::string::npos) << err;
    EXPECT_EQ(err.find('\n', lastLine + 1), err.size() - 1) << "the status line comes last";
    EXPECT_TRUE(waitForNotification([](const std::string& datagram) {
        return datagram.starts_with("STOPPING=1\nSTATUS=Stopping (SIGTERM)");
    }));
    EXPECT_EQ(notifications.front().substr(0, 8), "READY=1\n") << "READY=1 before anything else";

    const std::vector<std::string> files = folderEntries(recordings);
    ASSERT_EQ(files.size(), 2U);
    const std::vector<TappedFrame> first = framesOfKissRecording(recordings / files[0]);
    const std::vector<TappedFrame> second = framesOfKissRecording(recordings / files[1]);
    ASSERT_EQ(first.size(), 3U);
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(first[2].ax25, ax25Frame(3, 20));
    EXPECT_EQ(second[0].ax25, withoutCommandByte(telemetryPart(FrameType::Obc, 4)));

    auto archive = archive::Archive::open(archiveFile, {.access = archive::Access::ReadOnly});
    ASSERT_TRUE(archive) << archive.error().message;
    const auto stats = archive.value().stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 4);
    const auto problems = archive.value().check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

// SIGTERM while frames wait for an unreachable SiDS server: the manager hears that the station
// stops, keep-alives go on through the drain, and once the server is back the queue goes out
// and the station ends with exit status 0.
TEST_F(Station, StopsByDrainingTheSidsQueueWhileKeepingAlive) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer sids;
    ASSERT_TRUE(sids.isListening());
    sids.stop();
    ChildProcess station =
        start(serverLines(server) + "RECORD=NO\nARCHIVE=NO\nSIDS_URL=" + sids.url() +
              "\nSIDS_NORAD_ID=99999\nSIDS_CALLSIGN=ZL1ABC\n"
              "SIDS_LATITUDE=-36.8485\nSIDS_LONGITUDE=174.7633\n"
              "SIDS_SUBMIT=YES\n");
    ASSERT_TRUE(server.acceptClient()) << station.err();
    ASSERT_TRUE(server.send(
        kissStream({telemetryPart(FrameType::Obc, 1), telemetryPart(FrameType::Adb, 2)})));
    const std::string line = waitForStatusLine(station, "2 frames, ");
    EXPECT_TRUE(line.ends_with("recording off (RECORD=NO); archive off (ARCHIVE=NO); SiDS: 0 "
                               "sent, 2 queued, 0 failed"))
        << line;
    station.sendSignal(SIGTERM);

    ASSERT_TRUE(waitForNotification([](const std::string& datagram) {
        return datagram ==
               "STOPPING=1\nSTATUS=Stopping (SIGTERM): sending 2 queued frames to the SiDS server";
    })) << station.err();
    const std::size_t stoppingAt = notifications.size();
    ASSERT_TRUE(waitForNotification([&](const std::string&) {
        return std::find(notifications.begin() + static_cast<std::ptrdiff_t>(stoppingAt),
                         notifications.end(), "WATCHDOG=1") != notifications.end();
    })) << "no keep-alive during the drain";
    ASSERT_TRUE(sids.restart());

    EXPECT_EQ(station.waitForExitCode(), 0) << station.err();
    EXPECT_EQ(sids.requests().size(), 2U);
    const std::string err = station.err();
    EXPECT_NE(err.find("Frames submitted: 2\n"), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("; SiDS: 2 sent, 0 queued, 0 failed\n")) << err;
    EXPECT_NE(err.find("\nStatus: 2 frames, 0 since the last status; last frame at "),
              std::string::npos)
        << err;
}

// Without a manager listening the station says so once and runs on.
TEST_F(Station, TellsANotificationFailureOnceAndGoesOn) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    writeWholeFile(config, serverLines(server) + "RECORD=NO\nARCHIVE=NO\n");
    ChildProcess station({TAKAHE_DECODE_EXE, "--station", "--config", config.string()},
                         scratch / "stdout.bin", scratch / "stderr.bin",
                         {.environment = {{"TAKAHE7_STATUS_SECONDS", "1"},
                                          {"NOTIFY_SOCKET", (scratch / "gone").string()},
                                          {"WATCHDOG_USEC", std::string(WatchdogUs)},
                                          {"WATCHDOG_PID", std::nullopt}}});
    ASSERT_TRUE(server.acceptClient());
    (void)waitForStatusLine(station, "0 frames, ");
    (void)waitForStatusLine(station, "0 frames, 0 since the last status; no frame yet; connected");
    station.sendSignal(SIGINT);

    EXPECT_EQ(station.waitForExitCode(), 0) << station.err();
    const std::string err = station.err();
    const std::string told = "takahe7-decode: cannot notify the service manager: ";
    const std::size_t first = err.find(told);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(told, first + 1), std::string::npos) << err;
}

// An archive that will not open at the start (here a letter where the file should be) does not
// stop the station: it receives and records, says so on standard error, in its status lines and
// to the manager, and tries the archive again with its backoff, archiving once it opens.
TEST_F(Station, KeepsReceivingWhileItsArchiveCannotBeOpenedAndArchivesOnceItCan) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    const std::filesystem::path recordings = scratch / "recordings";
    const std::filesystem::path archiveFile = scratch / "archive.sqlite";
    writeWholeFile(archiveFile, "a letter, not an archive\n");
    const std::string reason = archiveFile.string() +
                               ": not opened as an archive: it is not an SQLite database; the "
                               "file is left as it is";
    ChildProcess station = start(serverLines(server) + "RECORD_PATH=" + recordings.string() +
                                 "\nARCHIVE_PATH=" + archiveFile.string() + "\n");
    ASSERT_TRUE(waitForNotification([&](const std::string& datagram) {
        return datagram == "READY=1\nSTATUS=Connecting to " + server.endpoint() +
                               "; archive not open, trying again (" + reason + ")";
    })) << station.err();
    ASSERT_TRUE(server.acceptClient()) << station.err();
    ASSERT_TRUE(server.send(
        kissStream({telemetryPart(FrameType::Obc, 1), telemetryPart(FrameType::Eps, 2)})));
    const std::string waiting = waitForStatusLine(station, "2 frames, ");
    EXPECT_NE(waiting.find("; archive not open, trying again (" + reason +
                           "), 2 frames not archived; SiDS off"),
              std::string::npos)
        << waiting;

    // The letter goes: the next attempt makes a new archive there.
    std::filesystem::remove(archiveFile);
    ASSERT_TRUE(waitUntil([&] {
        return station.err().find("opened; frames are") != std::string::npos;
    })) << station.err();
    ASSERT_TRUE(server.send(kissStream({telemetryPart(FrameType::Adb, 3)})));
    (void)waitForStatusLine(station, "3 frames, ");
    const std::string archiving = waitForStatusLine(station, "3 frames, 0 since");
    EXPECT_TRUE(archiving.ends_with("; archive: 1 frames added, 0 receptions added, 2 frames not "
                                    "archived; SiDS off"))
        << archiving;
    station.sendSignal(SIGTERM);

    // Frames were not archived: a failure, as when the disk is full, but every one is recorded.
    EXPECT_EQ(station.waitForExitCode(), 1) << station.err();
    const std::string err = station.err();
    EXPECT_NE(err.find("takahe7-decode: " + reason +
                       "; receiving without the archive, trying it again in 1 s\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("trying the archive again"), std::string::npos)
        << "the same reason is told once: " << err;
    EXPECT_NE(err.find("takahe7-decode: archive " + archiveFile.string() +
                       " opened; frames are archived from now on (2 received before are not)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\nArchive: 1 frames added, 0 receptions added, 0 already archived (" +
                       archiveFile.string() + ")\nFrames not archived: 2\n"),
              std::string::npos)
        << err;
    const std::vector<std::string> files = folderEntries(recordings);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(framesOfKissRecording(recordings / files[0]).size(), 3U);
    auto archive = archive::Archive::open(archiveFile, {.access = archive::Access::ReadOnly});
    ASSERT_TRUE(archive) << archive.error().message;
    EXPECT_EQ(archive.value().stats().value().frames, 1);
}

// A power cut inside a checkpoint leaves an archive that the station opens at its next start,
// with every frame it held, and goes on archiving into.
TEST_F(Station, OpensAnArchiveKilledInsideACheckpoint) {
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    const std::filesystem::path archiveFile = scratch / "archive.sqlite";
    const CrashedArchive crashed =
        archiveKilledInCheckpoint(TAKAHE_CHECKPOINT_CRASH_EXE, archiveFile, 3000);
    ASSERT_EQ(crashed.problem, "");
    ChildProcess station =
        start(serverLines(server) + "RECORD=NO\nARCHIVE_PATH=" + archiveFile.string() + "\n");
    ASSERT_TRUE(server.acceptClient()) << station.err();
    ASSERT_TRUE(server.send(kissStream({telemetryPart(FrameType::Obc, 1)})));
    const std::string line = waitForStatusLine(station, "1 frames, ");
    EXPECT_TRUE(line.ends_with("; archive: 1 frames added, 0 receptions added; SiDS off")) << line;
    station.sendSignal(SIGTERM);

    EXPECT_EQ(station.waitForExitCode(), 0) << station.err();
    auto archive = archive::Archive::open(archiveFile, {.access = archive::Access::ReadOnly});
    ASSERT_TRUE(archive) << archive.error().message;
    EXPECT_EQ(archive.value().stats().value().frames, 3001);
    const auto problems = archive.value().check(archive::CheckScope::Every);
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

struct SettingsCase {
    std::string_view name;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
    std::string configLines; // "<port>" stands for the test server's port
    int expectedExitCode;
    std::string expectedErr; // "<config>" stands for the conf.ini's path, "<dir>" for scratch
};

class StationSettings : public testing::TestWithParam<SettingsCase> {};

// What the station cannot do is said before it asks the server anything.
TEST_P(StationSettings, AreRefusedBeforeAnyConnection) {
    const TemporaryFolder scratch;
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    const auto substitute = [&](std::string text) {
        for (const auto& [word, value] :
             {std::pair<std::string, std::string>{"<port>", std::to_string(server.port())},
              {"<config>", (scratch / "station.ini").string()},
              {"<dir>", scratch.path().string()}}) {
            for (std::size_t at = text.find(word); at != std::string::npos;
                 at = text.find(word, at + value.size()))
                text.replace(at, word.size(), value);
        }
        return text;
    };
    writeWholeFile(scratch / "station.ini", substitute(GetParam().configLines));
    writeWholeFile(scratch / "not-an-archive.sqlite", "a letter, not an archive\n");
    const ProgramRun run =
        runProgram(TAKAHE_DECODE_EXE, {"--station", "--config", (scratch / "station.ini").string()},
                   scratch.path(), {.environment = {{"XDG_DATA_HOME", scratch.path().string()}}});

    EXPECT_EQ(run.exitCode, GetParam().expectedExitCode);
    EXPECT_EQ(run.err, substitute(GetParam().expectedErr));
    EXPECT_FALSE(server.hasWaitingClient()) << "the server was never asked";
}

INSTANTIATE_TEST_SUITE_P(
    Station, StationSettings,
    testing::Values(
        SettingsCase{"NoPort", "TCP_SERVER=127.0.0.1\n", 2,
                     "takahe7-decode: no KISS server to connect to: set TCP_PORT (1 to 65535) in "
                     "<config>\n"},
        SettingsCase{"PortOutOfRange", "TCP_SERVER=127.0.0.1\nTCP_PORT=70000\n", 2,
                     "takahe7-decode: no KISS server to connect to: set TCP_PORT (1 to 65535) in "
                     "<config>\n"},
        SettingsCase{"NoServer", "TCP_PORT=<port>\n", 2,
                     "takahe7-decode: no KISS server to connect to: set TCP_SERVER in <config>\n"},
        // Each SiDS key at fault is named, as --submit names them.
        SettingsCase{"SidsAskedForWithoutItsKeys",
                     "TCP_SERVER=127.0.0.1\nTCP_PORT=<port>\nSIDS_SUBMIT=yes\nSIDS_NORAD_ID=99999\n"
                     "SIDS_CALLSIGN=ZL1ABC\nSIDS_LATITUDE=-36.8\nSIDS_LONGITUDE=174.7\n",
                     2,
                     "takahe7-decode: SIDS_URL: missing\n"
                     "takahe7-decode: nothing submitted: the SiDS settings of conf.ini are "
                     "missing or invalid\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
