// nlohmann-json reads the page with exceptions off and a callback that hands each member of the
// array over as soon as it is complete and then drops it, keeping of each member only the three
// texts wanted: the page is never held as a whole tree.
#include "uplink/satnogs_db_page.h"

#include "system/hex_text.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace takahe::uplink {
namespace {

using Json = nlohmann::json;
using Event = Json::parse_event_t;

constexpr std::string_view FrameKey = "frame";
constexpr std::string_view TimestampKey = "timestamp";
constexpr std::string_view ObserverKey = "observer";

bool isWantedKey(const Json& key) {
    const std::string* name = key.get_ptr<const std::string*>();
    return name != nullptr && (*name == FrameKey || *name == TimestampKey || *name == ObserverKey);
}

// The member's text under key, or nullptr when it has none.
const std::string* textOf(const Json& member, std::string_view key) {
    const auto found = member.find(key);
    return found != member.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                       : nullptr;
}

std::optional<SatnogsDbMemberError> hexBytes(std::string_view hex,
                                             std::vector<std::uint8_t>& bytes) {
    const std::span<const std::uint8_t> unsignedDigits(
        reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size());
    bytes.clear();
    if (!system::appendHexPairs(unsignedDigits.first(hex.size() / 2 * 2), bytes))
        return SatnogsDbMemberError::NonHexCharacter;
    if (hex.size() % 2 == 0) return std::nullopt;
    return system::HexDigitValues[unsignedDigits.back()] == system::NotHexDigit
               ? SatnogsDbMemberError::NonHexCharacter
               : SatnogsDbMemberError::OddHexDigits;
}

// The first thing wrong with a member decides its reason: frame, then timestamp, then observer.
std::optional<SatnogsDbMemberError> readMember(const Json& member, SatnogsDbFrame& frame) {
    const std::string* hex = textOf(member, FrameKey);
    if (hex == nullptr || hex->empty()) return SatnogsDbMemberError::NoFrame;
    if (const auto error = hexBytes(*hex, frame.ax25)) return error;

    const std::string* timestamp = textOf(member, TimestampKey);
    const std::optional<system::UtcTime> time = timestamp != nullptr && timestamp->ends_with('Z')
                                                    ? system::parseUtcTime(*timestamp)
                                                    : std::nullopt;
    if (!time) return SatnogsDbMemberError::BadTimestamp;
    frame.time = *time;

    const std::string* observer = textOf(member, ObserverKey);
    if (observer == nullptr) return SatnogsDbMemberError::NoObserver;
    frame.observer = *observer;
    return std::nullopt;
}

} // namespace

SatnogsDbPage parseSatnogsDbPage(std::string_view body) {
    SatnogsDbPage page;
    bool isArray = false;
    bool isTooDeep = false;
    std::size_t nextIndex = 0;
    const auto takeMember = [&page](std::size_t index, const Json& member) {
        SatnogsDbFrame frame;
        if (const auto error = readMember(member, frame))
            page.skipped.push_back({index, *error});
        else
            page.frames.push_back(std::move(frame));
    };
    // Depth 0 is the page, 1 a member of its array, 2 a member's own members. Returning false
    // drops what the event brought.
    // The parser counts the containers open around each one; past the limit they are dropped
    // unread, so a hostile page costs neither memory nor time beyond its length.
    const Json::parser_callback_t keepWanted = [&](int depth, Event event, Json& parsed) {
        if ((event == Event::array_start || event == Event::object_start) &&
            static_cast<std::size_t>(depth) >= MostSatnogsDbNesting) {
            isTooDeep = true;
            return false;
        }
        if (depth == 0) {
            isArray = isArray || event == Event::array_start;
            return true;
        }
        if (!isArray) return false;
        if (depth == 1) {
            switch (event) {
            case Event::object_start:
                return true;
            case Event::object_end:
                takeMember(nextIndex++, parsed);
                return false;
            case Event::array_start:
            case Event::value:
                page.skipped.push_back({nextIndex++, SatnogsDbMemberError::NotAnObject});
                return false;
            default:
                return true;
            }
        }
        if (depth == 2 && event == Event::key) return isWantedKey(parsed);
        return depth == 2 && event == Event::value;
    };

    const Json root = Json::parse(body.data(), body.data() + body.size(), keepWanted,
                                  /*allow_exceptions=*/false);
    if (isTooDeep) {
        page = {};
        page.failure = "nested deeper than " + std::to_string(MostSatnogsDbNesting) + " levels";
    } else if (root.is_discarded() || !root.is_array()) {
        page = {};
        page.failure = root.is_discarded() ? "not JSON" : "not a JSON array";
    }
    return page;
}

} // namespace takahe::uplink
