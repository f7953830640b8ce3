// A line is never gathered whole: its time goes into a small fixed field and its hex digits
// are turned into frame bytes as they arrive, so a line of any length costs its frame only.
#include "acquisition/satnogs_export.h"

#include "acquisition/frame_handler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace takahe::acquisition {
namespace {

constexpr std::uint8_t NotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> HexValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(NotHex);
    for (unsigned digit = 0; digit < 10; ++digit)
        values['0' + digit] = static_cast<std::uint8_t>(digit);
    for (unsigned letter = 0; letter < 6; ++letter) {
        values['A' + letter] = static_cast<std::uint8_t>(10 + letter);
        values['a' + letter] = static_cast<std::uint8_t>(10 + letter);
    }
    return values;
}();

// Editors that save "CSV UTF-8" put a byte order mark in front of the first line.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool isLeapYear(unsigned year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned daysInMonth(unsigned year, unsigned month) noexcept {
    constexpr std::array<unsigned, 12> Days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : Days[month - 1];
}

// The value of count digits at text[at], or nullopt when one of them is no digit.
std::optional<unsigned> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

// The value's last width digits into text at, with leading zeros.
void putDigits(char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

bool isBlankByte(std::uint8_t byte) noexcept {
    return byte == ' ' || byte == '\t';
}

} // namespace

std::string skippedLineText(std::string_view path, const SkippedLine& skipped) {
    std::string text(path);
    text += ':';
    text += std::to_string(skipped.lineNumber);
    text += ": ";
    text += satnogsLineErrorText(skipped.reason);
    return text;
}

std::string skippedLinesSummary(std::uint64_t count, std::string_view firstPath,
                                const SkippedLine& first) {
    return std::to_string(count) + (count == 1 ? " line" : " lines") +
           " skipped; first: " + skippedLineText(firstPath, first);
}

std::optional<UtcTime> parseSatnogsTime(std::string_view text) noexcept {
    constexpr std::size_t WholeSecondsLength = 19; // "YYYY-MM-DD HH:MM:SS"
    if (text.size() < WholeSecondsLength) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;

    UtcTime time{*year, *month, *day, *hour, *minute, *second, 0};
    std::size_t at = WholeSecondsLength;
    if (at < text.size() && text[at] == '.') {
        const std::size_t firstDigit = ++at;
        unsigned scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits past the milliseconds are cut off, as the RxTimestamp has three.
            time.millisecond += static_cast<unsigned>(text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == firstDigit) return std::nullopt;
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    if (at != text.size()) return std::nullopt;
    return time;
}

// Every line sets it, so it is written in place into one fixed shape.
void writeRxTimestamp(const UtcTime& time, std::string& rxTimestamp) {
    std::array<char, 27> text{'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', ' ', '0', '0', ':',
                              '0', '0', ':', '0', '0', '.', '0', '0', '0', ' ', 'U', 'T', 'C'};
    putDigits(&text[0], time.year, 4);
    putDigits(&text[5], time.month, 2);
    putDigits(&text[8], time.day, 2);
    putDigits(&text[11], time.hour, 2);
    putDigits(&text[14], time.minute, 2);
    putDigits(&text[17], time.second, 2);
    putDigits(&text[20], time.millisecond, 3);
    rxTimestamp.assign(text.data(), text.size());
}

SatnogsExportReader::SatnogsExportReader(FrameHandler& handler, SkippedLineHandler onSkipped)
    : m_handler(handler), m_onSkipped(std::move(onSkipped)) {}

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

void SatnogsExportReader::finish() {
    if (m_isLineStarted) endLine();
}

// A CR at the end of a part is held back: only the next part tells whether an LF follows.
void SatnogsExportReader::takeLinePart(std::span<const std::uint8_t> part) {
    if (part.empty()) return;
    m_isLineStarted = true;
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
            appendHex(content);
            return;
        case Field::Rest:
            return;
        }
    }
}

void SatnogsExportReader::appendTime(std::span<const std::uint8_t> bytes) {
    if (m_isBlank) m_isBlank = std::all_of(bytes.begin(), bytes.end(), isBlankByte);
    const std::size_t room = m_time.size() - m_timeLength;
    if (bytes.size() > room) m_isTimeTooLong = true;
    const std::size_t kept = std::min(room, bytes.size());
    std::memcpy(m_time.data() + m_timeLength, bytes.data(), kept);
    m_timeLength += kept;
}

void SatnogsExportReader::beginFrame() {
    std::string_view text(m_time.data(), m_timeLength);
    if (m_lineNumber == 1 && text.starts_with(Utf8ByteOrderMark))
        text.remove_prefix(Utf8ByteOrderMark.size());
    const std::optional<UtcTime> time = m_isTimeTooLong ? std::nullopt : parseSatnogsTime(text);
    if (!time) {
        skipRestOfLine(SatnogsLineError::BadTime);
        return;
    }
    writeRxTimestamp(*time, m_rxTimestamp);
    m_field = Field::Frame;
}

void SatnogsExportReader::appendHex(std::span<const std::uint8_t> hex) {
    const std::uint8_t* digit = hex.data();
    const std::uint8_t* const end = digit + hex.size();
    if (m_highNibble) {
        const std::uint8_t low = HexValues[*digit++];
        if (low == NotHex) {
            skipRestOfLine(SatnogsLineError::NonHexCharacter);
            return;
        }
        m_ax25.push_back(static_cast<std::uint8_t>(*m_highNibble << 4U | low));
        m_highNibble.reset();
    }
    const std::size_t pairs = static_cast<std::size_t>(end - digit) / 2;
    const std::size_t filled = m_ax25.size();
    m_ax25.resize(filled + pairs);
    std::uint8_t* out = m_ax25.data() + filled;
    for (std::size_t pair = 0; pair < pairs; ++pair, digit += 2) {
        const std::uint8_t high = HexValues[digit[0]];
        const std::uint8_t low = HexValues[digit[1]];
        if ((high | low) > 0x0F) { // either is NotHex
            skipRestOfLine(SatnogsLineError::NonHexCharacter);
            return;
        }
        *out++ = static_cast<std::uint8_t>(high << 4U | low);
    }
    if (digit != end) {
        const std::uint8_t high = HexValues[*digit];
        if (high == NotHex) {
            skipRestOfLine(SatnogsLineError::NonHexCharacter);
            return;
        }
        m_highNibble = high;
    }
}

void SatnogsExportReader::skipRestOfLine(SatnogsLineError reason) {
    m_field = Field::Rest;
    m_error = reason;
}

void SatnogsExportReader::endLine() {
    std::optional<SatnogsLineError> error;
    switch (m_field) {
    case Field::Time:
        if (!m_isBlank) error = SatnogsLineError::NoSeparator;
        break;
    case Field::Frame:
        if (m_highNibble) {
            error = SatnogsLineError::OddHexDigits;
        } else if (m_ax25.empty()) {
            error = SatnogsLineError::NoFrame;
        } else {
            m_handler.handleDatedFrame(m_rxTimestamp, m_ax25);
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
    SatnogsFileOutcome outcome;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        outcome.error = std::error_code(errno, std::generic_category());
        return outcome;
    }
    SatnogsExportReader reader(handler, onSkipped);
    std::vector<std::uint8_t> block(SatnogsReadBlockBytes);
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        reader.feed(std::span<const std::uint8_t>(block).first(got));
    if (std::ferror(file.get()))
        outcome.error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    else
        reader.finish();
    outcome.linesSkipped = reader.linesSkipped();
    outcome.firstSkipped = reader.firstSkipped();
    return outcome;
}

} // namespace takahe::acquisition
