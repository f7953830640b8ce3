// Walks the same layout tables as the decoder, writing where it reads.
#include "tools/telemetry_frame_encoder.h"

#include "acquisition/kiss_unescape.h"
#include "acquisition/timestamp_frame.h"
#include "decoding/frame_buffer.h"
#include "decoding/frame_layouts.h"
#include "decoding/frame_type_table.h"

#include <algorithm>
#include <cmath>

namespace takahe::tools {
namespace {

constexpr std::uint8_t DataCommand = 0;
constexpr std::uint8_t UiControl = 0x03;
constexpr std::uint8_t NoLayer3Pid = 0xF0;

// Turns an engineering value back into the field's raw units; for Tenths a reading of 3.7 becomes
// 37 before rounding, and any unlisted scale is taken as read.
constexpr double scaleFactor(decoding::Scale scale) {
    switch (scale) {
    case decoding::Scale::AsRead:
        return 1;
    case decoding::Scale::Tenths:
        return 10;
    case decoding::Scale::Thousandths:
        return 1000;
    }
    return 1;
}

// Rows come from the decoder's layout tables; relativeTo is added to each row's channel, so a
// housekeeping row on channel 2 with relativeTo 40 reads values[42], while specific rows pass 0
// and use their channel as it stands.
void encodeRows(std::span<const decoding::LayoutRow> rows, int relativeTo,
                const ChannelValues& values, decoding::FrameBuffer& fb) {
    for (const decoding::LayoutRow& row : rows) {
        const decoding::ReaderRow& reader = decoding::readerRow(row.reader);
        const double value = values[static_cast<std::size_t>(row.channel + relativeTo)];
        // Round first, then clamp to what the field can hold; with Tenths, -3.26 becomes -32.6,
        // then -33, and anything past the reader's range is pinned at its minimum or maximum.
        const double raw =
            std::clamp(std::round(value * scaleFactor(row.scale)), reader.minimum, reader.maximum);
        // Two's complement for the signed fields: the low bytes of the 64-bit integer.
        auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(raw));
        const std::size_t width = reader.width;
        // Big-endian, written from the last byte back; a 2-byte field holding -2 has bits ending
        // 0xFFFE, so fb[index + 1] gets 0xFE and fb[index] gets 0xFF.
        for (std::size_t i = width; i-- > 0;) {
            fb[row.index + i] = static_cast<std::uint8_t>(bits & 0xFFU);
            bits >>= 8U;
        }
    }
}

// The highest byte index any row touches, or 0 for no rows; it sets where the frame is cut off.
std::size_t lastFieldIndex(std::span<const decoding::LayoutRow> rows) {
    std::size_t last = 0;
    for (const decoding::LayoutRow& row : rows)
        last = std::max(last, row.index + decoding::readerWidth(row.reader) - 1);
    return last;
}

// Callsign characters shifted left by one bit, padded with spaces; the SSID in bits 1 to 4,
// the reserved bits 5 and 6 set, bit 0 set on the last address.
void encodeAddress(const Ax25Address& address, bool isLast, std::span<std::uint8_t, 7> out) {
    for (std::size_t i = 0; i < 6; ++i) {
        const char letter = i < address.callsign.size() ? address.callsign[i] : ' ';
        out[i] = static_cast<std::uint8_t>(static_cast<unsigned char>(letter) << 1U);
    }
    // For TAKAHE with SSID 7 as the last address this is 0x60 | 0x0E | 0x01 = 0x6F; only the low
    // four SSID bits are kept.
    out[6] = static_cast<std::uint8_t>(0x60U | ((address.ssid & 0x0FU) << 1U) | (isLast ? 1U : 0U));
}

// A KISS timestamp frame: the timestamp command byte, then the body bytes unchanged.
std::vector<std::uint8_t> timestampFrame(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> frame(1 + body.size());
    frame[0] = acquisition::TimestampCommand;
    std::copy(body.begin(), body.end(), frame.begin() + 1);
    return frame;
}

} // namespace

std::vector<std::uint8_t> encodeTelemetryFrame(decoding::FrameType type,
                                               const ChannelValues& values,
                                               std::uint16_t sequence) {
    decoding::FrameBuffer fb{};
    fb[0] = DataCommand;
    // Destination at bytes 1 to 7, source at 8 to 14; only the source carries the last-address
    // bit.
    encodeAddress(BroadcastAddress, false, std::span<std::uint8_t, 7>(fb.data() + 1, 7));
    encodeAddress(SatelliteAddress, true, std::span<std::uint8_t, 7>(fb.data() + 8, 7));
    fb[15] = UiControl;
    fb[16] = NoLayer3Pid;
    // The first payload bytes carry the unit's frame counter; the ground decoder skips them.
    fb[17] = static_cast<std::uint8_t>(sequence >> 8U);
    fb[18] = static_cast<std::uint8_t>(sequence & 0xFFU);
    fb[decoding::FrameTypeIndex] = static_cast<std::uint8_t>(type);

    // Housekeeping rows go first, then the type's own rows; a byte both of them cover keeps the
    // value from the type's row.
    encodeRows(decoding::HousekeepingRows, decoding::channelRange(type).first, values, fb);
    encodeRows(decoding::specificRows(type), 0, values, fb);
    // The frame stops after the type's last field; the rest of the zeroed buffer is dropped.
    const std::size_t length = lastFieldIndex(decoding::specificRows(type)) + 1;
    return {fb.begin(), fb.begin() + static_cast<std::ptrdiff_t>(length)};
}

std::vector<std::uint8_t> textTimestampFrame(std::uint64_t milliseconds) {
    const std::string text = acquisition::numericTimestampText(milliseconds);
    // The text's bytes go out as they are, with no terminating zero.
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return timestampFrame({bytes, text.size()});
}

} // namespace takahe::tools
