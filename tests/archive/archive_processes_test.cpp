// Other processes on the same file: two writers at once lose nothing and never meet "database
// is locked"; a writer killed mid-add leaves every committed frame, and adding again completes
// the archive without a duplicate.
#include "archive_test_frames.h"
#include "support/bounded_wait.h"
#include "support/child_process.h"
#include "support/files.h"

#include <csignal>
#include <gtest/gtest.h>

namespace takahe::test {
namespace {

constexpr std::uint64_t Start = 1'793'714'537'000;
constexpr std::uint64_t Year = 365ULL * 86'400'000;

class OtherProcesses : public testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path path = folder / "archive.sqlite";

    [[nodiscard]] std::vector<std::string> probeWords(std::uint64_t seed, std::size_t frames,
                                                      std::size_t commitEvery,
                                                      std::uint64_t startMs) const {
        return {TAKAHE_ARCHIVE_WRITER_EXE,   path.string(),
                std::to_string(seed),        std::to_string(frames),
                std::to_string(commitEvery), std::to_string(startMs)};
    }
};

// Lines "committed N": the last N, or 0.
std::size_t lastCommitted(const std::string& out) {
    const std::size_t at = out.rfind("committed ");
    if (at == std::string::npos) return 0;
    return std::stoull(out.substr(at + 10));
}

TEST_F(OtherProcesses, TwoWritersAtOnceKeepEveryFrame) {
    { archive::Archive created = openOrFail(path); } // neither child has to create it
    // A year apart, so that no frame of one is within ten minutes of the other's.
    ChildProcess first(probeWords(1, 15'000, 50, Start), folder / "1.out", folder / "1.err");
    ChildProcess second(probeWords(2, 15'000, 50, Start + Year), folder / "2.out",
                        folder / "2.err");
    EXPECT_EQ(first.waitForExitCode(), 0) << first.err();
    EXPECT_EQ(second.waitForExitCode(), 0) << second.err();

    archive::Archive store = openOrFail(path);
    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 30'000);
    EXPECT_EQ(stats.value().receptions, 30'000);
    const auto problems = store.check();
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

TEST_F(OtherProcesses, AWriterKilledMidAddLosesNoCommittedFrame) {
    const auto words = probeWords(3, 60'000, 400, Start);
    ChildProcess writer(words, folder / "1.out", folder / "1.err");
    ASSERT_TRUE(waitUntil([&] { return lastCommitted(writer.out()) >= 2000 || writer.hasEnded(); },
                          HangGuard));
    writer.sendSignal(SIGKILL);
    const ChildOutcome killed = writer.waitForEnd();
    const std::size_t committed = lastCommitted(writer.out());
    ASSERT_EQ(killed.signalNumber, SIGKILL) << "the writer ended before it could be killed";

    {
        archive::Archive store = openOrFail(path);
        const auto problems = store.check(archive::CheckScope::Every);
        ASSERT_TRUE(problems) << problems.error().message;
        EXPECT_EQ(problems.value(), std::vector<std::string>{});
        const auto stats = store.stats();
        ASSERT_TRUE(stats);
        EXPECT_GE(stats.value().frames, static_cast<std::int64_t>(committed));
    }

    ChildProcess again(words, folder / "2.out", folder / "2.err");
    ASSERT_EQ(again.waitForExitCode(), 0) << again.err();
    archive::Archive store = openOrFail(path);
    const auto stats = store.stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats.value().frames, 60'000);
    EXPECT_EQ(stats.value().receptions, stats.value().frames);
    const auto problems = store.check();
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems.value(), std::vector<std::string>{});
}

} // namespace
} // namespace takahe::test
