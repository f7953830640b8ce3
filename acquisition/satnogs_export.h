// SatNOGS DB frame exports: lines "YYYY-MM-DD HH:MM:SS|HEX", each an AX.25 frame with its UTC
// time of reception, read in fixed blocks and handed to the frame layer one line at a time.
#pragma once

#include "system/utc_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace takahe::acquisition {

class FrameHandler;

// What is read from an export file at a time; together with one line's frame it is all the
// reader holds.
inline constexpr std::size_t SatnogsReadBlockBytes = 64 * 1024;
// A time field longer than this is a bad time; the longest regular one has 30 characters
// ("2026-11-03T14:02:17.123456789Z").
inline constexpr std::size_t LongestSatnogsTimeField = 64;

enum class SatnogsLineError : std::uint8_t {
    NoSeparator,
    BadTime,
    NoFrame,
    OddHexDigits,
    NonHexCharacter,
};

inline constexpr std::array<std::string_view, 5> SatnogsLineErrorTexts{
    "no \"|\" after the time",
    "bad time (not a valid UTC YYYY-MM-DD HH:MM:SS)",
    "no frame after \"|\"",
    "odd number of hex digits",
    "character that is not a hex digit",
};

[[nodiscard]] constexpr std::string_view satnogsLineErrorText(SatnogsLineError error) noexcept {
    return SatnogsLineErrorTexts[static_cast<std::size_t>(error)];
}

struct SkippedLine {
    std::uint64_t lineNumber; // 1-based, counted by LF
    SatnogsLineError reason;
};

// "<path>:<line>: <reason>", as a compiler names a place in a file.
[[nodiscard]] std::string skippedLineText(std::string_view path, const SkippedLine& skipped);
// "N lines skipped; first: <path>:<line>: <reason>" (one line: "1 line skipped; ...").
[[nodiscard]] std::string skippedLinesSummary(std::uint64_t count, std::string_view firstPath,
                                              const SkippedLine& first);

// Cuts the bytes of an export into lines wherever the blocks end, and hands each good line's
// frame to the handler. A line ends at LF, a CR before it is dropped; lines of blanks and tabs
// only are skipped without a report, and so is a UTF-8 byte order mark before the first line.
// Memory: the current line's frame, never more.
class SatnogsExportReader {
public:
    using SkippedLineHandler = std::function<void(const SkippedLine&)>;

    // onSkipped may be empty.
    SatnogsExportReader(FrameHandler& handler, SkippedLineHandler onSkipped);

    void feed(std::span<const std::uint8_t> bytes);
    // The end of the export: a last line without a line end counts like any other.
    void finish();

    [[nodiscard]] std::uint64_t linesSkipped() const noexcept { return m_linesSkipped; }
    [[nodiscard]] const std::optional<SkippedLine>& firstSkipped() const noexcept {
        return m_firstSkipped;
    }

private:
    enum class Field : std::uint8_t { Time, Frame, Rest };

    void takeLinePart(std::span<const std::uint8_t> part);
    void takeContent(std::span<const std::uint8_t> content);
    void appendTime(std::span<const std::uint8_t> bytes);
    void beginFrame();
    void appendHex(std::span<const std::uint8_t> hex);
    void skipRestOfLine(SatnogsLineError reason);
    void endLine();

    FrameHandler& m_handler;
    SkippedLineHandler m_onSkipped;
    std::uint64_t m_lineNumber = 1;
    std::uint64_t m_linesSkipped = 0;
    std::optional<SkippedLine> m_firstSkipped;

    // The line being read.
    Field m_field = Field::Time;
    bool m_isLineStarted = false;
    bool m_isBlank = true;      // nothing but blanks and tabs so far
    bool m_isCrPending = false; // a CR ended the last part: dropped if an LF follows
    std::array<char, LongestSatnogsTimeField> m_time{};
    std::size_t m_timeLength = 0;
    bool m_isTimeTooLong = false;
    std::optional<std::uint8_t> m_highNibble; // a hex digit waiting for its partner
    SatnogsLineError m_error = SatnogsLineError::NoSeparator;
    std::vector<std::uint8_t> m_ax25; // reused from line to line
    system::UtcTime m_lineTime;       // the time field of the line being read
};

struct SatnogsFileOutcome {
    std::error_code error; // the file could not be opened or read to its end
    std::uint64_t linesSkipped = 0;
    std::optional<SkippedLine> firstSkipped;
};

// Reads the export at path block by block through a SatnogsExportReader. Lines read before a
// read error have been handled; the line the error cut short is not.
[[nodiscard]] SatnogsFileOutcome
importSatnogsExport(const std::filesystem::path& path, FrameHandler& handler,
                    const SatnogsExportReader::SkippedLineHandler& onSkipped = {});

} // namespace takahe::acquisition
