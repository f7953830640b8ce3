// What the soak benchmarks read of a process while it runs, from /proc: resident memory, threads
// and open descriptors, and the slope of such a curve over the frames received.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace takahe::bench {

// A field of /proc/<pid>/status ("VmRSS", "VmHWM" in KiB, "Threads"); 0 when it cannot be read.
inline long procStatusField(const std::string& pidText, std::string_view key) {
    std::ifstream status("/proc/" + pidText + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

struct ProcessSample {
    double frames = 0; // received by the process when sampled
    long rssKib = 0;
    long threads = 0;
    long openFiles = 0;
};

// pidText: a process id, or "self".
inline ProcessSample sampleProcess(const std::string& pidText, double frames) {
    ProcessSample sample{frames, procStatusField(pidText, "VmRSS"),
                         procStatusField(pidText, "Threads"), 0};
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/" + pidText + "/fd", error), end;
         !error && entry != end; entry.increment(error))
        ++sample.openFiles;
    return sample;
}

// Least-squares slope of value over frames, per perFrames frames, of the samples from
// fromFrames on.
template <typename Value>
double slopePer(const std::vector<ProcessSample>& samples, Value value, double perFrames,
                double fromFrames = 0) {
    double count = 0;
    double meanX = 0;
    double meanY = 0;
    for (const ProcessSample& sample : samples) {
        if (sample.frames < fromFrames) continue;
        ++count;
        meanX += sample.frames;
        meanY += static_cast<double>(value(sample));
    }
    if (count < 2) return 0;
    meanX /= count;
    meanY /= count;
    double covariance = 0;
    double variance = 0;
    for (const ProcessSample& sample : samples) {
        if (sample.frames < fromFrames) continue;
        covariance += (sample.frames - meanX) * (static_cast<double>(value(sample)) - meanY);
        variance += (sample.frames - meanX) * (sample.frames - meanX);
    }
    return variance > 0 ? covariance / variance * perFrames : 0;
}

} // namespace takahe::bench
