/*
 * Computes the AX.25 FCS a byte at a time from a 256-entry table built at compile time, and checks
 * a received frame by recomputing it over all but its last two bytes.
 */
#include "demodulation/fcs.h"

#include <array>

namespace takahe::demodulation {

namespace {

constexpr std::uint16_t ReflectedPolynomial = 0x8408;

// Entry b is the register after shifting byte b through eight reflected steps, so the main loop
// consumes eight bits per lookup.
constexpr std::array<std::uint16_t, 256> makeFcsTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1U) ^ ReflectedPolynomial : crc >> 1U;
        }
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto FcsTable = makeFcsTable();

} // namespace

std::uint16_t ax25Fcs(std::span<const std::uint8_t> bytes) noexcept {
    unsigned crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc = (crc >> 8U) ^ FcsTable[(crc ^ byte) & 0xFFU];
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFFU);
}

bool hasGoodFcs(std::span<const std::uint8_t> frameWithFcs) noexcept {
    if (frameWithFcs.size() < 2) {
        return false;
    }
    const std::size_t length = frameWithFcs.size() - 2;
    // The FCS arrives low byte first: for a 3-byte frame, length is 1, and bytes 1 and 2 form the
    // sent value.
    const unsigned sent = frameWithFcs[length] | (unsigned{frameWithFcs[length + 1]} << 8U);
    return ax25Fcs(frameWithFcs.first(length)) == sent;
}

} // namespace takahe::demodulation
