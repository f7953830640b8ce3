/*
 * Finds direwolf's atest and gr_satellites on PATH, runs one of them as a child process on a WAV
 * file, and turns what it leaves behind into AX.25 frames. The constructor resolves each program
 * once and records why one cannot be used; run checks that reason first, builds the command line,
 * waits up to the guard time and measures wall and children's CPU time. It then parses atest's hex
 * dump from stdout or gr_satellites' KISS file with the two free parsers.
 */
#include "peer_demodulators.h"

#include "acquisition/kiss_deframer.h"
#include "acquisition/kiss_unescape.h"
#include "support/child_process.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace takahe::bench {
namespace {

namespace fs = std::filesystem;

// gr-satellites needs minutes for an hour of audio on a loaded machine; past this it hangs.
constexpr std::chrono::minutes PeerGuard{30};

// Searches each PATH folder in order for an executable regular file named program; with PATH
// unset, three fixed folders stand in.
std::optional<fs::path> onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const fs::path candidate = fs::path(folders.substr(0, colon)) / program;
        std::error_code error;
        // error keeps is_regular_file from throwing on an unreadable folder; the file must also
        // pass access's execute check.
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Without a further colon the last folder was just tried and the search ends.
        folders = colon == std::string_view::npos ? "" : folders.substr(colon + 1);
    }
    return std::nullopt;
}

// The interpreter gr_satellites is installed for, from its #! line: the compatibility shim
// must import the same GNU Radio, whichever python3 comes first on PATH.
std::optional<fs::path> interpreterOf(const fs::path& script) {
    // Only the first line is read. For "#!/usr/bin/env python3" the word after the last space or
    // tab, "python3", is returned; for "#!/usr/bin/python3" there is none and the whole rest is.
    std::ifstream in(script);
    std::string line;
    if (!std::getline(in, line) || !line.starts_with("#!")) return std::nullopt;
    line.erase(0, 2);
    // Trailing blanks and a carriage return are cut; a #! line of only blanks gives nothing.
    const auto last = line.find_last_not_of(" \t\r");
    if (last == std::string::npos) return std::nullopt;
    line.erase(last + 1);
    return fs::path(line.substr(line.find_last_of(" \t") + 1));
}

double cpuSecondsOfChildren() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string tail(const std::string& text) {
    constexpr std::size_t Shown = 400;
    // Keeps the last 400 characters, marked with "..." when cut, so a failure message stays short.
    return text.size() <= Shown ? text : "..." + text.substr(text.size() - Shown);
}

std::string_view yamlOf(demodulation::Mode mode) {
    return mode == demodulation::Mode::G3ruh9600 ? "peer_fsk9600.yml" : "peer_afsk1200.yml";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The line without the terminal's colour sequences (ESC [ ... letter).
std::string withoutEscapes(std::string_view line) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Skips ESC, '[' and the parameters; continue then lets the loop's ++i step over the final
        // letter.
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
            continue;
        }
        plain.push_back(line[i]);
    }
    return plain;
}

} // namespace

PeerPrograms::PeerPrograms(fs::path peersFolder, const fs::path& scratch)
    : m_peersFolder(std::move(peersFolder)) {
    // Each peer's entry in m_missing stays empty when it can be run.
    if (const auto atest = onPath("atest"))
        m_atest = *atest;
    else
        m_missing[static_cast<std::size_t>(Peer::Direwolf)] = "atest is not on PATH";

    auto& grsMissing = m_missing[static_cast<std::size_t>(Peer::GrSatellites)];
    const auto grs = onPath("gr_satellites");
    auto python = grs ? interpreterOf(*grs) : std::nullopt;
    // A relative interpreter such as "python3" from an env line is looked up on PATH in turn.
    if (python && !python->is_absolute()) python = onPath(python->string()); // "env python3"
    if (!grs) {
        grsMissing = "gr_satellites is not on PATH";
    } else if (!python) {
        grsMissing = grs->string() + " names no interpreter";
    } else if (!fs::exists(m_peersFolder / "grs_compat.py")) {
        grsMissing = (m_peersFolder / "grs_compat.py").string() + " does not exist";
    } else {
        m_grSatellites = *grs;
        m_python = *python;
        // Debian's gr-satellites does not pull in GNU Radio's Python side (package gnuradio).
        const auto probe =
            test::runProgram(m_python.string(), {"-c", "import gnuradio.gr"}, scratch);
        if (probe.exitCode != 0)
            grsMissing = m_python.string() + " cannot import GNU Radio (package gnuradio)";
    }
}

std::vector<std::string> PeerPrograms::command(Peer peer, demodulation::Mode mode,
                                               const fs::path& wav, int sampleRate,
                                               const fs::path& kissOut) const {
    const bool is9600 = mode == demodulation::Mode::G3ruh9600;
    switch (peer) {
    case Peer::Direwolf:
        // atest reads the WAV file itself; -h makes it print the hex dump framesOfAtestDump reads,
        // and the baud follows the mode.
        return {m_atest.string(), "-B", is9600 ? "9600" : "1200", "-h", wav.string()};
    case Peer::GrSatellites:
        // The interpreter runs the shim, which is given gr_satellites' path and the SatYAML file
        // for the mode.
        return {m_python.string(),
                (m_peersFolder / "grs_compat.py").string(),
                m_grSatellites.string(),
                (m_peersFolder / yamlOf(mode)).string(),
                "--wavfile",
                wav.string(),
                "--samp_rate",
                std::to_string(sampleRate),
                "--kiss_out",
                kissOut.string()};
    }
    return {};
}

PeerRun PeerPrograms::run(Peer peer, demodulation::Mode mode, const fs::path& wav, int sampleRate,
                          const fs::path& scratch) const {
    PeerRun result;
    // A missing peer is not started; its reason becomes the failure.
    if (missing(peer)) {
        result.failure = *missing(peer);
        return result;
    }
    const fs::path out = scratch / "peer.out";
    const fs::path err = scratch / "peer.err";
    const fs::path kissOut = scratch / "peer.kss";
    // Removed first, so frames from an earlier run cannot be read as this one's.
    fs::remove(kissOut);
    const double cpuBefore = cpuSecondsOfChildren();
    const auto start = std::chrono::steady_clock::now();
    test::ChildProcess child(command(peer, mode, wav, sampleRate, kissOut), out, err);
    // Waits at most PeerGuard; a hang or a nonzero exit fails the run with the end of its stderr.
    const test::ChildOutcome outcome = child.waitForEnd(PeerGuard);
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = cpuSecondsOfChildren() - cpuBefore;
    if (outcome.isHung || outcome.exitCode != 0) {
        result.failure = std::string(PeerTable[static_cast<std::size_t>(peer)].name) +
                         (outcome.isHung ? " hung" : " failed") + ": " + tail(child.err());
        return result;
    }
    // atest's frames come from its stdout; gr_satellites' from the KISS file it was told to write.
    if (peer == Peer::Direwolf) {
        result.frames = framesOfAtestDump(child.out());
    } else {
        std::ifstream in(kissOut, std::ios::binary);
        // A file that was never written opens as an empty stream and gives no frames.
        const Bytes kiss{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        result.frames = dataFramesOfKiss(kiss);
    }
    return result;
}

// A dump line is two spaces, three hex digits of offset, a colon, two spaces, then up to 16
// bytes as "xx " in fixed columns before the ASCII picture of the same bytes, which can hold
// anything: only the fixed columns are read. Offset 000 opens the next frame.
std::vector<Bytes> framesOfAtestDump(std::string_view output) {
    // Hex columns start after "  000:  ", eight characters, and take three per byte.
    constexpr std::size_t HexStart = 8;
    constexpr std::size_t HexWidth = 16 * 3;
    std::vector<Bytes> frames;
    bool isInFrame = false;
    while (!output.empty()) {
        const auto end = output.find('\n');
        const std::string line = withoutEscapes(output.substr(0, end));
        output = end == std::string_view::npos ? "" : output.substr(end + 1);
        // At least nine characters are required before indexing; any other line ends the current
        // frame.
        const bool isDumpLine = line.size() > HexStart && line.starts_with("  ") &&
                                hexDigit(line[2]) >= 0 && hexDigit(line[3]) >= 0 &&
                                hexDigit(line[4]) >= 0 && line.compare(5, 3, ":  ") == 0;
        if (!isDumpLine) {
            isInFrame = false;
            continue;
        }
        // Offset 000 starts a new frame; later offsets only continue one already open.
        if (line.compare(2, 3, "000") == 0) {
            frames.emplace_back();
            isInFrame = true;
        }
        if (!isInFrame) continue;
        const std::string_view hex = std::string_view(line).substr(HexStart, HexWidth);
        // A short line gives a shorter hex view; pairs are read while two characters remain.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
            const int high = hexDigit(hex[i]);
            const int low = hexDigit(hex[i + 1]);
            if (high < 0 || low < 0) break; // the last line's bytes end before its columns do
            frames.back().push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    }
    return frames;
}

std::vector<Bytes> dataFramesOfKiss(std::span<const std::uint8_t> kiss) {
    std::vector<Bytes> frames;
    acquisition::KissDeframer deframer(acquisition::KissDeframer::State::Hunting);
    deframer.feed(kiss, [&](std::span<const std::uint8_t> frame) {
        Bytes unescaped = acquisition::kissUnescape(frame);
        // The low nibble is the command (0: data), the high one the port.
        if (unescaped.size() < 2 || (unescaped.front() & 0x0F) != 0) return;
        // Drops the command byte, leaving the AX.25 frame.
        unescaped.erase(unescaped.begin());
        frames.push_back(std::move(unescaped));
    });
    return frames;
}

} // namespace takahe::bench
