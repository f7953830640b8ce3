// takahe7-decode: decodes KISS recordings, audio files, a KISS server's live stream or a sound
// card without a window, for scripts, stations and checks.
#include "app/decode_archive.h"
#include "app/decode_live.h"
#include "app/decode_options.h"
#include "app/decode_run.h"
#include "app/decode_sound_card.h"
#include "app/decode_station.h"
#include "app/decode_submission.h"
#include "context/config_search.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Help or version text that could not be written (a full device) is an output not written,
// as the log would be.
int finishStandardOutput() {
    std::cout.flush();
    if (std::cout) return 0;
    std::cerr << "takahe7-decode: standard output: write failed\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The log can run to gigabytes; C stdio need not see it.
    std::ios::sync_with_stdio(false);

    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const takahe::app::ParsedOptions parsed = takahe::app::parseDecodeOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << takahe::app::DecodeMessagePrefix << parsed.error << "\n"
                  << "Try 'takahe7-decode --help'.\n";
        return 2;
    }
    if (parsed.options.isVersionWanted && !parsed.options.isHelpWanted) {
        std::cout << "takahe7-decode " TAKAHE_VERSION "\n";
        return finishStandardOutput();
    }
    const takahe::context::LoadedConfig config = takahe::context::loadConfig(
        parsed.options.configFile, takahe::context::ConfigPlaces::ofThisProcess());
    if (parsed.options.isHelpWanted) {
        std::cout << takahe::app::decodeUsageText() << "\n"
                  << takahe::context::configSourceText(config) << "\n";
        return finishStandardOutput();
    }
    if (!config.error.empty()) {
        // A file the user named must be read; one merely found leaves the defaults.
        std::cerr << "takahe7-decode: could not read " << config.error << "\n";
        if (config.isGiven) return 2;
    }
    takahe::app::DecodeOptions options = parsed.options;
    options.settings = config.settings;
    const auto environment = takahe::context::ConfigEnvironment::ofThisProcess();
    if (options.isStation) {
        const std::string variable(takahe::app::StatusSecondsVariable);
        const char* statusSeconds = std::getenv(variable.c_str());
        if (!takahe::app::prepareStation(options, config, environment,
                                         statusSeconds != nullptr
                                             ? std::optional<std::string_view>(statusSeconds)
                                             : std::nullopt,
                                         std::cerr))
            return 2;
        return takahe::app::runStation(options, std::cout, std::cerr);
    }
    if (!takahe::app::prepareArchive(options, environment, std::cerr)) return 2;
    if (!takahe::app::prepareSubmission(options, std::cerr)) return 2;
    if (options.isAudioDeviceWanted && !takahe::app::prepareSoundCard(options, std::cerr)) return 2;
    if (options.connect || options.soundCard)
        return takahe::app::runLiveDecode(options, std::cout, std::cerr);
    return takahe::app::runDecode(options, std::cout, std::cerr);
}
