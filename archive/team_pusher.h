// A station's pushes to the team archive, driven by its loop: tick() looks for new frames every
// so often and pushes a few batches at a time, so the loop is never held for a long backlog; a
// failure is tried again after the program's backoff, on a new connection.
#pragma once

#include "archive/team_push.h"
#include "system/backoff.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace takahe::archive {

struct TeamPusherSettings {
    std::filesystem::path archivePath;
    std::string teamConnection; // may hold a password: never shown
    std::string station;
    // New frames reach the team archive within this long.
    std::chrono::milliseconds checkEvery{30'000};
    // Each kind of frame takes a batch of its own: a tick sends at most this many.
    std::size_t batchesPerTick = 8;
};

class TeamPusher {
public:
    explicit TeamPusher(TeamPusherSettings settings);

    // Pushes when due; cheap otherwise.
    void tick(std::int64_t nowMs);
    // "N frames waiting for the team archive", "Team archive up to date (...)", or the failure
    // and when it is tried again.
    [[nodiscard]] std::string statusText() const;
    [[nodiscard]] const TeamPushCounts& pushedSoFar() const noexcept { return m_pushed; }
    // The last attempt's failure (host and reason, never a password); empty after a success.
    [[nodiscard]] const std::string& failure() const noexcept { return m_failure; }

private:
    void failed(std::int64_t nowMs, std::string message);

    TeamPusherSettings m_settings;
    std::optional<TeamPush> m_push;
    system::Backoff m_backoff{std::chrono::seconds(5), std::chrono::minutes(5)};
    std::int64_t m_dueMs = 0;
    std::optional<std::int64_t> m_waiting; // unknown until the first look
    std::string m_failure;                 // the last attempt's, empty after a success
    std::int64_t m_retryWaitMs = 0;
    TeamPushCounts m_pushed;
};

} // namespace takahe::archive
