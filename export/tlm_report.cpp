// Every line, the last included, ends in CR LF, as the reports operators already keep do.
#include "export/tlm_report.h"

namespace takahe::exporting {
namespace {

constexpr std::string_view LineEnd = "\r\n";

} // namespace

std::string tlmReportText(const ShownChannels& shown) {
    std::string text;
    text += ReportTitleLine;
    text += LineEnd;
    text.append(ReportRuleLength, '=');
    text += LineEnd;
    text += LineEnd;
    for (std::size_t i = 0; i < shown.captions.size(); ++i) {
        text += shown.captions[i];
        text += ": ";
        text += shown.valueTexts[i];
        text += ' ';
        text += shown.units[i];
        text += LineEnd;
    }
    return text;
}

} // namespace takahe::exporting
