// Address line, new record, housekeeping block, then the type's own rows.
#include "decoding/frame_decoder.h"

#include "decoding/frame_layouts.h"
#include "decoding/frame_type_table.h"
#include "decoding/telemetry_sink.h"

namespace takahe::decoding {
namespace {

// AX.25 shifts callsign characters left by one bit. The halving rounds ties to even, as the
// original did, so a stray bit 0 gives the same letter for 0x83 and 0x85.
char callsignCharacter(std::uint8_t byte) {
    unsigned halved = byte >> 1U;
    if ((byte & 1U) != 0 && (halved & 1U) != 0) ++halved;
    return static_cast<char>(halved);
}

void appendAddress(std::string& text, const FrameBuffer& fb, std::size_t first) {
    std::string callsign;
    for (std::size_t i = first; i < first + 6; ++i) callsign += callsignCharacter(fb[i]);
    const auto begin = callsign.find_first_not_of(' ');
    if (begin != std::string::npos)
        text.append(callsign, begin, callsign.find_last_not_of(' ') - begin + 1);
    const unsigned ssid = (fb[first + 6] & 0x1EU) >> 1U;
    if (ssid > 0) {
        text += '-';
        text += std::to_string(ssid);
    }
}

} // namespace

std::string decodeAddressHeader(const FrameBuffer& fb) {
    std::string line;
    appendAddress(line, fb, 8);
    line += "->";
    appendAddress(line, fb, 1);
    return line;
}

void decodeRows(std::span<const LayoutRow> rows, const FrameBuffer& fb, TelemetryRecord& record,
                int relativeTo) noexcept {
    for (const LayoutRow& row : rows)
        record.values[static_cast<std::size_t>(row.channel + relativeTo)] =
            applyScale(readField(row.reader, fb, row.index), row.scale);
}

void decodeFrame(FrameType type, const FrameBuffer& fb, std::string_view rxTimestamp,
                 TelemetryHistory& history, TelemetrySink& sink) {
    sink.addressDecoded(decodeAddressHeader(fb));
    TelemetryRecord* const record = history.appendRecord(type, rxTimestamp);
    if (record == nullptr) {
        sink.historyFull(type);
        return;
    }
    decodeRows(HousekeepingRows, fb, *record, channelRange(type).first);
    decodeRows(specificRows(type), fb, *record);
    sink.recordAppended(type, history.count(type), *record);
}

} // namespace takahe::decoding
