// Small KISS recordings for the window's tests and benchmark: telemetry frames whose
// housekeeping Status byte tells them apart, each dated by a text timestamp frame.
#pragma once

#include "decoding/frame_type.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace takahe::window_test {

using Bytes = std::vector<std::uint8_t>;

// Long enough for the EPS layout, whose last field ends at FrameBuffer index 134.
inline constexpr std::size_t TelemetryAx25Bytes = 139;

// Command byte 0 and the AX.25 frame "TK7->CQ"; FrameBuffer[24] is the type and
// FrameBuffer[25], the first housekeeping field (Status), is status. Every other field holds
// filler that differs between frames.
inline Bytes telemetryPart(decoding::FrameType type, std::uint8_t status) {
    Bytes part(1 + TelemetryAx25Bytes, 0);
    const char* const callsigns = "CQ    TK7   ";
    for (std::size_t i = 0; i < 6; ++i) {
        part[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(callsigns[i]) << 1U);
        part[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(callsigns[6 + i]) << 1U);
    }
    part[7] = 0x60;  // SSID 0
    part[14] = 0x61; // SSID 0, last address
    part[15] = 0x03;
    part[16] = 0xF0;
    for (std::size_t i = 17; i < part.size(); ++i)
        part[i] = static_cast<std::uint8_t>((i * 7 + status) % 0xB0);
    part[24] = static_cast<std::uint8_t>(type);
    part[25] = status;
    return part;
}

// The text form: command byte 9 and 27 characters ending in "UTC".
inline Bytes timestampPart(const std::string& text) {
    Bytes part{9};
    part.insert(part.end(), text.begin(), text.end());
    return part;
}

// "2022-01-22 10:MM:SS.000 UTC" for the given second of the hour.
inline std::string timestampText(int secondOfHour) {
    return QStringLiteral("2022-01-22 10:%1:%2.000 UTC")
        .arg(secondOfHour / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secondOfHour % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// FEND, the escaped part, FEND, for every part.
inline QByteArray kissBytes(const std::vector<Bytes>& parts) {
    QByteArray bytes;
    for (const Bytes& part : parts) {
        bytes.append(static_cast<char>(0xC0));
        for (const std::uint8_t byte : part) {
            if (byte == 0xC0) {
                bytes.append("\xDB\xDC", 2);
            } else if (byte == 0xDB) {
                bytes.append("\xDB\xDD", 2);
            } else {
                bytes.append(static_cast<char>(byte));
            }
        }
        bytes.append(static_cast<char>(0xC0));
    }
    return bytes;
}

// One timestamp frame, then one telemetry frame, for each record; frame r (0-based) is
// dated second firstSecond + r and carries Status statusBase + r.
struct PassRecords {
    decoding::FrameType type;
    int count;
    int statusBase = 1;
    int firstSecond = 0;
};

inline std::vector<Bytes> passParts(const std::vector<PassRecords>& groups) {
    std::vector<Bytes> parts;
    for (const PassRecords& group : groups) {
        for (int r = 0; r < group.count; ++r) {
            parts.push_back(timestampPart(timestampText(group.firstSecond + r)));
            parts.push_back(
                telemetryPart(group.type, static_cast<std::uint8_t>((group.statusBase + r) % 256)));
        }
    }
    return parts;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace takahe::window_test
