// One decoder for all four frame types: it walks the housekeeping and type layout tables.
#pragma once

#include "decoding/frame_buffer.h"
#include "decoding/frame_type.h"
#include "decoding/telemetry_history.h"

#include <span>
#include <string>
#include <string_view>

namespace takahe::decoding {

struct LayoutRow;
class TelemetrySink;

// "SRC-3->DST": source first, SSID 0 not shown, callsign bytes halved with ties to even.
[[nodiscard]] std::string decodeAddressHeader(const FrameBuffer& fb);

// Stores the rows' fields into record; relativeTo is added to every row's channel.
void decodeRows(std::span<const LayoutRow> rows, const FrameBuffer& fb, TelemetryRecord& record,
                int relativeTo = 0) noexcept;

// Address line, new record with rxTimestamp, housekeeping block, type-specific fields.
void decodeFrame(FrameType type, const FrameBuffer& fb, std::string_view rxTimestamp,
                 TelemetryHistory& history, TelemetrySink& sink);

} // namespace takahe::decoding
