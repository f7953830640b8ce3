// The options of takahe7-decode as a table, read by the programs' one scanner; anything else is a
// usage error.
#include "app/decode_options.h"

#include "app/audio_options.h"
#include "app/option_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace takahe::app {
namespace {

// Names each row of OptionTable; applyOption switches on it to decide what a given option changes.
// Config, Help and Version reach the table through sharedOptionRows, the other fourteen through
// this file's own rows.
enum class OptionKey : std::uint8_t {
    Config,
    Help,
    Version,
    Log,
    Satnogs,
    Submit,
    SubmitDryRun,
    Out,
    Record,
    Reconnect,
    Archive,
    Station,
    Connect,
    AudioDevice,
    AudioMode,
    Channel,
    Start,
};

// Shown for --connect in its table row and again in the message applyOption returns when
// parseTcpEndpoint refuses the value, so both say the same.
constexpr std::string_view EndpointNeeds =
    "HOST:PORT, a port from 1 to 65535 (an IPv6 address in brackets: [::1]:8001)";

// The shared rows come first, then this program's; the array's size of 14 must match the rows
// listed. Rows given no value form are flags: applyOption never reads a value for them and only
// sets a bool.
inline constexpr auto OptionTable = joinedRows(
    sharedOptionRows(OptionKey::Config, OptionKey::Help, OptionKey::Version),
    std::array<OptionRow<OptionKey>, 14>{{
        {OptionKey::Log, "--log"},
        {OptionKey::Satnogs, "--satnogs"},
        {OptionKey::Submit, "--submit"},
        {OptionKey::SubmitDryRun, "--submit-dry-run"},
        {OptionKey::Out, "--out", ValueForm::Either, "a folder"},
        {OptionKey::Record, "--record", ValueForm::Either, "a file"},
        {OptionKey::Reconnect, "--reconnect"},
        // No "--archive FILE": the word after it could be a file to decode.
        {OptionKey::Archive, "--archive", ValueForm::Optional, "a file"},
        {OptionKey::Station, "--station"},
        {OptionKey::Connect, "--connect", ValueForm::Either, EndpointNeeds},
        // No "--audio-device NAME" either: NAME may be left out.
        {OptionKey::AudioDevice, "--audio-device", ValueForm::Optional, "an ALSA device name"},
        {OptionKey::AudioMode, "--audio-mode", ValueForm::Either, AudioModeNeeds},
        {OptionKey::Channel, "--channel", ValueForm::Either, ChannelNeeds},
        {OptionKey::Start, "--start", ValueForm::Either, StartNeeds},
    }});

// True for a decimal port from 1 to 65535 written without a leading zero: "8001" passes, while
// "0", "08001", "+80" and "65536" fail.
bool isPortNumber(std::string_view text) {
    // At most five digits keeps the number well within what std::stoul reads. A leading '0' rules
    // out both port 0 and padded forms like "0080".
    if (text.empty() || text.size() > 5 || text.front() == '0') return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Only digits reach here, so std::stoul cannot throw; "99999" is read and then refused by the
    // bound.
    return std::stoul(std::string(text)) <= 65535;
}

// The option's effect on the options, or why it cannot have one.
std::string applyOption(GivenOption<OptionKey> given, DecodeOptions& options) {
    // Each case either stores the option or returns why its value is unusable. A repeated option
    // overwrites the earlier one, so the last --out or --config given wins.
    switch (given.row->key) {
    case OptionKey::Config:
        options.configFile = std::move(given.value);
        break;
    case OptionKey::Help:
        options.isHelpWanted = true;
        break;
    case OptionKey::Version:
        options.isVersionWanted = true;
        break;
    case OptionKey::Log:
        options.isLogWanted = true;
        break;
    case OptionKey::Satnogs:
        options.isSatnogsExport = true;
        break;
    case OptionKey::Submit:
        options.isSubmitWanted = true;
        break;
    case OptionKey::SubmitDryRun:
        options.isSubmitDryRun = true;
        break;
    case OptionKey::Out:
        options.outDir = std::move(given.value);
        break;
    case OptionKey::Record:
        options.recordFile = std::move(given.value);
        break;
    case OptionKey::Reconnect:
        options.isReconnecting = true;
        break;
    case OptionKey::Archive:
        options.isArchiveWanted = true;
        // A bare --archive keeps any file named by an earlier --archive=FILE; only a non-empty
        // value replaces it.
        if (!given.value.empty()) options.archiveFile = std::move(given.value);
        break;
    case OptionKey::Station:
        options.isStation = true;
        break;
    case OptionKey::Connect:
        // The optional is assigned before the check, so a refused value also clears any endpoint
        // from an earlier --connect.
        options.connect = parseTcpEndpoint(given.value);
        if (!options.connect) return "--connect needs " + std::string(EndpointNeeds);
        break;
    case OptionKey::AudioDevice:
        options.isAudioDeviceWanted = true;
        // As with --archive, a bare --audio-device keeps a name given earlier; only a non-empty
        // value replaces it.
        if (!given.value.empty()) options.audioDeviceName = std::move(given.value);
        break;
    case OptionKey::AudioMode:
        // As with --connect, a name modeOfName does not know clears any earlier --audio-mode
        // before the message is returned.
        options.audioMode = demodulation::modeOfName(given.value);
        if (!options.audioMode) return "--audio-mode needs " + std::string(AudioModeNeeds);
        break;
    case OptionKey::Channel: {
        // Unlike the other checked options, the channel is stored only once it is accepted, so a
        // bad --channel leaves audioChannel at its previous value.
        const auto channel = audioChannelOf(given.value);
        if (!channel) return "--channel needs " + std::string(ChannelNeeds);
        options.audioChannel = *channel;
        break;
    }
    case OptionKey::Start:
        // Assigned before the check like --connect, so a refused TIME also clears an earlier
        // --start.
        options.audioStartMs = audioStartOf(given.value);
        if (!options.audioStartMs) return "--start needs " + std::string(StartNeeds);
        break;
    }
    // An empty message means the option was applied.
    return {};
}

} // namespace

// Scans every argument into options first, then checks how they combine. The combination checks
// use only the final values.
ParsedOptions parseDecodeOptions(std::span<const std::string_view> arguments) {
    ParsedOptions parsed;
    DecodeOptions& options = parsed.options;
    parsed.error = scanArguments<OptionKey>(
        arguments, OptionTable,
        [&options](GivenOption<OptionKey> given) { return applyOption(std::move(given), options); },
        [&options](std::string_view operand) {
            // Every operand is taken as a file, kept in the order given, duplicates included.
            options.files.emplace_back(operand);
            return std::string();
        });
    // A scan error is returned at once with whatever options were set, and no combination is
    // checked.
    if (!parsed.error.empty()) return parsed;
    // --help and --version skip every combination check, so "--help --station a.kss" is still no
    // error.
    if (options.isHelpWanted || options.isVersionWanted) return parsed;
    // True for any option except --config, --help, --version and --station. audioChannel counts
    // only when it is not 0, its default, because it is a plain int and not an optional.
    const bool isAnyOtherRoad =
        options.connect || !options.files.empty() || options.outDir || options.isLogWanted ||
        options.isSatnogsExport || options.recordFile || options.isReconnecting ||
        options.isSubmitWanted || options.isSubmitDryRun || options.isArchiveWanted ||
        options.audioMode || options.audioChannel != 0 || options.audioStartMs ||
        options.isAudioDeviceWanted;
    // --station takes nothing from the command line but --config: "--station --log" fails, while
    // "--station --config my.ini" passes.
    if (options.isStation) {
        if (isAnyOtherRoad)
            parsed.error = "--station does what conf.ini says; it takes no file and no option "
                           "but --config";
        return parsed;
    }
    // The first failing check names the error, so only one message is given. The return keeps the
    // file checks below from running, such as the need for a file, so "--audio-device" alone is
    // usable.
    if (options.isAudioDeviceWanted) {
        if (!options.files.empty())
            parsed.error = "--audio-device listens to a sound card; it takes no file (a device "
                           "is named with --audio-device=NAME)";
        else if (options.connect || options.isReconnecting)
            parsed.error = "--audio-device listens to a sound card; it does not go with "
                           "--connect or --reconnect (it is opened again by itself)";
        else if (options.isSatnogsExport || options.audioStartMs)
            parsed.error = "--satnogs and --start go with files, not with --audio-device";
        else if (options.isSubmitDryRun && options.isLogWanted)
            parsed.error = "--submit-dry-run shows the requests on standard output; it does not "
                           "go with --log";
        return parsed;
    }
    // An else-if chain: the first rule broken is the one reported. "--reconnect" alone reads
    // "--reconnect goes with --connect", not "no KISS file given", because that rule comes first.
    // "--satnogs" with no file reads "no SatNOGS export given".
    if (options.connect && !options.files.empty())
        parsed.error = "--connect decodes a live stream; it takes no KISS file";
    else if (options.connect && options.isSatnogsExport)
        parsed.error = "--satnogs reads SatNOGS exports; it does not go with --connect";
    else if (!options.connect && options.isReconnecting)
        parsed.error = "--reconnect goes with --connect";
    else if (options.connect && (options.audioChannel != 0 || options.audioStartMs))
        parsed.error = "--channel and --start go with audio files, not with --connect";
    else if (options.isSubmitDryRun && options.isLogWanted)
        parsed.error = "--submit-dry-run shows the requests on standard output; it does not go "
                       "with --log";
    else if (!options.connect && options.files.empty())
        parsed.error = options.isSatnogsExport ? "no SatNOGS export given" : "no KISS file given";
    return parsed;
}

// Splits at the last colon, so an IPv6 address keeps its colons only when bracketed: "[::1]:8001"
// gives host "::1" and port "8001", and "localhost:8001" gives host "localhost".
std::optional<TcpEndpoint> parseTcpEndpoint(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    // Brackets are stripped only when they enclose the whole host. A bracketed host without a
    // colon, such as "[localhost]:80", is refused.
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
        if (host.find(':') == std::string_view::npos) return std::nullopt;
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        // "::1:8001" cannot be split safely: the port could be part of the address.
        return std::nullopt;
    }
    // Catches an empty host, as in ":8001", and any port isPortNumber refuses, as in "host:" or
    // "host:0".
    if (host.empty() || !isPortNumber(port)) return std::nullopt;
    return TcpEndpoint{std::string(host), std::string(port)};
}

// Brackets every host that holds a colon, so parseTcpEndpoint reads the text back into the same
// endpoint: host "::1" with port "8001" becomes "[::1]:8001".
std::string tcpEndpointText(const TcpEndpoint& endpoint) {
    if (endpoint.host.find(':') != std::string::npos)
        return "[" + endpoint.host + "]:" + endpoint.port;
    return endpoint.host + ":" + endpoint.port;
}

namespace {

// The usage synopsis and this program's own option help; decodeUsageText puts SharedOptionsHelp
// between it and DecodeUsageTail.
constexpr std::string_view DecodeUsageHead =
    "Usage: takahe7-decode [--out DIR] [--log] [--submit] [--archive[=FILE]]\n"
    "                      [--record FILE.kss] [--audio-mode 9600|1200] [--channel N]\n"
    "                      [--start TIME] FILE...\n"
    "       takahe7-decode --connect HOST:PORT [--out DIR] [--log] [--submit]\n"
    "                      [--record FILE.kss] [--reconnect] [--archive[=FILE]]\n"
    "       takahe7-decode --audio-device[=NAME] [--out DIR] [--log] [--submit]\n"
    "                      [--record FILE.kss] [--archive[=FILE]] [--audio-mode 9600|1200]\n"
    "                      [--channel N]\n"
    "       takahe7-decode --satnogs [--out DIR] [--log] [--submit] [--archive[=FILE]]\n"
    "                      FILE...\n"
    "       takahe7-decode --station [--config FILE]\n"
    "Decodes TAKAHE-7 telemetry from KISS files (.kss) and audio files, taken in the\n"
    "order of their full paths; a KISS file's frames are dated by the timestamp frames\n"
    "before them, in it or in an earlier file. An audio file (WAV, FLAC, Ogg Vorbis or\n"
    "Opus, told by its content: the receiver's FM discriminator output) is demodulated\n"
    "and its frames dated from the file's start: a SatNOGS recording's name\n"
    "(satnogs_<observation>_<YYYY-MM-DDTHH-MM-SS>.ogg) gives it in UTC, else --start,\n"
    "else the file's modification time less its length. With --satnogs the files that\n"
    "are not audio are SatNOGS DB frame exports instead.\n"
    "With --connect it decodes the live stream of a KISS server, dating each frame with\n"
    "the UTC time of its arrival. With --audio-device it listens to a sound card and\n"
    "demodulates what the receiver gives it, dating each frame by the card's sample\n"
    "clock. With --station it runs an unattended ground station as conf.ini says.\n"
    "\n"
    "  --out DIR   write DIR/obc.csv, adb.csv, comms.csv and eps.csv (DIR is created when\n"
    "              missing): one line per decoded frame. Decoding files replaces\n"
    "              existing files; the live mode appends to them, row by row as frames\n"
    "              arrive, and refuses a file whose first line is another header\n"
    "  --log       print the debug log to standard output (two lines per data frame of\n"
    "              a file, one per frame of the live stream, as it arrives)\n"
    "  --satnogs   read the files as SatNOGS DB frame exports: lines\n"
    "              \"YYYY-MM-DD HH:MM:SS|HEX\" (\"T\" for the blank, a fraction of seconds\n"
    "              and a final \"Z\" allowed), each an AX.25 frame in hexadecimal dated\n"
    "              by its UTC time. A bad line is skipped and named on standard error\n"
    "              with its file and line number; the rest of the file is decoded\n"
    "  --connect HOST:PORT\n"
    "              connect to a KISS server (an IPv6 address in brackets: [::1]:8001)\n"
    "              and decode until it closes the connection or until SIGINT or SIGTERM\n"
    "  --audio-device[=NAME]\n"
    "              listen to the ALSA capture device NAME (else AUDIO_DEVICE of conf.ini,\n"
    "              else \"default\") at AUDIO_RATE Hz (48000) and decode until SIGINT or\n"
    "              SIGTERM. A device missing, busy or unplugged is told and opened\n"
    "              again after 1 s, then twice as long each time up to 60 s; samples\n"
    "              lost to an overrun are told. The summary gives the level\n"
    "  --record FILE.kss\n"
    "              append every frame received live or demodulated from audio, after a\n"
    "              timestamp frame of its reception, to the KISS recording FILE.kss\n"
    "              (created when missing)\n"
    "  --audio-mode 9600|1200\n"
    "              demodulate audio as 9600 bd G3RUH FSK (the satellite's) or 1200 bd\n"
    "              AFSK; AUDIO_MODE of conf.ini when not given, else 9600\n"
    "  --channel N read channel N (from 1) of an audio file or a sound card of several\n"
    "              (default 1)\n"
    "  --start TIME\n"
    "              the UTC time an audio file began (YYYY-MM-DDTHH:MM:SSZ), for files\n"
    "              whose name does not say it\n"
    "  --reconnect connect again after a refused or lost connection, waiting 1 s, then\n"
    "              twice as long each time up to 60 s (1 s again after a connection\n"
    "              that brought data), until SIGINT or SIGTERM\n"
    "  --submit    submit every received telemetry frame to the SiDS server that\n"
    "              conf.ini names (SIDS_URL, SIDS_NORAD_ID, SIDS_CALLSIGN, SIDS_LATITUDE,\n"
    "              SIDS_LONGITUDE); from files only frames dated with a full UTC time.\n"
    "              At the end the queue is sent, waiting at most 30 s\n"
    "  --submit-dry-run\n"
    "              print the form body of each request --submit would send, one per\n"
    "              line, on standard output, and send nothing (not with --log)\n"
    "  --archive   store every frame in the archive the window keeps: ARCHIVE_PATH of\n"
    "              conf.ini, else $XDG_DATA_HOME/takahe7/archive.sqlite\n"
    "              (~/.local/share/takahe7/archive.sqlite), also with ARCHIVE=NO\n"
    "  --archive=FILE\n"
    "              store every frame in the archive FILE (created when missing)\n"
    "  --station   receive from TCP_SERVER:TCP_PORT, connecting again whenever the\n"
    "              connection is lost, and from the sound card AUDIO_DEVICE, either or\n"
    "              both; record each connection (with only a sound card, each time it\n"
    "              opens) in RECORD_PATH (not with RECORD=NO); store every frame in the\n"
    "              archive (not with ARCHIVE=NO); submit to SiDS with SIDS_SUBMIT=YES;\n"
    "              write a status line on standard error every STATUS_MINUTES (15)\n"
    "              minutes; until SIGINT or SIGTERM\n";

// The summary and exit statuses, printed after the shared options' help.
constexpr std::string_view DecodeUsageTail =
    "\n"
    "A summary goes to standard error. The exit status is 0 when every file was read\n"
    "(or the live stream ended by the server, a reset or a signal) and every output\n"
    "written, 1 otherwise, 2 for a usage error or missing or invalid settings (SiDS,\n"
    "the archive's file, a station's server). Skipped lines of a SatNOGS export alone\n"
    "do not make it 1, nor do frames without a UTC time that --submit passes over;\n"
    "frames that could not be submitted, recorded or archived do.\n";

} // namespace

// Built once, on the first call, from the three parts, with initialisation the language makes
// thread-safe. The static string outlives every call, so the returned view stays valid.
std::string_view decodeUsageText() {
    static const std::string text = std::string(DecodeUsageHead) + std::string(SharedOptionsHelp) +
                                    std::string(DecodeUsageTail);
    return text;
}

} // namespace takahe::app
