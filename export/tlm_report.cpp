// The report copies the window's texts as they stand; it reads nothing from the history.
#include "export/tlm_report.h"

#include "export/output_name.h"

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

ExportOutcome exportTlmReport(context::Context& context, const ShownChannels& shown) {
    if (context.inputPath.empty()) context.inputPath = DefaultReportInputPath;
    return writeExport(outputPath(context.inputPath, ".tlm"), tlmReportText(shown));
}

} // namespace takahe::exporting
