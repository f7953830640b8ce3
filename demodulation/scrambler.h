// The G3RUH modem's self-synchronising scrambler, x^17 + x^12 + 1. The receiver needs no
// agreement on its state: 17 bits after any start (or any bit error) its descrambler is right
// again, which is also why one wrong bit on the air spoils three bits behind it.
#pragma once

#include <cstdint>

namespace takahe::demodulation {

class G3ruhScrambler {
public:
    // Transmit side: the bit that goes on the air for the data bit given.
    [[nodiscard]] constexpr unsigned scramble(unsigned bit) noexcept {
        const unsigned out = (bit ^ (m_history >> 11U) ^ (m_history >> 16U)) & 1U;
        m_history = ((m_history << 1U) | out) & HistoryMask;
        return out;
    }
    // Receive side: the data bit for the bit heard on the air.
    [[nodiscard]] constexpr unsigned descramble(unsigned bit) noexcept {
        const unsigned out = (bit ^ (m_history >> 11U) ^ (m_history >> 16U)) & 1U;
        m_history = ((m_history << 1U) | (bit & 1U)) & HistoryMask;
        return out;
    }

private:
    static constexpr std::uint32_t HistoryMask = (1U << 17U) - 1U;
    std::uint32_t m_history = 0;
};

} // namespace takahe::demodulation
