// Radio audio to AX.25 frames: the receiver's discriminator output in, frames that passed the
// FCS out (or were repaired so that they pass it, and say so). No I/O, no clock: the caller
// hands samples in blocks and learns each frame's position in the sample stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::demodulation {

enum class Mode : std::uint8_t {
    G3ruh9600, // 9600 bd FSK, scrambler x^17 + x^12 + 1, NRZI (the satellite's downlink)
    Afsk1200,  // 1200 bd Bell 202 AFSK, 1200/2200 Hz tones, NRZI
};

struct ModeRow {
    Mode mode;
    std::string_view name; // as conf.ini's AUDIO_MODE and --audio-mode write it
    double minimumSampleRate;
};

// Row i describes Mode i.
inline constexpr ModeRow ModeTable[] = {
    {Mode::G3ruh9600, "9600", 22050.0},
    {Mode::Afsk1200, "1200", 22050.0},
};

[[nodiscard]] constexpr const ModeRow& modeRow(Mode mode) noexcept {
    return ModeTable[static_cast<std::size_t>(mode)];
}
[[nodiscard]] std::optional<Mode> modeOfName(std::string_view name) noexcept;

struct DemodulatedFrame {
    std::vector<std::uint8_t> ax25;  // the frame without its FCS, after the FCS check
    std::uint64_t lastBitSample = 0; // index in the whole input of the sample of its last bit
    int repairedBits = 0;            // 0: as received; otherwise how many bits the repair flipped
};

using FrameSink = std::function<void(const DemodulatedFrame&)>;

class Demodulator {
public:
    // Null with the reason in *why when the rate is below the mode's minimum (or not finite).
    [[nodiscard]] static std::unique_ptr<Demodulator> create(Mode mode, double sampleRate,
                                                             std::string* why = nullptr);
    virtual ~Demodulator() = default;

    // Samples in nominal full scale [-1, 1] (louder ones are taken as they are); every frame
    // that ends inside them goes to sink before this returns. Memory does not grow with the
    // length of the input.
    virtual void process(std::span<const float> samples, const FrameSink& sink) = 0;
    // The input ended: a frame still open is given up (its bits cannot end it).
    virtual void finish(const FrameSink& sink) = 0;

    [[nodiscard]] virtual Mode mode() const noexcept = 0;
    [[nodiscard]] virtual double sampleRate() const noexcept = 0;
};

} // namespace takahe::demodulation
