// An audio file read through libsndfile: WAV, FLAC, Ogg Vorbis or Opus and whatever else it
// knows, told apart by content, any sample format, read as floats in blocks so that a file of
// any length streams in constant memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace takahe::audio {

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0; // samples per channel; 0 when the container does not say
    std::string container;   // "WAV", "FLAC", "OGG", ... as libsndfile names it
    std::string encoding;    // "Signed 16 bit PCM", "Vorbis", ...
};

class AudioFile {
public:
    // Opens path for reading; on failure null with the reason in why (libsndfile's words).
    [[nodiscard]] static std::unique_ptr<AudioFile> open(const std::string& path, std::string& why);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    [[nodiscard]] const AudioFormat& format() const noexcept { return m_format; }

    // Up to out.size() samples of channel (0-based) into out; returns how many, 0 at the end.
    // A read error leaves the reason in error() and returns 0.
    [[nodiscard]] std::size_t read(int channel, std::span<float> out);
    [[nodiscard]] const std::string& error() const noexcept { return m_error; }

private:
    struct Handle;
    AudioFile(std::unique_ptr<Handle> handle, AudioFormat format);

    std::unique_ptr<Handle> m_handle;
    AudioFormat m_format;
    std::vector<float> m_interleaved; // scratch for files of several channels
    std::string m_error;
};

} // namespace takahe::audio
