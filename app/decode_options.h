// Command-line options of takahe7-decode.
#pragma once

#include "audio/sound_card.h"
#include "context/config_ini.h"
#include "context/context.h"
#include "demodulation/demodulator.h"
#include "uplink/sids_form.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::app {

// Before each message of takahe7-decode on standard error.
inline constexpr std::string_view DecodeMessagePrefix = "takahe7-decode: ";

// A KISS server's address as the user wrote it; the port is all digits, 1 to 65535.
struct TcpEndpoint {
    std::string host; // a name or an address; an IPv6 address without its brackets
    std::string port;

    friend bool operator==(const TcpEndpoint&, const TcpEndpoint&) = default;
};

struct DecodeOptions {
    std::optional<std::string> outDir;     // --out: write the four per-type CSV files there
    std::optional<TcpEndpoint> connect;    // --connect: decode a live KISS stream instead of files
    std::optional<std::string> recordFile; // --record: append the live frames to a KISS file
    bool isReconnecting = false;  // --reconnect: connect again after a refused or lost connection
    bool isLogWanted = false;     // --log: debug log lines to standard output
    bool isSatnogsExport = false; // --satnogs: the files are SatNOGS DB frame exports
    bool isSubmitWanted = false;  // --submit: telemetry frames to the SiDS server
    bool isSubmitDryRun = false;  // --submit-dry-run: their form bodies shown, not sent
    bool isArchiveWanted = false; // --archive: every frame into the archive
    std::optional<std::string> archiveFile; // --archive=FILE: into this one
    bool isStation = false;                 // --station: the unattended station of conf.ini
    bool isTeamPushWanted = false;          // a station with TEAM_ARCHIVE pushes to it
    // --audio-device: listen to a sound card, the one named by --audio-device=NAME, else
    // AUDIO_DEVICE of conf.ini, else "default".
    bool isAudioDeviceWanted = false;
    std::optional<std::string> audioDeviceName;
    bool isHelpWanted = false;
    bool isVersionWanted = false;
    std::vector<std::string> files; // in the order given; decoding sorts them
    // --audio-mode: how audio files are demodulated; none: AUDIO_MODE of conf.ini, else 9600.
    std::optional<demodulation::Mode> audioMode;
    int audioChannel = 0;                     // --channel N, 1-based, kept 0-based
    std::optional<std::int64_t> audioStartMs; // --start: when every audio file began

    std::optional<std::string> configFile;        // --config: this conf.ini instead of the search
    context::ConfigIni settings;                  // conf.ini, read once the options are known
    std::optional<uplink::SidsSettings> sids;     // checked when submission is asked for
    std::optional<std::filesystem::path> archive; // the archive file, once it is known
    // An archive that cannot be opened at the start is tried again while receiving (a station)
    // instead of refused.
    bool isArchiveAwaited = false;
    // A station's recordings: a new file per connection in this folder (with --record, one
    // file for the whole run instead).
    std::optional<context::RecordingSettings> recordings;
    std::chrono::seconds statusInterval{0}; // a station's status lines
    // The sound card a live run listens to (the command line's or a station's), once known;
    // audioMode is then known too.
    std::optional<audio::SoundCardSettings> soundCard;
};

struct ParsedOptions {
    DecodeOptions options;
    std::string error; // empty when the arguments are usable
};

// arguments excludes the program name. "--" ends the options, so a file may start with "-".
[[nodiscard]] ParsedOptions parseDecodeOptions(std::span<const std::string_view> arguments);

// "HOST:PORT" or "[IPv6]:PORT"; nullopt when text is neither.
[[nodiscard]] std::optional<TcpEndpoint> parseTcpEndpoint(std::string_view text);
// The endpoint as the user would write it, for messages: an IPv6 host goes back into brackets.
[[nodiscard]] std::string tcpEndpointText(const TcpEndpoint& endpoint);

[[nodiscard]] std::string_view decodeUsageText();

} // namespace takahe::app
