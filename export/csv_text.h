// Semicolon-separated text as every CSV file of the program has it: each field followed by ";",
// each line ended by CR LF, no quoting.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_type.h"
#include "decoding/telemetry_history.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace takahe::exporting {

// One text per channel, as single-byte (Latin-1) bytes.
using ChannelTexts = std::array<std::string, decoding::ChannelCount>;

// "time;" then every caption followed by ";", then CR LF.
void appendCsvHeader(std::string& out, std::span<const std::string_view> captions);

// The timestamp bytes as they are, ";", then the value text of each value followed by ";",
// then CR LF.
void appendCsvRow(std::string& out, std::string_view rxTimestamp, std::span<const double> values,
                  std::string_view decimalSeparator);

// The window's CSV export: the header of "time" and the 94 captions, then one row per OBC
// record 1 to the OBC count, with the value texts of all 94 channels.
[[nodiscard]] std::string obcCsvText(const ChannelTexts& captions,
                                     const decoding::TelemetryHistory& history,
                                     std::string_view decimalSeparator);

// The headless decoder's files, one per type: "obc.csv", "adb.csv", "comms.csv", "eps.csv".
[[nodiscard]] std::string typeCsvFileName(decoding::FrameType type);
// "time;" and the captions of the type's channel range, each followed by ";", then CR LF.
void appendTypeCsvHeader(std::string& out, decoding::FrameType type);
// The record's timestamp bytes unchanged and the value text ("." separator) of each channel
// of the type's range, each followed by ";", then CR LF.
void appendTypeCsvRow(std::string& out, decoding::FrameType type,
                      const decoding::TelemetryRecord& record);
// The same row from the timestamp bytes and the values of the type's channel range alone, as
// the archive keeps them.
void appendTypeCsvRow(std::string& out, std::string_view rxTimestamp,
                      std::span<const double> rangeValues);

} // namespace takahe::exporting
