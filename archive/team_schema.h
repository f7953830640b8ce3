// The team archive on PostgreSQL: the frames of several stations, each once with every station's
// receptions, in tables and views made from the same frame kind and channel tables as a
// station's SQLite archive. Its versions are steps, as the SQLite archive's are.
#pragma once

#include "archive/archive_result.h"
#include "archive/pg_connection.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace takahe::archive {

// The first key of every advisory lock the team archive takes, so that no other program's
// locks meet its own: "TAK7".
inline constexpr std::int32_t TeamLockClass = 0x54414B37;

// The newest version this program reads and writes.
[[nodiscard]] int newestTeamVersion() noexcept;

struct TeamSetup {
    int fromVersion = 0; // 0: an empty database
    int toVersion = 0;
};

// In one transaction: an empty database becomes a team archive, an older one is brought
// forward. A newer one, or a database holding tables and no team archive, is refused and left
// unchanged.
[[nodiscard]] Result<TeamSetup> setUpTeamArchive(const PgConnection& connection);

struct TeamIdentity {
    std::string id; // made at setup: what a station's record of its pushes is kept against
    int version = 0;
};

// The team archive's identity, refused unless it is of the newest version.
[[nodiscard]] Result<TeamIdentity> readTeamIdentity(const PgConnection& connection);

// GRANT statements, as SQL to run as the database's owner: team_station may read and add (the
// role of a station that pushes), team_reader may only read. Login roles join either.
[[nodiscard]] std::string teamGrantStatements(std::string_view database);

} // namespace takahe::archive
