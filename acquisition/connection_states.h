// The connection state table: the number the TCP client reports, its text and its lamp colour.
#pragma once

#include "system/table_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace takahe::acquisition {

// The state numbers of the Winsock control the operators know; the Qt socket is mapped onto them.
enum class ConnectionStateNumber : std::uint8_t {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    PeerIsClosing = 8,
    Error = 9,
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb LampLightGrey{192, 192, 192};
inline constexpr Rgb LampYellow{255, 255, 0};
inline constexpr Rgb LampGreen{0, 255, 0};
inline constexpr Rgb LampRed{255, 0, 0};

struct ConnectionState {
    ConnectionStateNumber number;
    std::string_view text;
    Rgb lamp;
};

inline constexpr std::array<ConnectionState, 10> ConnectionStates{{
    {ConnectionStateNumber::Closed, "Closed", LampLightGrey},
    {ConnectionStateNumber::Open, "Open", LampYellow},
    {ConnectionStateNumber::Listening, "Listening", LampYellow},
    {ConnectionStateNumber::ConnectionPending, "Connection pending", LampYellow},
    {ConnectionStateNumber::ResolvingHost, "Resolving host", LampYellow},
    {ConnectionStateNumber::HostResolved, "Host resolved", LampYellow},
    {ConnectionStateNumber::Connecting, "Connecting", LampYellow},
    {ConnectionStateNumber::Connected, "Connected", LampGreen},
    {ConnectionStateNumber::PeerIsClosing, "Peer is closing the connection", LampYellow},
    {ConnectionStateNumber::Error, "Error", LampRed},
}};

static_assert(system::isInKeyOrder(ConnectionStates, &ConnectionState::number),
              "row i of the table must describe state number i");

// The row of a state number, or nullptr for a number outside the table.
[[nodiscard]] constexpr const ConnectionState* findConnectionState(int number) noexcept {
    if (number < 0 || static_cast<std::size_t>(number) >= ConnectionStates.size()) return nullptr;
    return &ConnectionStates[static_cast<std::size_t>(number)];
}

} // namespace takahe::acquisition
