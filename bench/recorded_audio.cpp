/*
 * Converts float audio to 16-bit samples and back, and writes mono 16-bit PCM WAV files through
 * libsndfile. WavWriter keeps the open SNDFILE in a Handle that closes it when destroyed; create
 * opens the file, write appends a block, and writeWav does both for one whole buffer.
 */
#include "recorded_audio.h"

#include <algorithm>
#include <cmath>
#include <sndfile.h>

namespace takahe::bench {

std::vector<std::int16_t> recordedSamples(std::span<const float> audio) {
    std::vector<std::int16_t> samples(audio.size());
    std::ranges::transform(audio, samples.begin(), [](float sample) {
        // Scaled by 32768, rounded, then clipped: 1.0 gives 32768, which is clipped to 32767; -1.0
        // gives -32768 unchanged; 0.5 gives 16384.
        const float scaled = std::nearbyint(sample * 32768.0F);
        return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
    });
    return samples;
}

void fullScaleInto(std::span<const std::int16_t> samples, std::vector<float>& out) {
    out.resize(samples.size());
    std::ranges::transform(samples, out.begin(), [](std::int16_t sample) {
        // The inverse scale, so -32768 maps to -1.0 and 32767 to just under 1.0.
        return static_cast<float>(sample) / 32768.0F;
    });
}

struct WavWriter::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) sf_close(file);
    }
};

WavWriter::WavWriter(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

// Defaulted here, where Handle is a complete type, because unique_ptr needs the full type to
// destroy it.
WavWriter::~WavWriter() = default;

std::unique_ptr<WavWriter> WavWriter::create(const std::filesystem::path& path, int sampleRate,
                                             std::string& why) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    auto handle = std::make_unique<Handle>();
    handle->file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (handle->file == nullptr) {
        why = path.string() + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<WavWriter>(new WavWriter(std::move(handle)));
}

bool WavWriter::write(std::span<const std::int16_t> samples) {
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_short(m_handle->file, samples.data(), count) == count) return true;
    m_error = sf_strerror(m_handle->file);
    return false;
}

bool writeWav(const std::filesystem::path& path, int sampleRate,
              std::span<const std::int16_t> samples, std::string& why) {
    auto writer = WavWriter::create(path, sampleRate, why);
    if (!writer) return false;
    if (writer->write(samples)) return true;
    why = path.string() + ": " + writer->error();
    return false;
}

} // namespace takahe::bench
