// A station takes everything from conf.ini, so that a service can run it without a command line
// of its own; what it cannot do is said before anything starts.
#include "app/decode_station.h"

#include "app/decode_live.h"
#include "app/decode_sound_card.h"
#include "app/decode_submission.h"
#include "app/station_report.h"
#include "system/service_notify.h"

#include <charconv>
#include <chrono>
#include <string>

namespace takahe::app {
namespace {

constexpr int HighestPort = 65535;

// Which of TCP_SERVER and TCP_PORT is missing, and where to set it: the conf.ini read, or the
// folders where none was found.
std::string missingServerText(const context::ConfigIni& settings,
                              const context::LoadedConfig& config) {
    const bool hasHost = !settings.tcpServer.empty();
    const bool hasPort = settings.tcpPort > 0 && settings.tcpPort <= HighestPort;
    const std::string keys = !hasHost && !hasPort ? "TCP_SERVER and TCP_PORT"
                             : !hasHost           ? "TCP_SERVER"
                                                  : "TCP_PORT (1 to 65535)";
    if (!config.path.empty())
        return "no KISS server to connect to: set " + keys + " in " + config.path.string() +
               (!hasHost && !hasPort ? " (or AUDIO_DEVICE, a sound card to listen to)" : "");
    std::string folders;
    for (const std::filesystem::path& looked : config.searchedFiles)
        folders += (folders.empty() ? "" : ", ") + looked.parent_path().string();
    return "no KISS server to connect to: no conf.ini found in " + folders +
           " (it needs TCP_SERVER and TCP_PORT, or AUDIO_DEVICE)";
}

std::optional<std::chrono::seconds> wholeSeconds(std::string_view text) {
    unsigned seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds == 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

} // namespace

bool prepareStation(DecodeOptions& options, const context::LoadedConfig& config,
                    const context::ConfigEnvironment& environment,
                    std::optional<std::string_view> statusSecondsForTests, std::ostream& errors) {
    const context::ConfigIni& settings = options.settings;
    bool isUsable = true;
    const auto refuse = [&errors, &isUsable](const std::string& problem) {
        errors << DecodeMessagePrefix << problem << '\n';
        isUsable = false;
    };

    if (settings.audioDevice) {
        options.audioDeviceName = *settings.audioDevice;
        if (!prepareSoundCard(options, errors)) isUsable = false;
    }
    // A sound card alone makes a station; a server half set up beside it is still told.
    const bool isServerWanted =
        !settings.tcpServer.empty() || settings.tcpPort != 0 || !settings.audioDevice;
    if (isServerWanted) {
        if (settings.tcpServer.empty() || settings.tcpPort <= 0 || settings.tcpPort > HighestPort)
            refuse(missingServerText(settings, config));
        else
            options.connect = TcpEndpoint{settings.tcpServer, std::to_string(settings.tcpPort)};
    }
    options.isReconnecting = true;

    // Where the window records and archives, so that either program finds the other's files.
    const std::filesystem::path dataFolder = context::userDataFolder(environment);
    if (settings.isRecording) {
        if (settings.recordPath)
            options.recordings = context::RecordingSettings{true, *settings.recordPath};
        else if (!dataFolder.empty())
            options.recordings = context::RecordingSettings{
                true, (dataFolder / context::ConfigSubfolder / "recordings").string() + "/"};
        else
            refuse("RECORD_PATH: no folder for the recordings: set RECORD_PATH, or RECORD=NO "
                   "(without XDG_DATA_HOME and HOME there is no default one)");
    }
    if (settings.isArchiving) {
        options.archive = context::archivePath(settings, environment);
        options.isArchiveAwaited = true;
        if (!options.archive)
            refuse("ARCHIVE_PATH: no archive to store into: set ARCHIVE_PATH, or ARCHIVE=NO "
                   "(without XDG_DATA_HOME and HOME there is no default one)");
    }

    // The team's archive is fed from the station's own: without one there is nothing to push.
    options.isTeamPushWanted = settings.teamArchive.has_value() && settings.isArchiving;

    options.isSubmitWanted = settings.sids.isSubmitWanted;
    if (!prepareSubmission(options, errors)) isUsable = false;

    options.statusInterval =
        std::chrono::minutes(settings.statusMinutes.value_or(context::DefaultStatusMinutes));
    if (statusSecondsForTests)
        if (const auto seconds = wholeSeconds(*statusSecondsForTests))
            options.statusInterval = *seconds;
    return isUsable;
}

int runStation(const DecodeOptions& options, std::ostream& log, std::ostream& errors) {
    const system::ServiceNotifier notifier;
    StationReport report(options, notifier, errors);
    return runLiveDecode(options, log, errors, &report);
}

} // namespace takahe::app
