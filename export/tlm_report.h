// The values on show as a plain-text report: a title, a rule, then one line per channel.
#pragma once

#include "context/context.h"
#include "export/export_outcome.h"
#include "export/shown_channels.h"

#include <string>
#include <string_view>

namespace takahe::exporting {

inline constexpr std::string_view ReportTitleLine =
    "TAKAHE-7 Telemetry Decoder   decoded telemetry report";
inline constexpr std::size_t ReportRuleLength = 54;

// 97 lines ending in CR LF: the title, 54 "=", an empty line, then for each channel its
// caption, ": ", the value text, " " and the unit; the blank stays when the unit is empty.
[[nodiscard]] std::string tlmReportText(const ShownChannels& shown);

// Writes the report to the InputPath's name with ".tlm". An empty InputPath first becomes
// "marten.tlm" and keeps that value, so the report lands in the current folder.
[[nodiscard]] ExportOutcome exportTlmReport(context::Context& context, const ShownChannels& shown);

} // namespace takahe::exporting
