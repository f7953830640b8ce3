// The team archive's commands: team-setup makes the PostgreSQL database the team's archive,
// push sends this station's frames to it. A connection string is shown only as its host, port,
// database and user: it may hold a password.
#include "app/archive_commands.h"
#include "app/decode_team_push.h"
#include "archive/pg_connection.h"
#include "archive/team_push.h"
#include "archive/team_schema.h"

namespace takahe::app {
namespace {

// The command line wins over conf.ini: push's --team or team-setup's operand, else TEAM_ARCHIVE.
// With neither, the result is nullopt, and both commands answer it with a usage error.
std::optional<std::string> teamConnectionOf(const ArchiveRun& run) {
    if (run.commandLine.teamConnection) return run.commandLine.teamConnection;
    return run.settings.teamArchive;
}

} // namespace

int runArchiveTeamSetup(const ArchiveRun& run) {
    const std::optional<std::string> connection = teamConnectionOf(run);
    if (!connection) {
        run.errors << ArchiveMessagePrefix
                   << "team-setup needs the team archive's URI, or TEAM_ARCHIVE in conf.ini\n";
        return ExitUsage;
    }
    // When the server cannot be reached, or setup fails, the result's own message is printed and
    // the status is ExitFailure, 1.
    const auto server = archive::PgConnection::open(*connection);
    if (!server) {
        run.errors << ArchiveMessagePrefix << server.error().message << '\n';
        return ExitFailure;
    }
    const auto setup = archive::setUpTeamArchive(server.value());
    if (!setup) {
        run.errors << ArchiveMessagePrefix << setup.error().message << '\n';
        return ExitFailure;
    }
    const archive::TeamSetup& done = setup.value();
    const std::string version = std::to_string(done.toVersion);
    // fromVersion 0 means an empty database was made an archive, and equal versions mean nothing
    // changed; otherwise the schema was brought forward, for example from 2 to 3. The line starts
    // with "--", an SQL comment, ahead of the GRANT statements.
    run.out << "-- " << server.value().where() << ": "
            << (done.fromVersion == 0 ? "made a team archive of version " + version
                : done.fromVersion == done.toVersion
                    ? "a team archive of version " + version + " already"
                    : "brought forward from version " + std::to_string(done.fromVersion) + " to " +
                          version)
            << '\n'
            << archive::teamGrantStatements(server.value().database());
    return ExitSuccess;
}

int runArchivePush(const ArchiveRun& run) {
    const std::optional<std::string> connection = teamConnectionOf(run);
    if (!connection) {
        run.errors << ArchiveMessagePrefix << "push needs --team URI or TEAM_ARCHIVE in conf.ini\n";
        return ExitUsage;
    }
    archive::TeamPushOptions options;
    // Chosen from --station and TEAM_STATION, falling back to the host's name, as the usage text
    // says.
    options.station = teamStationName(run.settings, run.commandLine.stationName);
    auto pushing = archive::TeamPush::open(run.archivePath, *connection, options);
    if (!pushing) {
        run.errors << ArchiveMessagePrefix << pushing.error().message << '\n';
        return ExitFailure;
    }
    // Only a successful open is pushed, and the counts are printed only when the push succeeds.
    const auto pushed = pushing.value().push();
    if (!pushed) {
        run.errors << ArchiveMessagePrefix << pushed.error().message << '\n';
        return ExitFailure;
    }
    run.out << "Pushed to " << pushing.value().where() << " as station " << options.station << '\n'
            << archive::teamPushCountsText(pushed.value());
    return ExitSuccess;
}

} // namespace takahe::app
