// The servers send in batches of a few hundred frames, so a receiver that keeps up reads full
// blocks; the station's standard error is a pipe, so that its messages still get out while its
// files cannot be written.
#include "station_soak_feed.h"

#include "acquisition/kiss_unescape.h"
#include "decoding/frame_type.h"
#include "system/utc_time.h"
#include "tools/pass_model.h"
#include "tools/telemetry_frame_encoder.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace takahe::bench {
namespace {

// Frame contents repeat every 1000 indices, since appendKissFrame picks part index % 1000; only
// the sequence bytes tell two copies apart.
constexpr std::size_t DistinctFrames = 1000;
// writeSequence and frameSequence both use this offset, so a frame shorter than 23 bytes carries
// no number.
constexpr std::size_t SequenceIndex = 19; // four bytes, big-endian
// At most 256 frames go into one send; a connection's end or a checkpoint can cut a batch shorter.
constexpr std::uint64_t BatchFrames = 256;
// A receiver busy with a full disk or a restart may take a while to read again.
constexpr std::chrono::seconds ServerWait{120};

// Keeps the low 32 bits of index, most significant byte first: index 1003 (0x3EB) becomes 00 00 03
// EB at bytes 19 to 22. The frame must be at least 23 bytes long, which is not checked here.
void writeSequence(std::uint64_t index, std::vector<std::uint8_t>& frame) {
    for (std::size_t i = 0; i < 4; ++i)
        frame[SequenceIndex + i] = static_cast<std::uint8_t>(index >> (8U * (3 - i)));
}

// strtoull skips leading blanks, reads decimal digits up to the first non-digit, and gives 0 when
// no digit follows.
std::uint64_t leadingNumber(const std::string& text, std::size_t at) {
    return std::strtoull(text.c_str() + at, nullptr, 10);
}

// The number after the last line that starts with prefix; 0 when there is none.
std::uint64_t lastNumberAfter(const std::string& text, const std::string& prefix) {
    // The search includes the newline, so a match at the very start of text is not found;
    // readErrors puts "\n" before every kept line, so each of those lines can match. For "\nFrames
    // not recorded: 12\nFrames not recorded: 40" the result is 40.
    const std::size_t at = text.rfind("\n" + prefix);
    return at == std::string::npos ? 0 : leadingNumber(text, at + 1 + prefix.size());
}

} // namespace

// Cycles the four frame types over the 1000 frames. Frame i samples the model at time i * 2, so
// the samples run from 0 to 1998 against the model's second argument of 2000.
FrameSource::FrameSource() {
    constexpr std::array Types{decoding::FrameType::Eps, decoding::FrameType::Obc,
                               decoding::FrameType::Comms, decoding::FrameType::Adb};
    tools::PassModel model(11, static_cast<double>(DistinctFrames) * 2);
    for (std::size_t i = 0; i < DistinctFrames; ++i) {
        const decoding::FrameType type = Types[i % Types.size()];
        m_parts.push_back(tools::encodeTelemetryFrame(
            type, model.sample(type, static_cast<double>(i) * 2), static_cast<std::uint16_t>(i)));
    }
}

// The stored part is copied into a per-thread scratch vector before it is numbered, so m_parts is
// never changed and the vector's capacity is reused on later calls. Index 1003 takes part 3 and is
// numbered 1003.
void FrameSource::appendKissFrame(std::uint64_t index, std::vector<std::uint8_t>& out) const {
    thread_local std::vector<std::uint8_t> frame;
    frame = m_parts[index % m_parts.size()];
    writeSequence(index, frame);
    acquisition::appendKissFrame(out, frame);
}

// Reverses writeSequence: bytes 00 00 03 EB give 1003. An index past 2^32 comes back as the index
// modulo 2^32.
std::optional<std::uint64_t> frameSequence(std::span<const std::uint8_t> frame) {
    if (frame.size() < SequenceIndex + 4) return std::nullopt;
    std::uint64_t sequence = 0;
    for (std::size_t i = 0; i < 4; ++i) sequence = (sequence << 8U) | frame[SequenceIndex + i];
    return sequence;
}

// The first server picks its own port. m_port stays 0 unless it listens, which is what isListening
// reports, and each restart reuses that port.
FeedServer::FeedServer(const FrameSource& source, FeedPlan plan)
    : m_source(source), m_plan(std::move(plan)),
      m_server(
          std::make_unique<test::LoopbackServer>(test::LoopbackServer::Family::Ipv4, ServerWait)) {
    if (m_server->isListening()) m_port = m_server->port();
}

// Waits for run to return; the server thread uses this object until then.
FeedServer::~FeedServer() {
    if (m_thread.joinable()) m_thread.join();
}

// Call it once only: assigning to a std::thread that is still joinable calls std::terminate.
void FeedServer::start() {
    m_thread = std::thread([this] { run(); });
}

std::string FeedServer::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

FeedServer::Restart FeedServer::lastRestart() const {
    const std::lock_guard lock(m_mutex);
    return m_restart;
}

// The reason is stored under the lock before m_isDone is set, so a caller that sees isDone() true
// also finds the reason. The message reads failure() again because why has been moved.
void FeedServer::fail(std::string why) {
    {
        const std::lock_guard lock(m_mutex);
        m_failure = std::move(why);
    }
    std::fprintf(stderr, "station_soak_bench: server on port %u: %s\n", m_port, failure().c_str());
    m_isDone = true;
}

// Each connection carries frames up to the next multiple of restartEvery. With restartEvery 1000
// and sent 2500, the connection ends at 3000, or at frames if that comes first. Afterwards the
// server is rebuilt on the same port and the next client is accepted.
void FeedServer::run() {
    std::vector<std::uint8_t> buffer;
    std::uint64_t sent = 0;
    const auto started = std::chrono::steady_clock::now();
    while (sent < m_plan.frames) {
        if (!m_server->acceptClient()) return fail("no client came");
        const std::uint64_t connectionEnd =
            std::min(m_plan.frames, (sent / m_plan.restartEvery + 1) * m_plan.restartEvery);
        std::uint64_t bytesThisConnection = 0;
        while (sent < connectionEnd) {
            // With sent 0 and a checkpoint at 100, the batch holds frames 0 to 99 and the handler
            // gets 100. The same holds for a restart boundary nearer than 256.
            std::uint64_t batchEnd = std::min(connectionEnd, sent + BatchFrames);
            for (const std::uint64_t checkpoint : m_plan.checkpoints)
                if (checkpoint > sent) batchEnd = std::min(batchEnd, checkpoint);
            // Send times are measured from the run's start, not from the previous batch, so after
            // a stall the server sends without sleeping until it is back on schedule.
            if (m_plan.framesPerSecond > 0) {
                const auto due = started + std::chrono::duration<double>(static_cast<double>(sent) /
                                                                         m_plan.framesPerSecond);
                std::this_thread::sleep_until(due);
            }
            buffer.clear();
            for (std::uint64_t i = sent; i < batchEnd; ++i) m_source.appendKissFrame(i, buffer);
            if (!m_server->send(buffer)) return fail("the client took nothing for a while");
            bytesThisConnection += buffer.size();
            sent = batchEnd;
            // The handler runs on this thread, so while it waits no frames are sent.
            for (const std::uint64_t checkpoint : m_plan.checkpoints)
                if (checkpoint == sent && m_onCheckpoint) m_onCheckpoint(sent);
        }
        // The last connection is not closed here; it stays with m_server.
        if (sent == m_plan.frames) break;
        // The modem restarts: its server goes away and comes back on the same port.
        m_server->closeClient();
        // The old server is destroyed before the new one is made, so that the port is free to bind
        // again.
        m_server.reset();
        m_server = std::make_unique<test::LoopbackServer>(test::LoopbackServer::Family::Ipv4,
                                                          m_port, ServerWait);
        if (!m_server->isListening()) return fail("could not listen again");
        // Recorded under the lock so that lastRestart() reads both fields together.
        const std::lock_guard lock(m_mutex);
        m_restart = {m_restart.count + 1, bytesThisConnection};
    }
    m_isDone = true;
}

// A kept folder is created if needed and made absolute; otherwise the owned temporary folder's
// path is used.
WorkFolder::WorkFolder(const std::optional<std::filesystem::path>& keep) {
    if (keep) {
        std::filesystem::create_directories(*keep);
        m_path = std::filesystem::absolute(*keep);
        return;
    }
    m_temporary.emplace();
    m_path = m_temporary->path();
}

// Writes the config, then creates a FIFO for the child's standard error. The read end is opened
// non-blocking first, because on a FIFO a write-only open blocks until a reader exists. If any
// step fails, m_child stays empty and isStarted() is false. Each open uses O_CLOEXEC, so the child
// does not inherit the bench's descriptors.
StationChild::StationChild(const std::filesystem::path& work, std::uint16_t port,
                           const std::string& decodeProgram)
    : m_work(work) {
    const std::filesystem::path config = work / "station.ini";
    test::writeWholeFile(config, "TCP_SERVER=127.0.0.1\nTCP_PORT=" + std::to_string(port) +
                                     "\nRECORD_PATH=" + (work / "station-recordings").string() +
                                     "\nARCHIVE_PATH=" + (work / "station.sqlite").string() + "\n");
    const std::filesystem::path errors = work / "station-stderr.fifo";
    // A FIFO left by an earlier run in a kept folder would make mkfifo fail.
    std::filesystem::remove(errors);
    if (::mkfifo(errors.c_str(), 0600) != 0) return;
    m_readEnd = ::open(errors.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_writeEnd = ::open(errors.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_readEnd < 0 || m_writeEnd < 0) return;
    // The reader starts before the child, so the child's messages are drained as it writes them.
    m_reader = std::thread([this] { readErrors(); });
    // With no file size limit at the start, setDiskFull can later raise the soft limit back to the
    // hard limit. NOTIFY_SOCKET is given as nullopt, and the status interval is set to 1.
    m_child.emplace(
        std::vector<std::string>{decodeProgram, "--station", "--config", config.string()},
        work / "station-stdout.txt", errors,
        test::ChildSetup{
            .fileSizeLimitBytes = RLIM_INFINITY,
            .environment = {{"TAKAHE7_STATUS_SECONDS", "1"}, {"NOTIFY_SOCKET", std::nullopt}}});
}

// The write end is closed first; once the child's end is gone too, read returns 0 and the reader
// can be joined. Only then is the read end closed.
StationChild::~StationChild() {
    if (m_writeEnd >= 0) ::close(m_writeEnd);
    m_writeEnd = -1;
    if (m_reader.joinable()) m_reader.join();
    if (m_readEnd >= 0) ::close(m_readEnd);
}

// poll has no timeout because the descriptor is non-blocking. read gives 0 only after the held
// write end and the child's end are both closed. Every byte is copied to station-stderr.txt and
// flushed at once. A line split across reads waits in pending until its newline comes.
void StationChild::readErrors() {
    std::ofstream copy(m_work / "station-stderr.txt");
    std::string pending;
    std::array<char, 65536> block{};
    for (;;) {
        pollfd watched{m_readEnd, POLLIN, 0};
        if (::poll(&watched, 1, -1) < 0 && errno != EINTR) return;
        const ssize_t got = ::read(m_readEnd, block.data(), block.size());
        if (got == 0) return; // every writer has gone
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return;
        }
        const std::string_view text(block.data(), static_cast<std::size_t>(got));
        copy << text << std::flush;
        pending += text;
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // 8 is the length of "Status: ": a line "Status: 4096" sets m_frames to 4096.
            if (line.starts_with("Status: ")) m_frames = leadingNumber(line, 8);
            const std::lock_guard lock(m_mutex);
            // Status lines are counted, not kept: a month of them is large.
            if (!line.starts_with("Status: ")) m_errors += "\n" + line;
        }
    }
}

// Checks every 5 ms with no timeout, so it waits for as long as the station stays below count.
void StationChild::waitForFrames(std::uint64_t count) const {
    while (m_frames < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Reads the current limits, then sets the soft file size limit to 0, or back to the hard limit,
// which the constructor left unlimited.
std::int64_t StationChild::setDiskFull(bool isFull) const {
    rlimit limit{};
    ::prlimit(pid(), RLIMIT_FSIZE, nullptr, &limit);
    limit.rlim_cur = isFull ? 0 : limit.rlim_max;
    if (::prlimit(pid(), RLIMIT_FSIZE, &limit, nullptr) != 0)
        std::fprintf(stderr, "station_soak_bench: prlimit: %s\n", std::strerror(errno));
    const auto now = std::chrono::system_clock::now();
    // Frames sent from now on are dated after the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return static_cast<std::int64_t>(system::utcMilliseconds(now));
}

// The child must have started. The write end is closed after the child has exited, so the reader
// stops once the child's end is closed and its last lines are in m_errors. isTroubleTold needs all
// three phrases somewhere in the kept lines.
StationEnd StationChild::stop() {
    StationEnd end;
    m_child->sendSignal(SIGTERM);
    end.exitCode = m_child->waitForExitCode(std::chrono::minutes(2));
    ::close(m_writeEnd);
    m_writeEnd = -1;
    if (m_reader.joinable()) m_reader.join();
    const std::lock_guard lock(m_mutex);
    end.frames = m_frames;
    end.framesNotRecorded = lastNumberAfter(m_errors, "Frames not recorded: ");
    end.framesNotArchived = lastNumberAfter(m_errors, "Frames not archived: ");
    end.isTroubleTold = m_errors.find("frames are not recorded until it can be written again") !=
                            std::string::npos &&
                        m_errors.find("frames are not archived until it can be written again") !=
                            std::string::npos &&
                        m_errors.find(" again\n") != std::string::npos;
    return end;
}

} // namespace takahe::bench
