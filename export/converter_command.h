// The outside image converter that turns the screenshot bitmap into a PNG beside it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::exporting {

// Found on PATH like any command given without a folder.
inline constexpr std::string_view ConverterProgram = "nconvert";
// PNG of at most 256 colours, no messages, and the bitmap deleted once converted.
inline constexpr std::array<std::string_view, 6> ConverterOptions{"-out", "png",    "-colors",
                                                                  "256",  "-quiet", "-D"};
inline constexpr std::string_view ConverterNotFoundTitle = "Error";
inline constexpr std::string_view ConverterNotFoundText = "nconvert.exe not found";
inline constexpr std::string_view SavedSuffix = " saved";

// The options, then the bitmap path as one argument whatever blanks or quotes it holds.
[[nodiscard]] std::vector<std::string> converterArguments(std::string_view bitmapPath);

// The bitmap path with every "kss" replaced by "png" (case-sensitive), " converted and saved".
[[nodiscard]] std::string convertedText(std::string_view bitmapPath);
[[nodiscard]] std::string converterFailedText(std::string_view bitmapPath, int exitCode);
[[nodiscard]] std::string converterCrashedText(std::string_view bitmapPath);

} // namespace takahe::exporting
