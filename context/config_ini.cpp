// Keys and values are compared in upper case, but a folder keeps the case it was written in:
// on a case-sensitive file system the upper-cased folder would not exist. So do the SiDS and
// SatNOGS DB settings: a URL's path and a token are case-sensitive, and a callsign goes out as
// the station writes it.
#include "context/config_ini.h"

#include <charconv>
#include <optional>

namespace takahe::context {
namespace {

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A port number 0..65535 written in decimal digits; anything else is no port.
std::int32_t portNumber(std::string_view text) {
    std::int32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '-' || port > 65535)
        return 0;
    return port;
}

// A whole number from 1 up to limit, written in decimal digits; anything else is none.
template <typename Number>
std::optional<Number> positiveNumber(std::string_view text, Number limit) {
    Number number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.front() == '-' || text.front() == '+' || number == 0 || number > limit)
        return std::nullopt;
    return number;
}

// What the connection label is built from. The label is made once, after the last line:
// rebuilt per line it copied the whole server name each time, and a megabyte name before
// 100,000 port lines took seconds, growing with their product.
struct ConnectionKeys {
    std::string portText;
    bool isRead = false;
};

void applyLine(std::string_view line, ConfigIni& config, ConnectionKeys& connection) {
    if (line.empty() || line.front() == '#') return;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string key = upperAscii(trimBlanks(line.substr(0, equals)));
    const std::string_view writtenValue = trimBlanks(line.substr(equals + 1));
    const std::string value = upperAscii(writtenValue);

    if (key == "IMAGE_PATH") {
        config.imagePath = std::string(writtenValue);
    } else if (key == "TCP_SERVER" || key == "TCP_PORT") {
        if (key == "TCP_SERVER") {
            config.tcpServer = value;
        } else {
            connection.portText = value;
            config.tcpPort = portNumber(value);
        }
        connection.isRead = true;
    } else if (key == "SCREENSHOT") {
        config.isScreenshotVisible = value == "YES";
    } else if (key == "RECORD_PATH") {
        config.recordPath = std::string(writtenValue);
    } else if (key == "RECORD") {
        config.isRecording = value != "NO";
    } else if (key == "ARCHIVE_PATH") {
        config.archivePath = std::string(writtenValue);
    } else if (key == "ARCHIVE") {
        config.isArchiving = value != "NO";
    } else if (key == "TEAM_ARCHIVE") {
        config.teamArchive = std::string(writtenValue);
    } else if (key == "TEAM_STATION") {
        config.teamStation = std::string(writtenValue);
    } else if (key == "DEBUG_LOG_LINES") {
        // Far more than any screen shows, far less than memory can hold.
        config.debugLogLines = positiveNumber<std::size_t>(value, 10'000'000);
    } else if (key == "STATUS_MINUTES") {
        config.statusMinutes = positiveNumber<unsigned>(value, 24 * 60);
    } else if (key == "AUDIO_MODE") {
        config.audioMode = std::string(writtenValue);
    } else if (key == "AUDIO_DEVICE") {
        config.audioDevice = std::string(writtenValue);
    } else if (key == "AUDIO_RATE") {
        config.audioRate = positiveNumber<unsigned>(value, 1'000'000);
    } else if (key == "SIDS_URL") {
        config.sids.url = std::string(writtenValue);
    } else if (key == "SIDS_NORAD_ID") {
        config.sids.noradId = std::string(writtenValue);
    } else if (key == "SIDS_CALLSIGN") {
        config.sids.callsign = std::string(writtenValue);
    } else if (key == "SIDS_LATITUDE") {
        config.sids.latitude = std::string(writtenValue);
    } else if (key == "SIDS_LONGITUDE") {
        config.sids.longitude = std::string(writtenValue);
    } else if (key == "SIDS_SUBMIT") {
        config.sids.isSubmitWanted = value == "YES";
    } else if (key == "SATNOGS_DB_URL") {
        config.satnogsDb.url = std::string(writtenValue);
    } else if (key == "SATNOGS_DB_TOKEN") {
        config.satnogsDb.token = std::string(writtenValue);
    }
}

} // namespace

ConfigIni parseConfigIni(std::string_view text) {
    ConfigIni config;
    ConnectionKeys connection;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        applyLine(text.substr(0, end), config, connection);
        if (end == std::string_view::npos) break;
        const bool isCrLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (isCrLf ? 2 : 1));
    }
    // Each key rewrote the label with both values read so far, so the last one shows both
    // final values.
    if (connection.isRead)
        config.connectionLabel = "[" + config.tcpServer + ":" + connection.portText + "]";
    return config;
}

} // namespace takahe::context
