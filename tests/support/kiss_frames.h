// Byte strings that the tests feed the decoder: AX.25 frames of a type and length, KISS
// framing, hex text, and the timestamped telemetry of a small pass, also as a SatNOGS export.
#pragma once

#include "decoding/frame_type.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] Bytes concat(std::initializer_list<Bytes> parts);
[[nodiscard]] Bytes bytesOf(std::string_view text);
// Two upper-case hex digits per byte, as the debug log writes a frame.
[[nodiscard]] std::string hexText(std::span<const std::uint8_t> bytes);

// FEND and FESC escaped, without the FENDs around: the inverse of what the receiver undoes.
[[nodiscard]] Bytes kissEscape(std::span<const std::uint8_t> bytes);
// FEND, command byte, escaped AX.25 bytes, FEND: one frame as a KISS server sends it.
[[nodiscard]] Bytes kissFrame(std::uint8_t command, std::span<const std::uint8_t> ax25);
// The same with command byte 0, a data frame.
[[nodiscard]] Bytes kissFrame(std::span<const std::uint8_t> ax25);
// Every part (its command byte first) escaped between two FENDs, one after the other.
[[nodiscard]] Bytes kissStream(const std::vector<Bytes>& parts);

// An AX.25 frame of ax25Length bytes (FrameBuffer indexes 1..ax25Length) whose FrameType byte
// (index 24) is typeByte. The other bytes never hold FEND or FESC and differ from their
// neighbours; seed shifts them so that frames of one type and length differ.
[[nodiscard]] Bytes ax25Frame(std::uint8_t typeByte, std::size_t ax25Length, std::uint8_t seed = 0);

// A complete OBC frame: 45 AX.25 bytes, the last field ending at FrameBuffer index 45. Two of
// its fields hold FEND and FESC, so a server has to escape them.
[[nodiscard]] Bytes obcAx25Frame(std::uint8_t status);
// The obc.csv row of obcAx25Frame(status) after its timestamp; Board Temp has no field.
[[nodiscard]] std::string obcRowValues(std::uint8_t status);

// Long enough for the EPS layout, whose last field ends at FrameBuffer index 134.
inline constexpr std::size_t TelemetryAx25Bytes = 139;

// Command byte 0 and the AX.25 frame "TK7->CQ"; FrameBuffer[24] is the type and
// FrameBuffer[25], the first housekeeping field (Status), is status. Every other field holds
// filler that differs between frames.
[[nodiscard]] Bytes telemetryPart(decoding::FrameType type, std::uint8_t status);
// The text form of a timestamp frame: command byte 9 and the text.
[[nodiscard]] Bytes timestampPart(std::string_view text);
// "2022-01-22 10:MM:SS.000 UTC" for the given second of the hour.
[[nodiscard]] std::string timestampText(int secondOfHour);

// One timestamp frame, then one telemetry frame, for each record; frame r (0-based) is
// dated second firstSecond + r and carries Status statusBase + r.
struct PassRecords {
    decoding::FrameType type;
    int count;
    int statusBase = 1;
    int firstSecond = 0;
};

[[nodiscard]] std::vector<Bytes> passParts(const std::vector<PassRecords>& groups);
// The same telemetry frames as the lines of a SatNOGS export, "2022-01-22 10:MM:SS|HEX" CR LF,
// each dated as its timestamp frame dates it in the KISS recording.
[[nodiscard]] std::string exportLines(const std::vector<PassRecords>& groups);

} // namespace takahe::test
