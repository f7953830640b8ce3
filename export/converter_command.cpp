// The converter names its PNG after the bitmap; a KISS import leaves "kss" where "png" will be.
#include "export/converter_command.h"

#include "export/replace_all.h"

namespace takahe::exporting {

std::vector<std::string> converterArguments(std::string_view bitmapPath) {
    std::vector<std::string> arguments(ConverterOptions.begin(), ConverterOptions.end());
    arguments.emplace_back(bitmapPath);
    return arguments;
}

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
