// Audio files the tests make themselves, in the containers and sample formats libsndfile writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace takahe::test {

enum class AudioContainer : std::uint8_t { Wav16, WavFloat, Flac24, OggVorbis, OggOpus };

struct AudioContainerRow {
    AudioContainer container;
    std::string_view name;
    std::string_view extension;
    int format; // libsndfile's SF_FORMAT_*
};

[[nodiscard]] const AudioContainerRow& audioContainerRow(AudioContainer container);

// channels > 1 writes the samples into channel `channel` and silence into the others.
void writeAudioFile(const std::filesystem::path& path, std::span<const float> samples,
                    int sampleRate, AudioContainer container, int channels = 1, int channel = 0);

} // namespace takahe::test
