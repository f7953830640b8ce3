// The log's layout and checksums are those SQLite documents for its WAL file format: a 32-byte
// header, then frames of a 24-byte header and one page each. A frame counts only while its salts
// are the header's and the running checksum holds; only frames up to the last commit frame among
// them are part of the database, as SQLite's own recovery reads the log.
#include "archive/write_ahead_log.h"

#include <array>
#include <fstream>
#include <span>

namespace takahe::archive {
namespace {

constexpr std::uint32_t MagicLittleEndian = 0x377f0682;
constexpr std::uint32_t MagicBigEndian = 0x377f0683;
constexpr std::size_t LogHeaderBytes = 32;
constexpr std::size_t FrameHeaderBytes = 24;
constexpr std::uint32_t LargestPageBytes = 65536;

std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24U | std::uint32_t{bytes[at + 1]} << 16U |
           std::uint32_t{bytes[at + 2]} << 8U | std::uint32_t{bytes[at + 3]};
}

std::uint32_t littleEndianAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at + 3]} << 24U | std::uint32_t{bytes[at + 2]} << 16U |
           std::uint32_t{bytes[at + 1]} << 8U | std::uint32_t{bytes[at]};
}

// SQLite's running checksum: pairs of 32-bit words in the byte order the magic number names.
struct Checksum {
    bool isBigEndian = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;

    void add(std::span<const std::uint8_t> bytes) noexcept {
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const std::uint32_t a =
                isBigEndian ? bigEndianAt(bytes, at) : littleEndianAt(bytes, at);
            const std::uint32_t b =
                isBigEndian ? bigEndianAt(bytes, at + 4) : littleEndianAt(bytes, at + 4);
            first += a + second;
            second += b + first;
        }
    }
};

bool readExactly(std::ifstream& in, std::span<std::uint8_t> into) {
    in.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    return in.gcount() == static_cast<std::streamsize>(into.size());
}

} // namespace

std::uint64_t LoggedPages::fileBytesNeeded() const noexcept {
    std::uint32_t lastInFile = 0;
    for (std::uint32_t page = databasePages; page > 0; --page)
        if (page >= isLogged.size() || !isLogged[page]) {
            lastInFile = page;
            break;
        }
    return std::uint64_t{lastInFile} * pageBytes;
}

std::optional<LoggedPages> committedLogPages(const std::filesystem::path& logPath) {
    std::ifstream in(logPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<std::uint8_t, LogHeaderBytes> header{};
    if (!readExactly(in, header)) return std::nullopt;
    const std::uint32_t magic = bigEndianAt(header, 0);
    if (magic != MagicLittleEndian && magic != MagicBigEndian) return std::nullopt;
    const std::uint32_t pageBytes = bigEndianAt(header, 8);
    if (pageBytes < 512 || pageBytes > LargestPageBytes || (pageBytes & (pageBytes - 1)) != 0)
        return std::nullopt;
    Checksum checksum{magic == MagicBigEndian};
    checksum.add(std::span(header).first(24));
    if (checksum.first != bigEndianAt(header, 24) || checksum.second != bigEndianAt(header, 28))
        return std::nullopt;

    LoggedPages committed{pageBytes, 0, {}};
    std::vector<bool> logged; // pages of frames read so far, committed or not yet
    std::vector<std::uint8_t> frame(FrameHeaderBytes + pageBytes);
    while (readExactly(in, frame)) {
        const std::span<const std::uint8_t> bytes(frame);
        if (bigEndianAt(bytes, 8) != bigEndianAt(header, 16) ||
            bigEndianAt(bytes, 12) != bigEndianAt(header, 20))
            break;
        checksum.add(bytes.first(8));
        checksum.add(bytes.subspan(FrameHeaderBytes));
        if (checksum.first != bigEndianAt(bytes, 16) || checksum.second != bigEndianAt(bytes, 20))
            break;
        const std::uint32_t page = bigEndianAt(bytes, 0);
        if (page == 0) break;
        if (page >= logged.size()) logged.resize(page + 1);
        logged[page] = true;
        if (const std::uint32_t pagesAfterCommit = bigEndianAt(bytes, 4); pagesAfterCommit > 0) {
            committed.databasePages = pagesAfterCommit;
            committed.isLogged = logged;
        }
    }
    if (committed.databasePages == 0) return std::nullopt;
    return committed;
}

} // namespace takahe::archive
