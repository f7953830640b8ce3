// The command line of takahe7-archive: what each usable one means, the one-line message of each
// bad one, the archive file chosen from the options and settings, and the exit status 2 of the
// program itself for a usage or settings error.
#include "app/archive_commands.h"
#include "app/archive_options.h"
#include "archive_runs.h"
#include "system/utc_time.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using app::ArchiveCommand;
using app::ArchiveCommandLine;

// The text goes through the same parser as the options and its value() is taken unchecked, so
// every expected span below must be written in a form that parser accepts, such as "2026-11-04
// 23:59:59.999".
std::int64_t msOf(std::string_view utcText) {
    return system::millisecondsOf(system::parseUtcTime(utcText).value());
}

// Every field of a command line as one text, so that a failure shows what differs.
std::string describe(const ArchiveCommandLine& c) {
    // An empty optional prints as "-"; a string is used as it is, and any other value goes through
    // std::to_string. The if constexpr picks the branch at compile time, so to_string is never
    // instantiated for a string.
    const auto optionalText = [](const auto& value) {
        if (!value) return std::string("-");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
            return *value;
        else
            return std::to_string(*value);
    };
    // The command name comes first, then each field as name=value with bools as 0 or 1. Comparing
    // two of these strings makes gtest show every field of both lines side by side, not just a
    // bare inequality.
    std::string text = std::string(app::archiveCommandName(c.command));
    text += " archive=" + optionalText(c.archiveFile) + " config=" + optionalText(c.configFile);
    text += " files=";
    for (const std::string& file : c.files) text += file + ",";
    text += " satnogs=" + std::to_string(c.isSatnogsExport) + " out=" + optionalText(c.outDir);
    text += " from=" + optionalText(c.span.fromMs) + " to=" + optionalText(c.span.toMs);
    text += " channel=" + std::to_string(c.channel) + " points=" + optionalText(c.points);
    text += " full=" + std::to_string(c.isFullCheck) + " help=" + std::to_string(c.isHelpWanted) +
            " version=" + std::to_string(c.isVersionWanted);
    text += " team=" + optionalText(c.teamConnection) + " station=" + optionalText(c.stationName);
    return text;
}

// This only shortens the calls. Both the error and the commandLine of the result are checked by
// the tests that use it.
app::ParsedArchiveCommandLine parse(const std::vector<std::string_view>& arguments) {
    return app::parseArchiveCommandLine(arguments);
}

// expected is built with designated initializers, so every field left out must keep its default. A
// case such as FirstChannel therefore checks the defaults as much as the fields it names.
struct UsableCase {
    std::string_view name;
    std::vector<std::string_view> arguments;
    ArchiveCommandLine expected;
};

// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const UsableCase& c, std::ostream* os) {
    *os << c.name;
}

class UsableCommandLine : public testing::TestWithParam<UsableCase> {};

// A usable line must give no error at all, and every field described must match, defaults
// included.
TEST_P(UsableCommandLine, MeansWhatItSays) {
    const app::ParsedArchiveCommandLine parsed = parse(GetParam().arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(describe(parsed.commandLine), describe(GetParam().expected));
}

// The name generator turns each case name into the test name. The names must therefore stay unique
// and made only of letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsableCommandLine,
    testing::Values(
        UsableCase{
            "GlobalOptionsBeforeOrAfterTheCommand",
            {"--config=a.ini", "stats", "--archive", "b.sqlite"},
            {.command = ArchiveCommand::Stats, .archiveFile = "b.sqlite", .configFile = "a.ini"}},
        UsableCase{"FilesInTheOrderGivenAndAfterTheOptionsEnd",
                   {"add", "b.kss", "--", "-a.kss", "--satnogs"},
                   {.command = ArchiveCommand::Add, .files = {"b.kss", "-a.kss", "--satnogs"}}},
        UsableCase{"SatnogsExports",
                   {"add", "--satnogs", "x.csv"},
                   {.command = ArchiveCommand::Add, .files = {"x.csv"}, .isSatnogsExport = true}},
        // A date given to --to reaches to the last millisecond of its day, one given to --from
        // starts at its first.
        UsableCase{"DatesCoverWholeDays",
                   {"export", "--out", "csv", "--from", "2026-11-03", "--to", "2026-11-04"},
                   {.command = ArchiveCommand::Export,
                    .outDir = "csv",
                    .span = {msOf("2026-11-03 00:00:00"), msOf("2026-11-04 23:59:59.999")}}},
        UsableCase{"TimesAreTakenAsWritten",
                   {"series", "53", "--from=2026-11-03 14:02:17", "--to",
                    "2026-11-04T06:30:00.250Z", "--points", "800"},
                   {.command = ArchiveCommand::Series,
                    .span = {msOf("2026-11-03 14:02:17"), msOf("2026-11-04 06:30:00.250")},
                    .channel = 53,
                    .points = 800}},
        UsableCase{"FirstChannel", {"series", "0"}, {.command = ArchiveCommand::Series}},
        UsableCase{"FullCheck",
                   {"check", "--full"},
                   {.command = ArchiveCommand::Check, .isFullCheck = true}},
        UsableCase{"FetchFrom",
                   {"fetch", "--from", "2026-11-01"},
                   {.command = ArchiveCommand::Fetch, .span = {msOf("2026-11-01 00:00:00"), {}}}},
        UsableCase{"PushToATeamAsAStation",
                   {"push", "--team", "postgresql://db.example/team", "--station=alpha"},
                   {.command = ArchiveCommand::Push,
                    .teamConnection = "postgresql://db.example/team",
                    .stationName = "alpha"}},
        UsableCase{"TeamSetupOfTheUriGiven",
                   {"team-setup", "postgresql:///team"},
                   {.command = ArchiveCommand::TeamSetup, .teamConnection = "postgresql:///team"}},
        UsableCase{"HelpNeedsNoCommand", {"-h"}, {.isHelpWanted = true}},
        UsableCase{"VersionWhateverTheCommandLacks",
                   {"series", "--version"},
                   {.command = ArchiveCommand::Series, .isVersionWanted = true}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// error is the whole message, compared exactly. It has no program prefix; the UsageExit cases show
// the program adding "takahe7-archive: " and the help hint around it.
struct BadCase {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::string_view error;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadCommandLine : public testing::TestWithParam<BadCase> {};

// Only the message is checked here; whatever commandLine the parser fills in beside a refusal is
// not examined.
TEST_P(BadCommandLine, IsRefusedWithOneLine) {
    EXPECT_EQ(parse(GetParam().arguments).error, GetParam().error);
}

// ChannelNegative puts "--" first so that "-1" reaches the parser as an operand rather than as an
// unknown option. NotADay fails because 2026 is not a leap year, not because of its form.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadCommandLine,
    testing::Values(
        BadCase{"NoCommand",
                {"--archive", "a.sqlite"},
                "no command given (add, stats, export, series, check, fetch, push or team-setup)"},
        BadCase{"TeamOfStats", {"stats", "--team", "x"}, "--team does not go with stats"},
        BadCase{"TeamSetupOfTwo",
                {"team-setup", "a", "b"},
                "team-setup takes one URI, but was given 2"},
        BadCase{"UnknownCommand", {"import", "a.kss"}, "unknown command 'import'"},
        BadCase{"UnknownOption", {"stats", "--verbose"}, "unknown option --verbose"},
        BadCase{"OptionOfAnotherCommand",
                {"stats", "--points", "5"},
                "--points does not go with stats"},
        BadCase{"SpanOfCheck", {"--from", "2026-11-03", "check"}, "--from does not go with check"},
        BadCase{"ValueMissing", {"export", "--out"}, "--out needs DIR"},
        BadCase{"ValueEmpty", {"stats", "--archive="}, "--archive needs FILE"},
        BadCase{"ValueOnAFlag", {"check", "--full=yes"}, "--full takes no value"},
        BadCase{"ExportWithoutOut", {"export"}, "export needs --out DIR"},
        BadCase{"AddWithoutFiles", {"add"}, "add: no KISS or audio file given"},
        BadCase{"AddWithoutExports", {"add", "--satnogs"}, "add: no SatNOGS export given"},
        BadCase{"OperandOfStats", {"stats", "eps"}, "stats takes no operand, but was given 'eps'"},
        BadCase{"SeriesWithoutChannel",
                {"series"},
                "series needs one CHANNEL, a channel number from 0 to 93"},
        BadCase{"SeriesOfTwoChannels",
                {"series", "1", "2"},
                "series needs one CHANNEL, a channel number from 0 to 93"},
        BadCase{"ChannelPastTheLast",
                {"series", "94"},
                "series: '94' is not a channel number from 0 to 93"},
        BadCase{"ChannelNegative",
                {"series", "--", "-1"},
                "series: '-1' is not a channel number from 0 to 93"},
        BadCase{"ChannelByName",
                {"series", "Status"},
                "series: 'Status' is not a channel number from 0 to 93"},
        BadCase{"NoPoints",
                {"series", "1", "--points", "0"},
                "--points needs a whole number from 1 to 1000000"},
        BadCase{"PointsBeyondAnyScreen",
                {"series", "1", "--points", "1000001"},
                "--points needs a whole number from 1 to 1000000"},
        BadCase{"PointsNotANumber",
                {"series", "1", "--points", "12px"},
                "--points needs a whole number from 1 to 1000000"},
        BadCase{"NotADay",
                {"export", "--out", "d", "--from", "2026-02-29"},
                "--from: '2026-02-29' is not a UTC time (yyyy-MM-dd, 'yyyy-MM-dd HH:mm:ss' or "
                "yyyy-MM-ddTHH:mm:ssZ)"},
        BadCase{"AnotherTimeZone",
                {"fetch", "--to", "2026-11-03T14:00:00+13:00"},
                "--to: '2026-11-03T14:00:00+13:00' is not a UTC time (yyyy-MM-dd, 'yyyy-MM-dd "
                "HH:mm:ss' or yyyy-MM-ddTHH:mm:ssZ)"},
        BadCase{"FromAfterTo",
                {"series", "3", "--from", "2026-11-04", "--to", "2026-11-03"},
                "--from is later than --to"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// expectedPath is nullopt when no archive file may be chosen, and refusal is empty whenever one
// is.
struct ChoiceCase {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::string_view configText;
    std::optional<std::string_view> expectedPath;
    std::string_view refusal;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveFileChoice : public testing::TestWithParam<ChoiceCase> {};

// The precedence checked is --archive first, then ARCHIVE_PATH, then the data folder, with
// ARCHIVE=no or NO overridden by --archive.
TEST_P(ArchiveFileChoice, FollowsTheOptionThenTheSettings) {
    const ChoiceCase& c = GetParam();
    // The settings are parsed from the case's text in memory, and no file is read. path is set by
    // hand only because the refusal quotes it.
    context::LoadedConfig config;
    config.settings = context::parseConfigIni(c.configText);
    config.path = "/home/op/.config/takahe7/conf.ini";
    // The DataFolder case expects the fourth value, /data/op, to become the base of
    // takahe7/archive.sqlite when nothing else names a file.
    const context::ConfigEnvironment environment{"", "", "/home/op", "/data/op"};

    // The parse error is not checked. Every case here is a usable command line, so commandLine is
    // meaningful.
    const app::ArchiveChoice choice =
        app::chooseArchiveFile(parse(c.arguments).commandLine, config, environment);

    // Both sides are turned into optional<std::string> so that gtest can compare and print them.
    // The path is compared as text, so a relative name such as mine.sqlite must stay relative.
    EXPECT_EQ(choice.path ? std::optional<std::string>(choice.path->string()) : std::nullopt,
              c.expectedPath ? std::optional<std::string>(*c.expectedPath) : std::nullopt);
    EXPECT_EQ(choice.refusal, c.refusal);
}

// ArchiveOff writes NO in capitals while OptionDespiteArchiveOff writes no. The refusal quotes the
// key and value as the settings gave them, along with the config path set above.
INSTANTIATE_TEST_SUITE_P(
    Settings, ArchiveFileChoice,
    testing::Values(
        ChoiceCase{"DataFolder", {"stats"}, "", "/data/op/takahe7/archive.sqlite", ""},
        ChoiceCase{"ArchivePath",
                   {"stats"},
                   "ARCHIVE_PATH=/srv/Passes.sqlite\n",
                   "/srv/Passes.sqlite",
                   ""},
        ChoiceCase{"OptionBeforeArchivePath",
                   {"stats", "--archive", "mine.sqlite"},
                   "ARCHIVE_PATH=/srv/Passes.sqlite\n",
                   "mine.sqlite",
                   ""},
        ChoiceCase{"OptionDespiteArchiveOff",
                   {"--archive", "/tmp/a.sqlite", "stats"},
                   "ARCHIVE=no\n",
                   "/tmp/a.sqlite",
                   ""},
        ChoiceCase{"ArchiveOff",
                   {"stats"},
                   "ARCHIVE=NO\nARCHIVE_PATH=/srv/Passes.sqlite\n",
                   std::nullopt,
                   "ARCHIVE=NO in /home/op/.config/takahe7/conf.ini turns the archive off; name "
                   "one with --archive FILE"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// arguments holds std::string rather than string_view because it is appended to the owning vector
// that runProgram receives.
struct UsageExitCase {
    std::string_view name;
    std::string_view configText;
    bool isArchiveNamed; // with --archive: the settings alone cannot refuse it
    std::vector<std::string> arguments;
    // Only the start of standard error is matched, so later lines of the message may follow it.
    std::string_view errorStart;
};

void PrintTo(const UsageExitCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageExit : public testing::TestWithParam<UsageExitCase> {};

// Exit status 2 with the message on standard error, nothing on standard output, and no archive
// created.
TEST_P(UsageExit, EndsTheProgramBeforeTheArchiveIsOpened) {
    const UsageExitCase& c = GetParam();
    // The scratch folder is built around the case's configText. Passing scratch.config() with
    // --config below makes that the text the program reads.
    const ArchiveScratch scratch(c.configText);
    // --config comes first on purpose. UnreadableConfig gives a second --config later, and its
    // expected message names /no/such/conf.ini, so the later option is the one that counts.
    std::vector<std::string> arguments{"--config", scratch.config().string()};
    // Naming the scratch archive keeps the settings from refusing the run on their own. ArchiveOff
    // leaves it out so that the ARCHIVE=NO refusal is what ends the program.
    if (c.isArchiveNamed)
        arguments.insert(arguments.end(), {"--archive", scratch.archive().string()});
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    // This is the built program itself, so the exit status and both output streams are real.
    const ProgramRun run = runProgram(TAKAHE_ARCHIVE_EXE, arguments, scratch.runsFolder());

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.errorStart)) << run.err;
    // With no archive on disk, the error must have ended the program before any archive was opened
    // or created; the same path is checked whether or not it was named.
    EXPECT_FALSE(std::filesystem::exists(scratch.archive()));
}

// FetchWithoutSettings expects all three key errors from one run, in the order of the keys, rather
// than a stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    Program, UsageExit,
    testing::Values(
        UsageExitCase{"BadArgument",
                      "",
                      true,
                      {"add"},
                      "takahe7-archive: add: no KISS or audio file given\n"
                      "Try 'takahe7-archive --help'.\n"},
        UsageExitCase{"UnreadableConfig",
                      "",
                      true,
                      {"--config", "/no/such/conf.ini", "stats"},
                      "takahe7-archive: could not read /no/such/conf.ini: No such file or "
                      "directory\n"},
        UsageExitCase{"ArchiveOff",
                      "ARCHIVE=NO\n",
                      false,
                      {"add", "pass.kss"},
                      "takahe7-archive: ARCHIVE=NO in "},
        // Each missing or invalid key named, before anything is asked of the network.
        UsageExitCase{"FetchWithoutSettings",
                      "SATNOGS_DB_URL=ftp://db.example/\n",
                      true,
                      {"fetch"},
                      "takahe7-archive: SATNOGS_DB_URL: not an http:// or https:// URL\n"
                      "takahe7-archive: SATNOGS_DB_TOKEN: missing\n"
                      "takahe7-archive: SIDS_NORAD_ID: missing\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
