// What one program made of one simulated pass: which of the frames sent it handed on, what it
// handed on that was never sent, and how many of its good frames it had to repair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace takahe::bench {

class FrameTally {
public:
    explicit FrameTally(std::span<const std::vector<std::uint8_t>> sent);

    enum class Match : std::uint8_t { Recovered, Again, False };

    // A frame matches a sent one byte for byte; each sent frame counts once, so a second copy
    // of a frame is neither recovered nor false.
    Match count(std::span<const std::uint8_t> frame, bool isRepaired = false);

    [[nodiscard]] std::size_t sent() const noexcept { return m_isRecovered.size(); }
    [[nodiscard]] std::size_t recovered() const noexcept { return m_recovered; }
    [[nodiscard]] std::size_t repaired() const noexcept { return m_repaired; }
    [[nodiscard]] std::size_t falseFrames() const noexcept { return m_false; }
    [[nodiscard]] bool isRecovered(std::size_t sentIndex) const {
        return m_isRecovered.at(sentIndex);
    }

private:
    // Each distinct frame's sent positions, those not yet matched at the back.
    std::map<std::vector<std::uint8_t>, std::vector<std::size_t>> m_unmatched;
    std::vector<bool> m_isRecovered;
    std::size_t m_recovered = 0;
    std::size_t m_repaired = 0;
    std::size_t m_false = 0;
};

} // namespace takahe::bench
