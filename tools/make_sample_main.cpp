// takahe7-make-sample: writes a generated pass as a KISS file, for demonstrations, tests and
// benchmarks.
#include "export/file_writing.h"
#include "tools/sample_pass.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Usage =
    "Usage: takahe7-make-sample --out FILE [--frames N] [--seed N]\n"
    "Writes a generated TAKAHE-7 pass as a KISS file: N telemetry frames (default 300, about\n"
    "ten minutes), each after a timestamp frame. The same seed (default 7) gives the same file.\n";

// Accepts only text made entirely of decimal digits that fits in 64 bits: "300" gives 300, while
// "", "-1", "+5", "3x" or anything above 2^64−1 give nullopt.
std::optional<std::uint64_t> parseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Exit code 2 marks a command-line mistake, printed with the usage text.
int usageError(std::string_view problem) {
    std::cerr << "takahe7-make-sample: " << problem << "\n" << Usage;
    return 2;
}

// Exit code 1 is shared with a failed write.
int passTooLarge(std::string_view outPath, std::size_t frameCount) {
    std::cerr << "takahe7-make-sample: " << outPath << ": a pass of " << frameCount
              << " frames does not fit in memory\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    takahe::tools::SamplePassSettings settings;
    std::string outPath;
    // Options are read as pairs of name and value, and a repeated option keeps its last value.
    // --help exits with 0 wherever it appears before an error.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::cout << Usage;
            return 0;
        }
        // Any other word in last place has no value after it; this catches unknown options there
        // as well.
        if (i + 1 == argc)
            return usageError("unknown option or missing value: " + std::string(argument));
        // ++i consumes the next word as the value, even when it starts with "--".
        const std::string_view value = argv[++i];
        if (argument == "--out") {
            outPath = value;
        } else if (argument == "--frames" || argument == "--seed") {
            const std::optional<std::uint64_t> number = parseCount(value);
            if (!number) return usageError(std::string(argument) + " needs a whole number");
            if (argument == "--frames")
                settings.frameCount = static_cast<std::size_t>(*number);
            else
                settings.seed = *number;
        } else {
            return usageError("unknown option " + std::string(argument));
        }
    }
    if (outPath.empty()) return usageError("--out is required");

    // The pass is built in memory; a count far beyond it is refused with a message, not a crash.
    std::vector<std::uint8_t> bytes;
    // Both bad_alloc and length_error from building the pass become the same message and exit code
    // 1.
    try {
        bytes = takahe::tools::makeSamplePass(settings);
    } catch (const std::bad_alloc&) {
        return passTooLarge(outPath, settings.frameCount);
    } catch (const std::length_error&) {
        return passTooLarge(outPath, settings.frameCount);
    }
    const takahe::exporting::WriteResult result = takahe::exporting::writeFileAtomically(
        outPath, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // The writer's error text is printed as given, after the program's name.
    if (!result.isWritten) {
        std::cerr << "takahe7-make-sample: " << result.error << '\n';
        return 1;
    }
    return 0;
}
