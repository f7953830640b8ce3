// The parts of the station soak benchmark around the two receivers: numbered frames, a KISS
// server in a thread of its own that restarts now and then, and takahe7-decode --station as a
// child whose standard error is read as it writes it and whose disk can be made full.
#pragma once

#include "support/child_process.h"
#include "support/files.h"
#include "support/loopback_server.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace takahe::bench {

// Telemetry frames of a pass, each made unique by its number in bytes 19 to 22 of the frame
// (after the command byte and the addresses, where the unit's counter lies and the decoder does
// not read).
class FrameSource {
public:
    FrameSource();
    // The KISS frame numbered index, escaped between FENDs, appended to out.
    void appendKissFrame(std::uint64_t index, std::vector<std::uint8_t>& out) const;

private:
    std::vector<std::vector<std::uint8_t>> m_parts; // command byte and AX.25 frame
};

// The number of a frame of FrameSource (command byte first, un-escaped).
[[nodiscard]] std::optional<std::uint64_t> frameSequence(std::span<const std::uint8_t> frame);

struct FeedPlan {
    std::uint64_t frames = 0;
    std::uint64_t restartEvery = 0;
    double framesPerSecond = 0;               // 0: as fast as the client takes them
    std::vector<std::uint64_t> checkpoints{}; // frame counts after which onCheckpoint runs
};

class FeedServer {
public:
    struct Restart {
        std::uint64_t count = 0;
        std::uint64_t bytesOfEndedConnection = 0;
    };

    FeedServer(const FrameSource& source, FeedPlan plan);
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    [[nodiscard]] bool isListening() const { return m_port != 0; }
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    // Runs on the server's thread once the frames up to a checkpoint are sent; may wait.
    void onCheckpoint(std::function<void(std::uint64_t sent)> handler) {
        m_onCheckpoint = std::move(handler);
    }
    void start();

    // Every frame sent, or the server gave up (failure() says why).
    [[nodiscard]] bool isDone() const noexcept { return m_isDone; }
    [[nodiscard]] std::string failure() const;
    [[nodiscard]] Restart lastRestart() const;

private:
    void run();
    void fail(std::string why);

    const FrameSource& m_source;
    FeedPlan m_plan;
    std::unique_ptr<test::LoopbackServer> m_server;
    std::uint16_t m_port = 0;
    std::function<void(std::uint64_t)> m_onCheckpoint;
    std::atomic<bool> m_isDone = false;
    mutable std::mutex m_mutex;
    Restart m_restart;
    std::string m_failure;
    std::thread m_thread;
};

// A folder for the run: kept where asked, else removed at the end.
class WorkFolder {
public:
    explicit WorkFolder(const std::optional<std::filesystem::path>& keep);
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::optional<test::TemporaryFolder> m_temporary;
    std::filesystem::path m_path;
};

struct StationEnd {
    int exitCode = -1;
    std::uint64_t frames = 0; // of its last status line
    std::uint64_t framesNotRecorded = 0;
    std::uint64_t framesNotArchived = 0;
    // The recording's and the archive's trouble told as it started, and the recording's end.
    bool isTroubleTold = false;
};

class StationChild {
public:
    // A conf.ini in work for a server on port, recordings and the archive in work; status
    // lines every second.
    StationChild(const std::filesystem::path& work, std::uint16_t port,
                 const std::string& decodeProgram);
    ~StationChild();
    StationChild(const StationChild&) = delete;
    StationChild& operator=(const StationChild&) = delete;

    [[nodiscard]] bool isStarted() const { return m_child && m_child->isStarted(); }
    [[nodiscard]] pid_t pid() const { return m_child->pid(); }
    // The frames its last status line counts.
    [[nodiscard]] std::uint64_t frames() const noexcept { return m_frames; }
    // Waits until a status line counts at least count frames.
    void waitForFrames(std::uint64_t count) const;
    // Every write to a file fails (its file size limit 0), or none does; returns the UTC time
    // of the change in milliseconds since 1970.
    std::int64_t setDiskFull(bool isFull) const;
    // SIGTERM, the end, and what its last lines say.
    [[nodiscard]] StationEnd stop();

private:
    void readErrors();

    std::filesystem::path m_work;
    int m_readEnd = -1;
    int m_writeEnd = -1; // held open, so that the reader sees no end before the child's
    std::optional<test::ChildProcess> m_child;
    std::atomic<std::uint64_t> m_frames = 0;
    mutable std::mutex m_mutex;
    std::string m_errors;
    std::thread m_reader;
};

} // namespace takahe::bench
