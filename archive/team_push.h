// A station's frames pushed to the team archive: what the team lacks of the station's SQLite
// archive is sent in batches, each one transaction, so that a push cut anywhere, repeated, or
// racing another station's push of the same pass leaves every frame once with every reception.
#pragma once

#include "archive/archive_result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace takahe::archive {

struct TeamPushCounts {
    std::int64_t framesSent = 0;
    std::int64_t framesNew = 0; // new to the team; the others were there, heard by any station
    std::int64_t receptionsSent = 0;
    std::int64_t receptionsAdded = 0;

    [[nodiscard]] std::int64_t receptionsAlreadyThere() const noexcept {
        return receptionsSent - receptionsAdded;
    }
    TeamPushCounts& operator+=(const TeamPushCounts& other) noexcept;
};

struct TeamPushOptions {
    std::string station;             // the name the team archive gives this station's receptions
    std::size_t batchFrames = 10000; // frames a transaction sends at most
    // Batches one push() sends at most, so that a caller's loop is not held for a long backlog;
    // nullopt: until nothing waits.
    std::optional<std::size_t> mostBatches{};
};

class TeamPush {
public:
    // Opens the station's archive (which must exist, of this program's version) and the team
    // archive; refuses a team archive of another version and a role that may only read it.
    [[nodiscard]] static Result<TeamPush> open(const std::filesystem::path& archivePath,
                                               std::string_view teamConnection,
                                               TeamPushOptions options);

    TeamPush(TeamPush&&) noexcept;
    TeamPush& operator=(TeamPush&&) noexcept;
    ~TeamPush();

    // Sends what waits. On a failure the batch in flight is rolled back on the server (or was
    // committed, unknown to this side: sent again, it adds nothing) and the next push resumes.
    [[nodiscard]] Result<TeamPushCounts> push();
    // The station's frames the team archive has not been sent yet.
    [[nodiscard]] Result<std::int64_t> framesWaiting();
    // "team archive database D on HOST:PORT as USER", never the password.
    [[nodiscard]] const std::string& where() const noexcept;

    struct State;

private:
    explicit TeamPush(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// "Frames new to the team: 3, receptions added: 5, already there: 2"
[[nodiscard]] std::string teamPushCountsText(const TeamPushCounts& counts);

} // namespace takahe::archive
