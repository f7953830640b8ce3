// Capture devices for the tests and benchmarks of the sound card on a machine that has none:
// an ALSA configuration of their own, which the real library reads in place of the system's,
// with devices built from ALSA's own plugins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace takahe::test {

// Points ALSA at configPath (through ALSA_CONFIG_PATH) while alive; the file need not exist
// yet. ALSA looks at the file again at each opening of a device and reads it anew when it has
// changed.
class AlsaTestConfig {
public:
    explicit AlsaTestConfig(std::filesystem::path configPath);
    ~AlsaTestConfig();
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    // Replaces the whole configuration at once: a device opened meanwhile sees the old file or
    // the new one, never half of it.
    void write(std::string_view definitions) const;

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_saved;
};

enum class FileDeviceFormats : std::uint8_t {
    Any,       // whichever the capture asks for first
    FloatOnly, // FLOAT_LE and FLOAT_BE: ALSA's lfloat plugin between the file and null
};

// A capture device that gives the samples of rawFile (interleaved, in the format and channel
// count the capture settles on) as fast as they are read: ALSA's file plugin reading its infile
// over the null plugin, which has no clock. Past the file's end it gives stale buffer contents,
// so a test reads no more than the file holds. The file plugin must be the one read from: read
// through another plugin above it (alsa-lib 1.2.8), it gave its infile from the start again
// after the first 1024 frames.
[[nodiscard]] std::string fileCaptureDevice(std::string_view name,
                                            const std::filesystem::path& rawFile,
                                            FileDeviceFormats formats = FileDeviceFormats::Any);

struct ClockedSine {
    int rate = 48000; // the only rate it gives
    double frequencyHz = 1000.0;
    double amplitude = 0.5; // of full scale
    int unplugAfterMs = 0;  // 0: never
};

// A device with a clock of its own, like a card: S16_LE at one rate, a sine in every channel,
// an overrun when it is not read for longer than its buffer holds, unplugged (its state
// disconnected) a while after the start when asked. ALSA loads it as an external plugin
// (takahe_alsa_clocked_sine, built with the tests); the definition names its library.
[[nodiscard]] std::string clockedSineDevice(std::string_view name, const ClockedSine& sine);

// Samples as S16_LE or FLOAT_LE bytes, the way a raw infile holds them.
void writeS16Samples(const std::filesystem::path& path, std::span<const std::int16_t> samples);
void writeFloatSamples(const std::filesystem::path& path, std::span<const float> samples);

} // namespace takahe::test
