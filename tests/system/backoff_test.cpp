// The one backoff, as both of its users configure it.
#include "system/backoff.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace takahe::test {
namespace {

using namespace std::chrono_literals;

std::vector<long long> firstWaits(system::Backoff backoff, int count) {
    std::vector<long long> waits;
    for (int i = 0; i < count; ++i) waits.push_back(backoff.next().count());
    return waits;
}

// Waits double and then stay at the longest, however many failures follow; a success starts
// the series again.
TEST(Backoff, DoublesUpToItsLongestAndStartsAgainAfterASuccess) {
    EXPECT_EQ(firstWaits({1s, 60s}, 9),
              (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    EXPECT_EQ(firstWaits({10ms, 40ms}, 5), (std::vector<long long>{10, 20, 40, 40, 40}));
    system::Backoff backoff{1s, 60s};
    for (int i = 0; i < 20; ++i) (void)backoff.next();
    EXPECT_EQ(backoff.next(), 60s);
    backoff.reset();
    EXPECT_EQ(backoff.next(), 1s);
}

} // namespace
} // namespace takahe::test
