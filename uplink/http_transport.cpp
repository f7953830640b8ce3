// What a server or libcurl says may run to pages and hold any byte; a status line or a report
// gets one short printable line of it.
#include "uplink/http_transport.h"

namespace takahe::uplink {
namespace {

constexpr std::size_t LongestLineCharacters = 120;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string printableLine(std::string_view text) {
    text = trimmed(text);
    text = trimmed(text.substr(0, text.find_first_of("\r\n")));
    std::string line;
    for (const char c : text.substr(0, LongestLineCharacters)) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < ' ' || byte == 0x7F ? ' ' : c;
    }
    if (text.size() > LongestLineCharacters) line += "...";
    return line;
}

} // namespace takahe::uplink
