// A loopback KISS server and a running takahe7-decode for the live end-to-end tests: the test
// process plays the server, one connection at a time, and every wait in it is bounded.
#pragma once

#include "acquisition/test_frames.h"
#include "app/decode_test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace takahe::app::test {

using Bytes = std::vector<std::uint8_t>;
using acquisition::test::hexText;

// Long enough for a loaded build machine; reached only when something is broken.
constexpr std::chrono::seconds EventWait{20};

// Polls predicate every few milliseconds until it holds or EventWait has passed.
inline bool waitUntil(const std::function<bool()>& predicate) {
    const auto deadline = std::chrono::steady_clock::now() + EventWait;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Listens on a free port of the loopback address; accepts one client and writes to it.
class LoopbackServer {
public:
    enum class Family : std::uint8_t { Ipv4, Ipv6 };

    explicit LoopbackServer(Family family = Family::Ipv4) : m_family(family) {
        m_listener = Fd(
            ::socket(family == Family::Ipv4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (m_listener.get() < 0) return;
        sockaddr_storage address = loopbackAddress(0);
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener.get(), 1) != 0) {
            m_listener = Fd();
            return;
        }
        socklen_t size = sizeof address;
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
        m_port =
            ntohs(family == Family::Ipv4 ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }

    [[nodiscard]] bool isListening() const noexcept { return m_listener.get() >= 0; }
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    // What takahe7-decode is given after --connect.
    [[nodiscard]] std::string endpoint() const {
        return (m_family == Family::Ipv4 ? "127.0.0.1:" : "[::1]:") + std::to_string(m_port);
    }

    [[nodiscard]] bool acceptClient() {
        pollfd watched{m_listener.get(), POLLIN, 0};
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(EventWait);
        if (::poll(&watched, 1, static_cast<int>(waitMs.count())) != 1) return false;
        m_client = Fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        return m_client.get() >= 0;
    }

    [[nodiscard]] bool send(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
        }
        return true;
    }

    void closeClient() { m_client = Fd(); }

private:
    sockaddr_storage loopbackAddress(std::uint16_t port) const {
        sockaddr_storage address{};
        if (m_family == Family::Ipv4) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
            ipv4->sin_family = AF_INET;
            ipv4->sin_port = htons(port);
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        } else {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_port = htons(port);
            ipv6->sin6_addr = in6addr_loopback;
        }
        return address;
    }

    Family m_family;
    Fd m_listener;
    Fd m_client;
    std::uint16_t m_port = 0;
};

// A port on which nothing listens: bound once, then released.
inline std::uint16_t refusedLoopbackPort() {
    const LoopbackServer closed;
    return closed.port();
}

// takahe7-decode running in the background, standard output and error in files of scratch.
class RunningDecoder {
public:
    RunningDecoder(const std::vector<std::string>& arguments, const std::filesystem::path& scratch)
        : m_outPath(scratch / "stdout.bin"), m_errPath(scratch / "stderr.bin") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A shell that starts the tests in the background may have set SIGINT to be ignored;
        // the decoder must meet the signals as a terminal would send them.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<std::string> words{TAKAHE_DECODE_EXE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A decoder that a failed test left running is killed, so no test outlives its run.
    ~RunningDecoder() {
        if (m_pid > 0 && !m_exitCode) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RunningDecoder(const RunningDecoder&) = delete;
    RunningDecoder& operator=(const RunningDecoder&) = delete;

    [[nodiscard]] bool isStarted() const noexcept { return m_pid > 0; }
    void sendSignal(int signalNumber) const { ::kill(m_pid, signalNumber); }

    // The exit status, or -1 when it did not end by itself within EventWait or died of a
    // signal.
    [[nodiscard]] int waitForExit() {
        const bool hasEnded = waitUntil([this] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        });
        return hasEnded ? *m_exitCode : -1;
    }

    [[nodiscard]] std::string out() const { return fileText(m_outPath); }
    [[nodiscard]] std::string err() const { return fileText(m_errPath); }

private:
    std::filesystem::path m_outPath;
    std::filesystem::path m_errPath;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

inline std::size_t crLfLineCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2))
        ++count;
    return count;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// FEND, command byte 0, the AX.25 bytes escaped, FEND: one frame as a KISS server sends it.
inline Bytes kissFrame(std::span<const std::uint8_t> ax25) {
    Bytes frame{0xC0, 0x00};
    for (const std::uint8_t b : ax25) {
        if (b == 0xC0) {
            frame.insert(frame.end(), {0xDB, 0xDC});
        } else if (b == 0xDB) {
            frame.insert(frame.end(), {0xDB, 0xDD});
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(0xC0);
    return frame;
}

// AX.25 bytes of a frame of length ax25Length whose type byte (FrameBuffer index 24) is
// typeByte; the rest is a pattern free of FEND and FESC.
inline Bytes typedAx25Frame(std::uint8_t typeByte, std::size_t ax25Length) {
    Bytes ax25(ax25Length);
    for (std::size_t k = 0; k < ax25Length; ++k)
        ax25[k] = static_cast<std::uint8_t>(0x20 + (k * 5) % 0x50);
    if (ax25Length >= 24) ax25[23] = typeByte;
    return ax25;
}

// A complete OBC frame: 45 AX.25 bytes, the last field ending at FrameBuffer index 45. Two of its
// fields hold FEND and FESC, so the server has to escape them.
inline Bytes obcAx25Frame(std::uint8_t status) {
    Bytes ax25 = typedAx25Frame(1, 45);
    const auto setAt = [&ax25](std::size_t index, std::initializer_list<std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) ax25[index++ - 1] = b;
    };
    setAt(25, {status});
    setAt(26, {0xC0});                   // boot counter 192
    setAt(27, {0x00, 0x00, 0xDB});       // reset cause 219
    setAt(30, {0x00, 0x00, 0x0E, 0x10}); // uptime 3600
    setAt(34, {0x00, 0x01, 0x51, 0x80}); // total uptime 86400
    setAt(38, {0x03});                   // TLM version
    setAt(39, {0x00, 0xFB});             // MCU temperature 25.1
    setAt(41, {0x0F});                   // sensor status
    setAt(42, {0x0C, 0xE4});             // bus voltage 3.3
    setAt(44, {0x00, 0x7B});             // bus current 123
    return ax25;
}

// The obc.csv row of obcAx25Frame(status) after its timestamp; Board Temp has no field.
inline std::string obcRowValues(std::uint8_t status) {
    return ";" + std::to_string(status) + ";192;219;3600;86400;3;25.1;15;3.3;123;0;\r\n";
}

// "yyyy-MM-dd HH:mm:ss.zzz", the stamp of a frame received live.
inline bool isUtcNowText(std::string_view text) {
    constexpr std::string_view Shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != Shape.size()) return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (Shape[i] == 'd' ? !isDigit : text[i] != Shape[i]) return false;
    }
    return true;
}

// The rows of a CSV file after its header line, each with its CR LF.
inline std::vector<std::string> csvRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = text.find("\r\n");
    while (start != std::string::npos && start + 2 < text.size()) {
        const std::size_t end = text.find("\r\n", start + 2);
        rows.push_back(text.substr(start + 2, end == std::string::npos ? end : end - start));
        start = end;
    }
    return rows;
}

} // namespace takahe::app::test
