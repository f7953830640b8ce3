// The values on show as a plain-text report: a title, a rule, then one line per channel.
#pragma once

#include "export/csv_text.h"

#include <string>
#include <string_view>

namespace takahe::exporting {

// What the window shows for the 94 channels, as single-byte (Latin-1) text.
struct ShownChannels {
    ChannelTexts captions;   // of Option1(i)
    ChannelTexts valueTexts; // of Text1(i), as shown or typed
    ChannelTexts units;      // of Label1(i); empty for a channel without a unit
};

inline constexpr std::string_view ReportTitleLine =
    "TAKAHE-7 Telemetry Decoder   decoded telemetry report";
inline constexpr std::size_t ReportRuleLength = 54;

// 97 lines ending in CR LF: the title, 54 "=", an empty line, then for each channel its
// caption, ": ", the value text, " " and the unit; the blank stays when the unit is empty.
// The report copies the window's texts as they stand; it reads nothing from the history.
[[nodiscard]] std::string tlmReportText(const ShownChannels& shown);

} // namespace takahe::exporting
