// The OBC history as a semicolon-separated file beside the imported file.
#pragma once

#include "context/context.h"
#include "decoding/telemetry_history.h"
#include "export/export_outcome.h"
#include "export/shown_channels.h"

#include <string>
#include <string_view>

namespace takahe::exporting {

// The header of "time" and the 94 captions, then one row per OBC record 1 to the OBC count:
// its timestamp and the value texts of all 94 channels.
[[nodiscard]] std::string obcCsvText(const ChannelTexts& captions,
                                     const decoding::TelemetryHistory& history,
                                     std::string_view decimalSeparator);

// Writes the OBC history to the InputPath's name with ".csv"; "no input file" when there is
// no InputPath.
[[nodiscard]] ExportOutcome exportObcCsv(const context::Context& context,
                                         const ChannelTexts& captions,
                                         std::string_view decimalSeparator);

} // namespace takahe::exporting
