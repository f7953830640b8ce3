// Adds a generated mission to an archive, committing every few frames and saying so on standard
// output after each commit, for the tests of two writers at once and of a kill mid-write.
//   archive_writer_probe ARCHIVE SEED FRAMES COMMIT_EVERY START_MS
#include "archive_test_frames.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: archive_writer_probe ARCHIVE SEED FRAMES COMMIT_EVERY START_MS\n");
        return 2;
    }
    const std::size_t commitEvery = std::strtoull(argv[4], nullptr, 10);
    takahe::test::MissionSettings settings;
    settings.seed = std::strtoull(argv[2], nullptr, 10);
    settings.frameCount = std::strtoull(argv[3], nullptr, 10);
    settings.startMs = std::strtoull(argv[5], nullptr, 10);
    const auto frames = takahe::test::missionFrames(settings);

    // The archive's own commits wait for the probe's, so that the count printed is exact.
    auto opened = takahe::archive::Archive::open(
        argv[1], {.commitEveryFrames = commitEvery + 1, .commitEvery = std::chrono::hours(1)});
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    takahe::archive::Archive& store = opened.value();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (const auto added = store.add(frames[i].view()); !added) {
            std::fprintf(stderr, "%s\n", added.error().message.c_str());
            return 1;
        }
        if ((i + 1) % commitEvery == 0 || i + 1 == frames.size()) {
            if (const auto committed = store.commit(); !committed) {
                std::fprintf(stderr, "%s\n", committed.error().message.c_str());
                return 1;
            }
            std::printf("committed %zu\n", i + 1);
            std::fflush(stdout);
        }
    }
    return 0;
}
