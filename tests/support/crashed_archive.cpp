/*
 * Runs a probe program that writes frames into an archive and expects it to be killed by SIGKILL
 * during a checkpoint, then checks what the crash left behind. archiveKilledInCheckpoint first
 * confirms the kill signal and the probe's "committed N" output. It then reads the file's first
 * 100 bytes to find the length the header claims, and compares that with the file's real size and
 * with whether a "-wal" file exists beside it. Any state other than the expected one is reported
 * in problem. When both later checks fail, the write-ahead-log message is the one kept.
 */
#include "support/crashed_archive.h"

#include "support/child_process.h"

#include <array>
#include <csignal>
#include <fstream>

namespace takahe::test {
namespace {

// Reads width bytes starting at at as a big-endian number. For example, bytes 0x10 0x00 at width 2
// give 4096. Widths up to 4 fit the result.
std::uint32_t bigEndian(const std::array<unsigned char, 100>& header, std::size_t at,
                        std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8U | header[at + i];
    return value;
}

} // namespace

CrashedArchive archiveKilledInCheckpoint(const std::filesystem::path& probe,
                                         const std::filesystem::path& archive, std::size_t frames) {
    const std::filesystem::path scratch = archive.parent_path();
    ChildProcess writer({probe.string(), archive.string(), std::to_string(frames)},
                        scratch / "probe.out", scratch / "probe.err");
    const ChildOutcome outcome = writer.waitForEnd();
    CrashedArchive crashed;
    if (outcome.signalNumber != SIGKILL) {
        crashed.problem = "the probe was not killed in a checkpoint: " + writer.err();
        return crashed;
    }
    if (writer.out().find("committed " + std::to_string(frames)) == std::string::npos) {
        crashed.problem = "the probe committed nothing: " + writer.err();
        return crashed;
    }
    crashed.framesCommitted = frames;
    std::array<unsigned char, 100> header{};
    std::ifstream in(archive, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    std::uintmax_t pageBytes = bigEndian(header, 16, 2);
    // A stored size of 1 stands for 65536, which cannot fit in the two-byte field.
    if (pageBytes == 1) pageBytes = 65536;
    // The expected length is the page size times the page count read from offset 28. The crash is
    // only as expected when the real file is shorter than this.
    crashed.headerBytes = pageBytes * bigEndian(header, 28, 4);
    crashed.fileBytes = std::filesystem::file_size(archive);
    if (crashed.fileBytes >= crashed.headerBytes)
        crashed.problem = "the crash left a file as long as its header says";
    if (!std::filesystem::exists(std::filesystem::path(archive) += "-wal"))
        crashed.problem = "the crash left no write-ahead log";
    return crashed;
}

} // namespace takahe::test
