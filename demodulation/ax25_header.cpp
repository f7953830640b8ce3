// A callsign is one to six upper-case letters or digits, padded with spaces at its end, each
// shifted left by one; the SSID byte's low bit marks the last address. Noise passes all of
// that for two addresses with a chance of about 1e-11, and a repair multiplies its few hundred
// tries into that, not into the FCS's 1 in 65536 alone.
#include "demodulation/ax25_header.h"

namespace takahe::demodulation {

namespace {

constexpr std::size_t AddressBytes = 7;
constexpr std::size_t MinAddresses = 2;
constexpr std::size_t MaxAddresses = 10; // destination, source and eight digipeaters
constexpr std::uint8_t UiControl = 0x03;
constexpr std::uint8_t UiControlWithPoll = 0x13;
constexpr std::uint8_t NoLayer3Pid = 0xF0;

bool isCallsignCharacter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isPlausibleCallsign(std::span<const std::uint8_t> shifted) noexcept {
    bool isPadding = false;
    for (std::size_t i = 0; i < 6; ++i) {
        if ((shifted[i] & 1U) != 0) {
            return false;
        }
        const auto c = static_cast<char>(shifted[i] >> 1U);
        if (c == ' ') {
            isPadding = true;
        } else if (isPadding || !isCallsignCharacter(c)) {
            return false;
        }
    }
    return !isPadding || shifted[0] != (' ' << 1);
}

} // namespace

bool isPlausibleAx25(std::span<const std::uint8_t> frame, HeaderCheck check) noexcept {
    std::size_t addresses = 0;
    bool isLast = false;
    while (!isLast) {
        const std::size_t at = addresses * AddressBytes;
        if (addresses == MaxAddresses || frame.size() < at + AddressBytes + 1) {
            return false;
        }
        if (!isPlausibleCallsign(frame.subspan(at, 6))) {
            return false;
        }
        isLast = (frame[at + 6] & 1U) != 0;
        ++addresses;
    }
    if (addresses < MinAddresses) {
        return false;
    }
    if (check == HeaderCheck::AddressField) {
        return true;
    }
    const std::size_t control = addresses * AddressBytes;
    return frame.size() > control + 1 &&
           (frame[control] == UiControl || frame[control] == UiControlWithPoll) &&
           frame[control + 1] == NoLayer3Pid;
}

} // namespace takahe::demodulation
