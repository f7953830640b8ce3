// Rows come from the OBC history alone and stop at its count: records past it are stale.
#include "export/obc_csv_export.h"

#include "export/csv_rows.h"
#include "export/output_name.h"

#include <array>

namespace takahe::exporting {

std::string obcCsvText(const ChannelTexts& captions, const decoding::TelemetryHistory& history,
                       std::string_view decimalSeparator) {
    // Views of the captions, in the array form appendCsvHeader takes; they live only as long as
    // captions.
    std::array<std::string_view, decoding::ChannelCount> captionViews;
    for (std::size_t i = 0; i < captions.size(); ++i) captionViews[i] = captions[i];

    std::string text;
    appendCsvHeader(text, captionViews);
    const std::size_t recordCount = history.count(decoding::FrameType::Obc);
    // OBC records are numbered from 1, so numbers 1 to the count are every OBC row, in order.
    for (std::size_t n = 1; n <= recordCount; ++n) {
        const decoding::TelemetryRecord* record =
            history.find(decoding::FrameType::Obc, static_cast<long long>(n));
        appendCsvRow(text, record->rxTimestamp, record->values, decimalSeparator);
    }
    return text;
}

ExportOutcome exportObcCsv(const context::Context& context, const ChannelTexts& captions,
                           std::string_view decimalSeparator) {
    // Without an input path there is no name to derive, and nothing is written.
    if (context.inputPath.empty()) return {false, std::string(NoInputFileText)};
    // "sat.data/pass.kss" gives "sat.data/pass.csv": only the file name's first "." is cut.
    return writeExport(outputPath(context.inputPath, ".csv"),
                       obcCsvText(captions, context.history, decimalSeparator));
}

} // namespace takahe::exporting
