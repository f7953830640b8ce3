// The byte builders; the KISS framing is the product's own.
#include "support/kiss_frames.h"

#include "acquisition/kiss_unescape.h"

#include <algorithm>
#include <cstdio>

namespace takahe::test {

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // High nibble first: 0xC0 gives "C0".
        text += Digits[b >> 4];
        text += Digits[b & 0x0F];
    }
    return text;
}

Bytes kissEscape(std::span<const std::uint8_t> bytes) {
    Bytes framed;
    acquisition::appendKissFrame(framed, bytes);
    // The product's framer does the escaping; cutting one byte from each end drops the FENDs
    // around the frame and leaves only the escaped body.
    return {framed.begin() + 1, framed.end() - 1};
}

Bytes kissFrame(std::uint8_t command, std::span<const std::uint8_t> ax25) {
    // Every byte starts as the command, then the AX.25 bytes overwrite all but the first, so index
    // 0 stays the command byte.
    Bytes part(1 + ax25.size(), command);
    std::copy(ax25.begin(), ax25.end(), part.begin() + 1);
    Bytes framed;
    acquisition::appendKissFrame(framed, part);
    return framed;
}

Bytes kissFrame(std::span<const std::uint8_t> ax25) {
    return kissFrame(0x00, ax25);
}

Bytes kissStream(const std::vector<Bytes>& parts) {
    Bytes stream;
    for (const Bytes& part : parts) acquisition::appendKissFrame(stream, part);
    return stream;
}

Bytes ax25Frame(std::uint8_t typeByte, std::size_t ax25Length, std::uint8_t seed) {
    Bytes frame(ax25Length);
    for (std::size_t k = 0; k < ax25Length; ++k)
        frame[k] = static_cast<std::uint8_t>(0x10 + (k * 7 + seed) % 0x40);
    // Index 23 is FrameBuffer index 24, the type byte; frames shorter than 24 bytes carry no type.
    if (ax25Length >= 24) frame[23] = typeByte;
    return frame;
}

Bytes obcAx25Frame(std::uint8_t status) {
    Bytes ax25 = ax25Frame(1, 45);
    const auto setAt = [&ax25](std::size_t index, std::initializer_list<std::uint8_t> bytes) {
        // Indexes are FrameBuffer's, counted from 1, so setAt(25, …) writes ax25[24], and a list
        // runs on into the bytes that follow.
        for (const std::uint8_t b : bytes) ax25[index++ - 1] = b;
    };
    setAt(25, {status});
    // This field is FEND and the reset cause ends in FESC, so every KISS form of this frame needs
    // escapes.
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

std::string obcRowValues(std::uint8_t status) {
    return ";" + std::to_string(status) + ";192;219;3600;86400;3;25.1;15;3.3;123;0;\r\n";
}

Bytes telemetryPart(decoding::FrameType type, std::uint8_t status) {
    Bytes part(1 + TelemetryAx25Bytes, 0);
    const char* const callsigns = "CQ    TK7   ";
    for (std::size_t i = 0; i < 6; ++i) {
        // Each callsign character is shifted left one bit, as in AX.25 addresses; the destination
        // "CQ" fills indexes 1..6 and the source "TK7" fills 8..13, both padded with spaces.
        part[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(callsigns[i]) << 1U);
        part[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(callsigns[6 + i]) << 1U);
    }
    part[7] = 0x60;  // SSID 0
    // The low bit of 0x61 ends the address field; control 0x03 and protocol 0xF0 follow.
    part[14] = 0x61; // SSID 0, last address
    part[15] = 0x03;
    part[16] = 0xF0;
    for (std::size_t i = 17; i < part.size(); ++i)
        part[i] = static_cast<std::uint8_t>((i * 7 + status) % 0xB0);
    part[24] = static_cast<std::uint8_t>(type);
    part[25] = status;
    return part;
}

Bytes timestampPart(std::string_view text) {
    Bytes part(1 + text.size(), 9);
    std::copy(text.begin(), text.end(), part.begin() + 1);
    return part;
}

std::string timestampText(int secondOfHour) {
    char text[48];
    // Minutes and seconds wrap within the hour: 3725 gives "10:02:05".
    std::snprintf(text, sizeof text, "2022-01-22 10:%02d:%02d.000 UTC", secondOfHour / 60 % 60,
                  secondOfHour % 60);
    return text;
}

std::vector<Bytes> passParts(const std::vector<PassRecords>& groups) {
    std::vector<Bytes> parts;
    for (const PassRecords& group : groups) {
        for (int r = 0; r < group.count; ++r) {
            parts.push_back(timestampPart(timestampText(group.firstSecond + r)));
            // Status wraps modulo 256: a statusBase of 255 with r 1 gives 0.
            parts.push_back(
                telemetryPart(group.type, static_cast<std::uint8_t>((group.statusBase + r) % 256)));
        }
    }
    return parts;
}

std::string exportLines(const std::vector<PassRecords>& groups) {
    std::string text;
    for (const PassRecords& group : groups) {
        for (int r = 0; r < group.count; ++r) {
            const Bytes part =
                telemetryPart(group.type, static_cast<std::uint8_t>((group.statusBase + r) % 256));
            // The first 19 characters keep "2022-01-22 10:MM:SS" and drop ".000 UTC"; subspan(1)
            // leaves out the command byte, so only the AX.25 bytes are written as hex.
            text += timestampText(group.firstSecond + r).substr(0, 19) + "|" +
                    hexText(std::span<const std::uint8_t>(part).subspan(1)) + "\r\n";
        }
    }
    return text;
}

} // namespace takahe::test
