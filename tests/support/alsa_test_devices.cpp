/*
 * Builds the text of ALSA device definitions and the raw sample files those devices read, and
 * points ALSA at a test configuration for as long as an AlsaTestConfig lives. A test constructs
 * the config, writes definitions made by fileCaptureDevice or clockedSineDevice, and fills any
 * infile with writeS16Samples or writeFloatSamples. The destructor puts the environment variable
 * back as it found it.
 */
#include "support/alsa_test_devices.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace takahe::test {

namespace {

constexpr const char* ConfigVariable = "ALSA_CONFIG_PATH";

} // namespace

AlsaTestConfig::AlsaTestConfig(std::filesystem::path configPath) : m_path(std::move(configPath)) {
    // The previous value is kept only when one was set, so the destructor can unset the variable
    // again instead of setting it.
    if (const char* saved = std::getenv(ConfigVariable)) m_saved = saved;
    ::setenv(ConfigVariable, m_path.c_str(), 1);
}

AlsaTestConfig::~AlsaTestConfig() {
    if (m_saved) {
        ::setenv(ConfigVariable, m_saved->c_str(), 1);
    } else {
        ::unsetenv(ConfigVariable);
    }
}

// A new file renamed over the old: ALSA tells a changed configuration by its inode and time.
void AlsaTestConfig::write(std::string_view definitions) const {
    // Writing beside the target keeps both files on one filesystem, where the rename replaces the
    // old file in one step.
    std::filesystem::path fresh = m_path;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << definitions;
        // The flush inside the block reports a failed write before the rename. The stream closes
        // at the block's end, before the file is moved.
        if (!out.flush()) throw std::runtime_error("cannot write " + fresh.string());
    }
    std::filesystem::rename(fresh, m_path);
}

std::string fileCaptureDevice(std::string_view name, const std::filesystem::path& rawFile,
                              FileDeviceFormats formats) {
    // With FloatOnly, the null slave is wrapped in an lfloat plugin over S16_LE, so the device
    // offers only float formats. With Any, the file plugin sits directly on null.
    const std::string slave = formats == FileDeviceFormats::FloatOnly
                                  ? "{ type lfloat slave { pcm { type null } format S16_LE } }"
                                  : "{ type null }";
    // For name "cap" and file /tmp/a.raw, this gives a pcm.cap block of type file over the slave.
    // Output goes to /dev/null, and input comes from /tmp/a.raw as raw samples.
    return "pcm." + std::string(name) + " {\n    type file\n    slave.pcm " + slave +
           "\n    file \"/dev/null\"\n    infile \"" + rawFile.string() +
           "\"\n    format \"raw\"\n}\n";
}

std::string clockedSineDevice(std::string_view name, const ClockedSine& sine) {
    // First declares the pcm_type with the plugin library path fixed at build time, then the
    // device with each setting the plugin reads. std::to_string writes doubles with six decimals,
    // so a frequency of 1000 becomes 1000.000000.
    return std::string("pcm_type.takahe_clocked_sine { lib \"") + TAKAHE_ALSA_CLOCKED_SINE +
           "\" }\npcm." + std::string(name) + " {\n    type takahe_clocked_sine\n    rate " +
           std::to_string(sine.rate) + "\n    frequency " + std::to_string(sine.frequencyHz) +
           "\n    amplitude " + std::to_string(sine.amplitude) + "\n    unplug_after_ms " +
           std::to_string(sine.unplugAfterMs) + "\n}\n";
}

void writeS16Samples(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::int16_t sample : samples) {
        const auto bits = static_cast<std::uint16_t>(sample);
        // Low byte first, so the file is little-endian whatever the host's order; -2 (0xFFFE) is
        // written as FE then FF.
        const char bytes[2] = {static_cast<char>(bits & 0xFFU), static_cast<char>(bits >> 8U)};
        out.write(bytes, 2);
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void writeFloatSamples(const std::filesystem::path& path, std::span<const float> samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The floats go out byte for byte as they sit in memory, with no conversion.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size_bytes()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

} // namespace takahe::test
