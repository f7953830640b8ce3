// Cuts a KISS byte stream into frames across reads: state survives between feed() calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace takahe::acquisition {

inline constexpr std::size_t MaxKissFrameBytes = 32767;

class KissDeframer {
public:
    enum class State : std::uint8_t { Hunting, Collecting };
    using FrameCallback = std::function<void(std::span<const std::uint8_t> frame)>;

    // A file starts Hunting (bytes before its first FEND are no frame); a TCP stream starts
    // Collecting, because some servers omit the opening FEND.
    explicit KissDeframer(State start = State::Collecting,
                          std::size_t maxFrameBytes = MaxKissFrameBytes);

    // Calls onFrame for every non-empty frame that a FEND ends; the span is valid only during
    // the call. A frame growing past the limit is dropped and the next FEND resynchronises.
    void feed(std::span<const std::uint8_t> bytes, const FrameCallback& onFrame);

    // Forgets a partial frame and returns to the start state.
    void reset();

    [[nodiscard]] std::size_t droppedFrames() const noexcept { return m_dropped; }
    [[nodiscard]] std::size_t pendingBytes() const noexcept { return m_part.size(); }

private:
    State m_start;
    State m_state;
    std::size_t m_maxFrameBytes;
    std::vector<std::uint8_t> m_part;
    std::size_t m_dropped = 0;
};

} // namespace takahe::acquisition
