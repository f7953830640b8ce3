// The audio as a recorder keeps it: 16-bit samples, clipped at full scale, and the mono WAV
// file that the peers read (they take WAV only), written through libsndfile in blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace takahe::bench {

// Rounded to 16 bits, louder samples clipped: every program in a comparison gets these.
[[nodiscard]] std::vector<std::int16_t> recordedSamples(std::span<const float> audio);
// The same samples back in full scale [-1, 1), as our demodulator takes them.
void fullScaleInto(std::span<const std::int16_t> samples, std::vector<float>& out);

class WavWriter {
public:
    // Null with libsndfile's reason in why when the file cannot be made.
    [[nodiscard]] static std::unique_ptr<WavWriter> create(const std::filesystem::path& path,
                                                           int sampleRate, std::string& why);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False with the reason in error() when not every sample was written.
    [[nodiscard]] bool write(std::span<const std::int16_t> samples);
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

private:
    struct Handle;
    explicit WavWriter(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
    std::string m_error;
};

// One whole recording in one call; false with the reason in why.
[[nodiscard]] bool writeWav(const std::filesystem::path& path, int sampleRate,
                            std::span<const std::int16_t> samples, std::string& why);

} // namespace takahe::bench
