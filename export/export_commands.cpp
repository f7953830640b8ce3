// Every export writes through the temporary-file-and-rename path, so none leaves half a file,
// and none ever writes over the imported file: the converter deletes its input and writes its
// PNG beside it.
#include "export/export_commands.h"

#include "export/file_writing.h"
#include "export/output_paths.h"

#include <utility>

namespace takahe::exporting {

ExportOutcome writeExport(const std::filesystem::path& path, std::string_view content,
                          std::string_view successSuffix) {
    const WriteResult result = writeFileAtomically(path, content);
    if (!result.isWritten) return {false, "could not write " + result.error};
    std::string statusText = path.string();
    statusText += successSuffix;
    return {true, std::move(statusText)};
}

ExportOutcome exportObcCsv(const context::Context& context, const ChannelTexts& captions,
                           std::string_view decimalSeparator) {
    if (context.inputPath.empty()) return {false, std::string(NoInputFileText)};
    // An imported SatNOGS export is itself named ".csv".
    const std::string csvPath = outputPath(context.inputPath, ".csv");
    if (namesSameFile(csvPath, context.inputPath))
        return {false, csvPath + " is the imported file; CSV file not written"};
    return writeExport(csvPath, obcCsvText(captions, context.history, decimalSeparator));
}

ExportOutcome exportTlmReport(context::Context& context, const ShownChannels& shown) {
    if (context.inputPath.empty()) context.inputPath = DefaultReportInputPath;
    // A recording may itself be named ".tlm"; the default name is the report's own.
    const std::string reportPath = outputPath(context.inputPath, ".tlm");
    if (context.inputPath != DefaultReportInputPath && namesSameFile(reportPath, context.inputPath))
        return {false, reportPath + " is the imported file; TLM file not written"};
    return writeExport(reportPath, tlmReportText(shown));
}

ScreenshotTarget screenshotTarget(const context::Context& context) {
    if (context.inputPath.empty()) return {{}, {}, std::string(NoInputFileText)};
    std::string bitmapPath = screenshotPath(context.screenshotFolder, context.inputPath);
    std::string pngPath = convertedPngPath(bitmapPath);
    for (const std::string* path : {&bitmapPath, &pngPath})
        if (namesSameFile(*path, context.inputPath))
            return {{}, {}, *path + " is the imported file; screenshot not saved"};
    return {std::move(bitmapPath), std::move(pngPath), {}};
}

std::string convertedPngPath(std::string_view bitmapPath) {
    const std::size_t nameStart = bitmapPath.size() - fileNamePart(bitmapPath).size();
    const std::size_t lastDot = bitmapPath.rfind('.');
    const bool hasExtension = lastDot != std::string_view::npos && lastDot >= nameStart;
    std::string path(bitmapPath.substr(0, hasExtension ? lastDot : bitmapPath.size()));
    path += ".png";
    return path;
}

std::vector<std::string> converterArguments(std::string_view bitmapPath) {
    std::vector<std::string> arguments(ConverterOptions.begin(), ConverterOptions.end());
    arguments.emplace_back(bitmapPath);
    return arguments;
}

// The converter names its PNG after the bitmap; a KISS import leaves "kss" where "png" will be.
std::string convertedText(std::string_view bitmapPath) {
    return replaceAll(bitmapPath, "kss", "png") + " converted and saved";
}

std::string converterFailedText(std::string_view bitmapPath, int exitCode) {
    return std::string(ConverterProgram) + " failed with exit code " + std::to_string(exitCode) +
           " on " + std::string(bitmapPath);
}

std::string converterCrashedText(std::string_view bitmapPath) {
    return std::string(ConverterProgram) + " stopped abnormally on " + std::string(bitmapPath);
}

} // namespace takahe::exporting
