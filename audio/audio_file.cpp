/*
 * Opens a sound file through libsndfile, records its rate, channels, length and format names, then
 * reads one channel at a time as floats. A multi-channel read goes through a reused interleaved
 * buffer, and a read failure is kept in m_error.
 */
#include "audio/audio_file.h"

#include <algorithm>
#include <sndfile.h>

namespace takahe::audio {

struct AudioFile::Handle {
    SNDFILE* file = nullptr;
    ~Handle() {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

namespace {

std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
        return "unknown";
    }
    return info.name;
}

} // namespace

std::unique_ptr<AudioFile> AudioFile::open(const std::string& path, std::string& why) {
    SF_INFO info{};
    auto handle = std::make_unique<Handle>();
    handle->file = sf_open(path.c_str(), SFM_READ, &info);
    if (handle->file == nullptr) {
        // With no handle, sf_strerror reports why the last open failed.
        why = sf_strerror(nullptr);
        return nullptr;
    }
    // Integer samples are scaled to [-1, 1]; floats are taken as they are, clipping included.
    sf_command(handle->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    AudioFormat format;
    format.sampleRate = info.samplerate;
    format.channels = info.channels;
    // libsndfile gives SF_COUNT_MAX when the length is unknown, and that is stored as 0.
    format.frames = info.frames == SF_COUNT_MAX ? 0 : info.frames;
    format.container = formatName(info.format & SF_FORMAT_TYPEMASK);
    format.encoding = formatName(info.format & SF_FORMAT_SUBMASK);
    return std::unique_ptr<AudioFile>(new AudioFile(std::move(handle), std::move(format)));
}

AudioFile::AudioFile(std::unique_ptr<Handle> handle, AudioFormat format)
    : m_handle(std::move(handle)), m_format(std::move(format)) {}

AudioFile::~AudioFile() = default;

std::size_t AudioFile::read(int channel, std::span<float> out) {
    if (channel < 0 || channel >= m_format.channels || out.empty()) {
        return 0;
    }
    const auto channels = static_cast<std::size_t>(m_format.channels);
    sf_count_t frames = 0;
    if (channels == 1) {
        frames = sf_readf_float(m_handle->file, out.data(), static_cast<sf_count_t>(out.size()));
    } else {
        // Each call takes out.size() frames of every channel and moves the file past them. Reading
        // channel 0 and then channel 1 therefore gives two different stretches. In stereo, frame i
        // of channel 1 is at index i*2+1.
        m_interleaved.resize(out.size() * channels);
        frames = sf_readf_float(m_handle->file, m_interleaved.data(),
                                static_cast<sf_count_t>(out.size()));
        for (sf_count_t i = 0; i < frames; ++i) {
            out[static_cast<std::size_t>(i)] =
                m_interleaved[static_cast<std::size_t>(i) * channels +
                              static_cast<std::size_t>(channel)];
        }
    }
    // The end of the file and an error both return 0, but only an error sets m_error.
    if (frames <= 0) {
        if (sf_error(m_handle->file) != SF_ERR_NO_ERROR) {
            m_error = sf_strerror(m_handle->file);
        }
        return 0;
    }
    return static_cast<std::size_t>(frames);
}

} // namespace takahe::audio
