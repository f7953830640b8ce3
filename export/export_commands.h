// The window's export commands as the core carries them out: the CSV file and the TLM report
// beside the imported file, the screenshot's path and its converter, and the one line each
// leaves in the status line.
#pragma once

#include "context/context.h"
#include "export/csv_text.h"
#include "export/tlm_report.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::exporting {

inline constexpr std::string_view NoInputFileText = "no input file";
inline constexpr std::string_view HasBeenWrittenSuffix = " has been written";
inline constexpr std::string_view SavedSuffix = " saved";

struct ExportOutcome {
    bool isWritten = false;
    std::string statusText;
};

// Writes content as a whole new file at path. Success: the path followed by successSuffix,
// only once the file is complete and closed. Failure: the path and the system's reason, and
// a file that stood at path is left as it was.
[[nodiscard]] ExportOutcome writeExport(const std::filesystem::path& path, std::string_view content,
                                        std::string_view successSuffix = HasBeenWrittenSuffix);

// Writes the OBC history to the InputPath's name with ".csv"; "no input file" when there is
// no InputPath, and a refusal when that name is the imported file itself.
[[nodiscard]] ExportOutcome exportObcCsv(const context::Context& context,
                                         const ChannelTexts& captions,
                                         std::string_view decimalSeparator);

// Writes the report to the InputPath's name with ".tlm". An empty InputPath first becomes
// "marten.tlm" and keeps that value, so the report lands in the current folder. A refusal when
// that name is the imported file itself.
[[nodiscard]] ExportOutcome exportTlmReport(context::Context& context, const ShownChannels& shown);

struct ScreenshotTarget {
    std::string bitmapPath;
    std::string pngPath; // the converter's PNG beside the bitmap; written directly without it
    std::string refusal; // when not empty: the status line's text, and nothing may be written
};

// The bitmap and PNG paths from the context, or a refusal when there is no InputPath or either
// path would name the imported file itself.
[[nodiscard]] ScreenshotTarget screenshotTarget(const context::Context& context);

// The name the converter gives its PNG: the bitmap path with the file name's extension
// replaced by ".png", or ".png" added when the file name has none.
[[nodiscard]] std::string convertedPngPath(std::string_view bitmapPath);

// The outside image converter that turns the screenshot bitmap into a PNG beside it, found on
// PATH like any command given without a folder.
inline constexpr std::string_view ConverterProgram = "nconvert";
// PNG of at most 256 colours, no messages, and the bitmap deleted once converted.
inline constexpr std::array<std::string_view, 6> ConverterOptions{"-out", "png",    "-colors",
                                                                  "256",  "-quiet", "-D"};
inline constexpr std::string_view ConverterNotFoundTitle = "Error";
inline constexpr std::string_view ConverterNotFoundText = "nconvert.exe not found";

// The options, then the bitmap path as one argument whatever blanks or quotes it holds.
[[nodiscard]] std::vector<std::string> converterArguments(std::string_view bitmapPath);

// The bitmap path with every "kss" replaced by "png" (case-sensitive), " converted and saved".
[[nodiscard]] std::string convertedText(std::string_view bitmapPath);
[[nodiscard]] std::string converterFailedText(std::string_view bitmapPath, int exitCode);
[[nodiscard]] std::string converterCrashedText(std::string_view bitmapPath);

} // namespace takahe::exporting
