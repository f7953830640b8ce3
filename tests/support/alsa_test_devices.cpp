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
    std::filesystem::path fresh = m_path;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << definitions;
        if (!out.flush()) throw std::runtime_error("cannot write " + fresh.string());
    }
    std::filesystem::rename(fresh, m_path);
}

std::string fileCaptureDevice(std::string_view name, const std::filesystem::path& rawFile) {
    return "pcm." + std::string(name) + " {\n    type file\n    slave.pcm { type null }\n" +
           "    file \"/dev/null\"\n    infile \"" + rawFile.string() +
           "\"\n    format \"raw\"\n}\n";
}

std::string singleRateDevice(std::string_view name, int rate) {
    const std::string slave = std::string(name) + "_slave";
    return "pcm." + slave + " { type null }\npcm." + std::string(name) +
           " {\n    type share\n    slave { pcm \"" + slave + "\" rate " + std::to_string(rate) +
           " format S16_LE channels 1 }\n    bindings [ 0 ]\n}\n";
}

void writeS16Samples(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::int16_t sample : samples) {
        const auto bits = static_cast<std::uint16_t>(sample);
        const char bytes[2] = {static_cast<char>(bits & 0xFFU), static_cast<char>(bits >> 8U)};
        out.write(bytes, 2);
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

} // namespace takahe::test
