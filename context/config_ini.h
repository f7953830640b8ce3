// conf.ini beside the program: screenshot folder, KISS server, screenshot button, recordings,
// the station that submits frames to a SiDS telemetry server, and the SatNOGS DB API that frames
// are fetched from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::context {

// The SiDS keys as written (blanks around them trimmed, case kept: a URL and a callsign are
// sent as the user wrote them). They are checked only where submission is asked for.
struct SidsKeys {
    std::optional<std::string> url;       // SIDS_URL
    std::optional<std::string> noradId;   // SIDS_NORAD_ID
    std::optional<std::string> callsign;  // SIDS_CALLSIGN
    std::optional<std::string> latitude;  // SIDS_LATITUDE
    std::optional<std::string> longitude; // SIDS_LONGITUDE
    bool isSubmitWanted = false;          // SIDS_SUBMIT=YES (any case): the window submits
};

// The SatNOGS DB keys as written (blanks around them trimmed, case kept: a URL's path and a
// token are case-sensitive). The token is a secret: it goes into the request's header and
// nowhere else, never into a message. The satellite is the one of SIDS_NORAD_ID.
struct SatnogsDbKeys {
    std::optional<std::string> url;   // SATNOGS_DB_URL
    std::optional<std::string> token; // SATNOGS_DB_TOKEN
};

struct ConfigIni {
    std::optional<std::string> imagePath;       // IMAGE_PATH, in the case it was written in
    std::string tcpServer;                      // TCP_SERVER, upper case
    std::int32_t tcpPort = 0;                   // TCP_PORT; 0 when absent or not a valid port
    bool isScreenshotVisible = true;            // SCREENSHOT=YES (any case), true when absent
    std::optional<std::string> connectionLabel; // "[SERVER:PORT]" once either key was read
    std::optional<std::string> recordPath;      // RECORD_PATH, a folder, in the case written
    bool isRecording = true;                    // false for RECORD=NO (any case)
    std::optional<std::string> archivePath;     // ARCHIVE_PATH, a file, in the case written
    bool isArchiving = true;                    // false for ARCHIVE=NO (any case)
    // TEAM_ARCHIVE: the team's PostgreSQL archive that push sends to, a connection URI as
    // written (it may hold a password: never shown); TEAM_STATION: this station's name there.
    std::optional<std::string> teamArchive;
    std::optional<std::string> teamStation;
    // DEBUG_LOG_LINES: the newest lines the window's debug log keeps; nullopt when absent or
    // not a whole number from 1 up.
    std::optional<std::size_t> debugLogLines;
    // STATUS_MINUTES: how often an unattended station writes its status line; nullopt when
    // absent or not a whole number from 1 up.
    std::optional<unsigned> statusMinutes;
    // AUDIO_MODE as written ("9600" or "1200"); the demodulator's mode is read from it where
    // audio is demodulated, and a value it does not know is told there.
    std::optional<std::string> audioMode;
    std::optional<std::string> audioDevice; // AUDIO_DEVICE: the ALSA capture device, as written
    // AUDIO_RATE: the sound card's sample rate in Hz; nullopt when absent or not a whole number
    // from 1 up.
    std::optional<unsigned> audioRate;
    SidsKeys sids;
    SatnogsDbKeys satnogsDb;
};

// What holds when a key is absent or invalid.
inline constexpr std::size_t DefaultDebugLogLines = 20000;
inline constexpr unsigned DefaultStatusMinutes = 15;
inline constexpr std::string_view DefaultAudioMode = "9600";
inline constexpr std::string_view DefaultAudioDevice = "default";
inline constexpr unsigned DefaultAudioRate = 48000;

// Lines end at CR LF, LF or a lone CR; "#" in the very first column makes a comment; keys are
// matched case-insensitively; a later line with the same key wins.
[[nodiscard]] ConfigIni parseConfigIni(std::string_view text);

} // namespace takahe::context
