// takahe7-archive: keeps every frame received in one archive file, adds recordings and SatNOGS
// DB's frames to it, and reads it back as counts, CSV files, series and a check.
#include "app/archive_commands.h"
#include "app/archive_options.h"
#include "context/config_search.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {

// Output that could not be written (a full device, a closed pipe) is a failed command.
int finishStandardOutput(int status) {
    std::cout.flush();
    if (std::cout) return status;
    std::cerr << "takahe7-archive: standard output: write failed\n";
    return status == takahe::app::ExitSuccess ? takahe::app::ExitFailure : status;
}

int usageError(std::string_view message) {
    std::cerr << takahe::app::ArchiveMessagePrefix << message << "\n"
              << "Try 'takahe7-archive --help'.\n";
    return takahe::app::ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    // A series can run to millions of lines; C stdio need not see them.
    std::ios::sync_with_stdio(false);

    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const takahe::app::ParsedArchiveCommandLine parsed =
        takahe::app::parseArchiveCommandLine(arguments);
    if (!parsed.error.empty()) return usageError(parsed.error);
    const takahe::app::ArchiveCommandLine& commandLine = parsed.commandLine;
    if (commandLine.isVersionWanted && !commandLine.isHelpWanted) {
        std::cout << "takahe7-archive " TAKAHE_VERSION "\n";
        return finishStandardOutput(takahe::app::ExitSuccess);
    }
    const takahe::context::LoadedConfig config = takahe::context::loadConfig(
        commandLine.configFile, takahe::context::ConfigPlaces::ofThisProcess());
    if (commandLine.isHelpWanted) {
        std::cout << takahe::app::archiveUsageText() << "\n"
                  << takahe::context::configSourceText(config) << "\n";
        return finishStandardOutput(takahe::app::ExitSuccess);
    }
    if (!config.error.empty()) {
        // A file the user named must be read; one merely found leaves the defaults.
        std::cerr << "takahe7-archive: could not read " << config.error << "\n";
        if (config.isGiven) return takahe::app::ExitUsage;
    }
    const takahe::app::ArchiveChoice archive = takahe::app::chooseArchiveFile(
        commandLine, config, takahe::context::ConfigEnvironment::ofThisProcess());
    if (!archive.path) return usageError(archive.refusal);
    const int status = takahe::app::runArchiveCommand(
        {commandLine, *archive.path, config.settings, std::cout, std::cerr});
    return finishStandardOutput(status);
}
