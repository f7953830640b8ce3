/*
 * Writes test audio through libsndfile, taking the container and sample format from a table
 * indexed by the AudioContainer value. writeAudioFile places mono samples into one channel of a
 * zero-filled interleaved buffer, writes it in blocks and checks the number of frames written.
 */
#include "support/audio_files.h"

#include <algorithm>
#include <array>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

// Rows must stay in the enum's order, because audioContainerRow indexes this table by the
// enumerator's value, from Wav16 at 0 to OggOpus at 4.
constexpr std::array<AudioContainerRow, 5> ContainerTable{{
    {AudioContainer::Wav16, "Wav16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {AudioContainer::WavFloat, "WavFloat", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {AudioContainer::Flac24, "Flac24", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {AudioContainer::OggVorbis, "OggVorbis", ".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {AudioContainer::OggOpus, "OggOpus", ".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
}};

} // namespace

const AudioContainerRow& audioContainerRow(AudioContainer container) {
    return ContainerTable[static_cast<std::size_t>(container)];
}

void writeAudioFile(const std::filesystem::path& path, std::span<const float> samples,
                    int sampleRate, AudioContainer container, int channels, int channel) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = audioContainerRow(container).format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // sf_strerror with no file gives the error of the last failed open.
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    if (container == AudioContainer::OggVorbis) {
        // A middle quality; at 0.4 and below the codec's distortion costs frames (see README).
        double quality = 0.6;
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
    // Zero-filled so every other channel is silence. With channels 2 and channel 1, sample i lands
    // at index 2i+1.
    std::vector<float> interleaved(samples.size() * static_cast<std::size_t>(channels), 0.0F);
    for (std::size_t i = 0; i < samples.size(); ++i)
        interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] =
            samples[i];
    // libvorbis (Debian 12) crashes on a write of a few million samples at once.
    constexpr std::size_t Block = 65536;
    sf_count_t written = 0;
    // Block counts frames, not floats. With 2 channels each full call writes 131072 floats,
    // starting at at times channels.
    for (std::size_t at = 0; at < samples.size(); at += Block)
        written +=
            sf_writef_float(file, interleaved.data() + at * static_cast<std::size_t>(channels),
                            static_cast<sf_count_t>(std::min(Block, samples.size() - at)));
    sf_close(file);
    // written counts frames, so it is compared with samples.size(). The file has already been
    // closed, whether or not the check throws.
    if (written != static_cast<sf_count_t>(samples.size()))
        throw std::runtime_error("short write to " + path.string());
}

} // namespace takahe::test
