// A line is never gathered whole: its time goes into a small fixed field and its hex digits
// are turned into frame bytes as they arrive, so a line of any length costs its frame only.
#include "acquisition/satnogs_export.h"

#include "acquisition/frame_handler.h"
#include "system/file_reading.h"
#include "system/hex_text.h"
#include "system/utc_time.h"

#include <algorithm>
#include <cstring>

namespace takahe::acquisition {
namespace {

// Editors that save "CSV UTF-8" put a byte order mark in front of the first line.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

bool isBlankByte(std::uint8_t byte) noexcept {
    return byte == ' ' || byte == '\t';
}

} // namespace

std::string skippedLineText(std::string_view path, const SkippedLine& skipped) {
    std::string text(path);
    text += ':';
    text += std::to_string(skipped.lineNumber);
    text += ": ";
    // The reason text is looked up by the enumerator's value, so SatnogsLineErrorTexts must keep
    // the order of SatnogsLineError.
    text += satnogsLineErrorText(skipped.reason);
    return text;
}

std::string skippedLinesSummary(std::uint64_t count, std::string_view firstPath,
                                const SkippedLine& first) {
    return std::to_string(count) + (count == 1 ? " line" : " lines") +
           " skipped; first: " + skippedLineText(firstPath, first);
}

SatnogsExportReader::SatnogsExportReader(FrameHandler& handler, SkippedLineHandler onSkipped)
    : m_handler(handler), m_onSkipped(std::move(onSkipped)) {}

// Each LF ends a line: the bytes before it go through takeLinePart, then endLine runs. A lone LF
// gives an empty part, which takeLinePart ignores, but endLine still counts the line. Bytes after
// the last LF stay as line state until the next block.
void SatnogsExportReader::feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const void* lineFeed = std::memchr(bytes.data(), '\n', bytes.size());
        if (lineFeed == nullptr) {
            takeLinePart(bytes);
            return;
        }
        const auto partLength =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - bytes.data());
        takeLinePart(bytes.first(partLength));
        endLine();
        bytes = bytes.subspan(partLength + 1);
    }
}

// A file that ends in LF leaves m_isLineStarted false, so no empty extra line is counted.
void SatnogsExportReader::finish() {
    if (m_isLineStarted) endLine();
}

// A CR at the end of a part is held back: only the next part tells whether an LF follows.
void SatnogsExportReader::takeLinePart(std::span<const std::uint8_t> part) {
    if (part.empty()) return;
    m_isLineStarted = true;
    // More of the same line has arrived, so the held CR was not followed by LF and is real
    // content. For example, "ab\r" then "cd" is taken as "ab\rcd".
    if (m_isCrPending) {
        m_isCrPending = false;
        static constexpr std::uint8_t CarriageReturn = '\r';
        takeContent({&CarriageReturn, 1});
    }
    if (part.back() == '\r') {
        m_isCrPending = true;
        part = part.first(part.size() - 1);
    }
    takeContent(part);
}

void SatnogsExportReader::takeContent(std::span<const std::uint8_t> content) {
    while (!content.empty()) {
        switch (m_field) {
        case Field::Time: {
            // The time may span parts. Without a '|' every byte is time and the next part
            // continues it. After the '|', beginFrame picks Frame or Rest and the loop goes on
            // with what follows.
            const void* bar = std::memchr(content.data(), '|', content.size());
            const std::size_t timeLength =
                bar == nullptr ? content.size()
                               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(bar) -
                                                          content.data());
            appendTime(content.first(timeLength));
            if (bar == nullptr) return;
            content = content.subspan(timeLength + 1);
            beginFrame();
            break;
        }
        case Field::Frame:
            // Everything after the first '|' is hex, so a second '|' counts as a non-hex
            // character.
            appendHex(content);
            return;
        case Field::Rest:
            return;
        }
    }
}

void SatnogsExportReader::appendTime(std::span<const std::uint8_t> bytes) {
    // Once a non-blank byte is seen the flag stays false for the rest of the line.
    if (m_isBlank) m_isBlank = std::all_of(bytes.begin(), bytes.end(), isBlankByte);
    const std::size_t room = m_time.size() - m_timeLength;
    // The field is cut to the buffer but flagged, so beginFrame rejects it rather than parsing a
    // truncated text. For example, a 70-byte field keeps 64 bytes and sets the flag.
    if (bytes.size() > room) m_isTimeTooLong = true;
    const std::size_t kept = std::min(room, bytes.size());
    std::memcpy(m_time.data() + m_timeLength, bytes.data(), kept);
    m_timeLength += kept;
}

void SatnogsExportReader::beginFrame() {
    std::string_view text(m_time.data(), m_timeLength);
    if (m_lineNumber == 1 && text.starts_with(Utf8ByteOrderMark))
        text.remove_prefix(Utf8ByteOrderMark.size());
    const std::optional<system::UtcTime> time =
        m_isTimeTooLong ? std::nullopt : system::parseUtcTime(text);
    if (!time) {
        skipRestOfLine(SatnogsLineError::BadTime);
        return;
    }
    m_lineTime = *time;
    m_field = Field::Frame;
}

void SatnogsExportReader::appendHex(std::span<const std::uint8_t> hex) {
    const std::uint8_t* digit = hex.data();
    const std::uint8_t* const end = digit + hex.size();
    // hex is never empty here, because takeContent only reaches Frame with content left. A digit
    // held from the previous part pairs with the first one, so 'A' then '5' gives 0xA5.
    if (m_highNibble) {
        const std::uint8_t low = system::HexDigitValues[*digit++];
        if (low == system::NotHexDigit) {
            skipRestOfLine(SatnogsLineError::NonHexCharacter);
            return;
        }
        m_ax25.push_back(static_cast<std::uint8_t>(*m_highNibble << 4U | low));
        m_highNibble.reset();
    }
    // An even count of the remaining digits is converted at once. For example, 5 digits left
    // converts 4 and holds the fifth in m_highNibble.
    const std::size_t pairDigits = static_cast<std::size_t>(end - digit) / 2 * 2;
    if (!system::appendHexPairs(std::span(digit, pairDigits), m_ax25)) {
        skipRestOfLine(SatnogsLineError::NonHexCharacter);
        return;
    }
    digit += pairDigits;
    if (digit != end) {
        const std::uint8_t high = system::HexDigitValues[*digit];
        if (high == system::NotHexDigit) {
            skipRestOfLine(SatnogsLineError::NonHexCharacter);
            return;
        }
        m_highNibble = high;
    }
}

// Rest ignores the line's remaining bytes, so the first fault found is the one reported when the
// line ends.
void SatnogsExportReader::skipRestOfLine(SatnogsLineError reason) {
    m_field = Field::Rest;
    m_error = reason;
}

void SatnogsExportReader::endLine() {
    std::optional<SatnogsLineError> error;
    // The field the line stopped in decides its outcome.
    switch (m_field) {
    case Field::Time:
        // A line of only blanks and tabs with no '|' is skipped silently; any other line without
        // '|' is reported.
        if (!m_isBlank) error = SatnogsLineError::NoSeparator;
        break;
    case Field::Frame:
        if (m_highNibble) {
            error = SatnogsLineError::OddHexDigits;
        } else if (m_ax25.empty()) {
            error = SatnogsLineError::NoFrame;
        } else {
            // The span points into m_ax25, which endLine clears right after, so the handler must
            // not keep it.
            m_handler.handleDatedFrame(m_lineTime, m_ax25);
        }
        break;
    case Field::Rest:
        error = m_error;
        break;
    }
    if (error) {
        const SkippedLine skipped{m_lineNumber, *error};
        ++m_linesSkipped;
        if (!m_firstSkipped) m_firstSkipped = skipped;
        if (m_onSkipped) m_onSkipped(skipped);
    }

    // Every line advances the number, blank and skipped ones included, so reports name the file's
    // own line.
    ++m_lineNumber;
    m_field = Field::Time;
    m_isLineStarted = false;
    m_isBlank = true;
    m_isCrPending = false;
    m_timeLength = 0;
    m_isTimeTooLong = false;
    m_highNibble.reset();
    m_ax25.clear();
}

SatnogsFileOutcome importSatnogsExport(const std::filesystem::path& path, FrameHandler& handler,
                                       const SatnogsExportReader::SkippedLineHandler& onSkipped) {
    SatnogsExportReader reader(handler, onSkipped);
    SatnogsFileOutcome outcome;
    outcome.error = system::readFileInBlocks(
        path, [&reader](std::span<const std::uint8_t> block) { reader.feed(block); },
        SatnogsReadBlockBytes);
    // The counts are returned even after a read error; they cover the lines ended before it.
    if (!outcome.error) reader.finish();
    outcome.linesSkipped = reader.linesSkipped();
    outcome.firstSkipped = reader.firstSkipped();
    return outcome;
}

} // namespace takahe::acquisition
