// The options are a table of names, values and the commands they go with; they are gathered
// first and applied once the command is known, so their order does not matter.
#include "app/archive_options.h"

#include "app/audio_options.h"
#include "app/option_table.h"
#include "decoding/channel_table.h"
#include "system/utc_time.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace takahe::app {
namespace {

// Searched both ways: by name in commandNamed and by command in archiveCommandName. A command
// without a row can neither be typed nor named.
struct CommandRow {
    ArchiveCommand command;
    std::string_view name;
};

// Has a row for each command except None, so archiveCommandName gives an empty view for None.
inline constexpr std::array<CommandRow, 8> CommandTable{{
    {ArchiveCommand::Add, "add"},
    {ArchiveCommand::Stats, "stats"},
    {ArchiveCommand::Export, "export"},
    {ArchiveCommand::Series, "series"},
    {ArchiveCommand::Check, "check"},
    {ArchiveCommand::Fetch, "fetch"},
    {ArchiveCommand::Push, "push"},
    {ArchiveCommand::TeamSetup, "team-setup"},
}};

using CommandSet = std::uint16_t;
// Zero means "any command" rather than "no command". commandBit never yields 0, because it shifts
// a 1 left by at most 8, so no real set of commands can be mistaken for it.
constexpr CommandSet EveryCommand = 0;

// Gives each command the bit at its enum value: Export (3) is 1 << 3 = 8. The 16 bits cover the
// nine values. parseArchiveCommandLine never asks for None's bit, since it first checks that a
// command is known.
constexpr CommandSet commandBit(ArchiveCommand command) {
    return static_cast<CommandSet>(1U << static_cast<unsigned>(command));
}

// Config, Help and Version get their rows from sharedOptionRows; the other keys get theirs from
// this file's twelve rows.
enum class OptionKey : std::uint8_t {
    Archive,
    Config,
    Help,
    Version,
    Satnogs,
    Out,
    From,
    To,
    Points,
    Full,
    AudioMode,
    AudioChannel,
    Start,
    Team,
    Station,
};

// Joins the shared rows to this program's own. The audio rows name their values with the same
// AudioModeNeeds, ChannelNeeds and StartNeeds texts that applyOption's messages quote, so both say
// the same thing.
inline constexpr auto OptionTable =
    joinedRows(sharedOptionRows(OptionKey::Config, OptionKey::Help, OptionKey::Version),
               std::array<OptionRow<OptionKey>, 12>{{
                   {OptionKey::Archive, "--archive", ValueForm::Either, "FILE"},
                   {OptionKey::Satnogs, "--satnogs"},
                   {OptionKey::Out, "--out", ValueForm::Either, "DIR"},
                   {OptionKey::From, "--from", ValueForm::Either, "TIME"},
                   {OptionKey::To, "--to", ValueForm::Either, "TIME"},
                   {OptionKey::Points, "--points", ValueForm::Either, "N"},
                   {OptionKey::Full, "--full"},
                   {OptionKey::AudioMode, "--audio-mode", ValueForm::Either, AudioModeNeeds},
                   {OptionKey::AudioChannel, "--channel", ValueForm::Either, ChannelNeeds},
                   {OptionKey::Start, "--start", ValueForm::Either, StartNeeds},

                   {OptionKey::Team, "--team", ValueForm::Either, "URI"},
                   {OptionKey::Station, "--station", ValueForm::Either, "NAME"},
               }});

// The commands an option goes with; EveryCommand: any.
constexpr CommandSet commandsOf(OptionKey key) {
    // --from and --to go with export, series and fetch: with Export 3, Series 4 and Fetch 6, the
    // set is 8 | 16 | 64 = 88.
    constexpr CommandSet Spans = commandBit(ArchiveCommand::Export) |
                                 commandBit(ArchiveCommand::Series) |
                                 commandBit(ArchiveCommand::Fetch);
    // Archive, Config, Help and Version fall to default and go with any command. A new key left
    // out of this switch would be accepted with every command.
    switch (key) {
    case OptionKey::Satnogs:
    case OptionKey::AudioMode:
    case OptionKey::AudioChannel:
    case OptionKey::Start:
        return commandBit(ArchiveCommand::Add);
    case OptionKey::Out:
        return commandBit(ArchiveCommand::Export);
    case OptionKey::From:
    case OptionKey::To:
        return Spans;
    case OptionKey::Points:
        return commandBit(ArchiveCommand::Series);
    case OptionKey::Full:
        return commandBit(ArchiveCommand::Check);
    case OptionKey::Team:
    case OptionKey::Station:
        return commandBit(ArchiveCommand::Push);
    default:
        return EveryCommand;
    }
}

// A chart wider than any screen; the bound keeps a typing slip from asking for gigabytes.
constexpr std::size_t MostPoints = 1'000'000;
// Milliseconds in a day, used to stretch a bare --to date to its last millisecond.
constexpr std::int64_t DayMs = 86'400'000;
constexpr std::size_t DateLength = 10; // "yyyy-MM-dd"

using GivenArchiveOption = GivenOption<OptionKey>;

// A linear search of the eight rows. An unknown word gives nullopt, which the operand callback
// reports as an unknown command.
std::optional<ArchiveCommand> commandNamed(std::string_view name) {
    const auto* row = std::ranges::find(CommandTable, name, &CommandRow::name);
    if (row == CommandTable.end()) return std::nullopt;
    return row->command;
}

// Accepts only text that is wholly one number. from_chars refuses a leading '+' or space and, for
// an unsigned type such as std::size_t, a '-'. It reports overflow as an error, and the end check
// refuses trailing characters such as "12x".
template <typename Number> std::optional<Number> wholeNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// The first millisecond of the time, or with isEndOfDay and a bare date, the last of that day.
std::optional<std::int64_t> timeArgument(std::string_view text, bool isEndOfDay) {
    const std::optional<system::UtcTime> time = system::parseUserTime(text);
    if (!time) return std::nullopt;
    const std::int64_t ms = system::millisecondsOf(*time);
    // Only a bare date, told by its ten characters, is stretched, and only for --to. yyyy-MM-dd
    // then becomes midnight plus 86,399,999 ms, the day's last millisecond, so the whole day is
    // included. A time with a clock part, and any --from, stays as parsed.
    return isEndOfDay && text.size() == DateLength ? ms + DayMs - 1 : ms;
}

std::string notATime(std::string_view name, std::string_view text) {
    return std::string(name) + ": '" + std::string(text) +
           "' is not a UTC time (yyyy-MM-dd, 'yyyy-MM-dd HH:mm:ss' or yyyy-MM-ddTHH:mm:ssZ)";
}

// The option's effect on the command line, or why it cannot have one.
std::string applyOption(const GivenArchiveOption& given, ArchiveCommandLine& commandLine) {
    // The option's name as the table spells it, such as "--points". It heads each message.
    const std::string_view name = given.row->name;
    const std::string& value = given.value;
    // Options are applied in the order given, so a repeated option overwrites its earlier value.
    // An empty string returned means the option was used.
    switch (given.row->key) {
    case OptionKey::Archive:
        commandLine.archiveFile = value;
        break;
    case OptionKey::Config:
        commandLine.configFile = value;
        break;
    case OptionKey::Help:
        commandLine.isHelpWanted = true;
        break;
    case OptionKey::Version:
        commandLine.isVersionWanted = true;
        break;
    case OptionKey::Satnogs:
        commandLine.isSatnogsExport = true;
        break;
    case OptionKey::Out:
        commandLine.outDir = value;
        break;
    case OptionKey::From:
        // The field keeps the nullopt of a bad time, but the error returned stops parsing, so the
        // field is never read.
        commandLine.span.fromMs = timeArgument(value, false);
        if (!commandLine.span.fromMs) return notATime(name, value);
        break;
    case OptionKey::To:
        commandLine.span.toMs = timeArgument(value, true);
        if (!commandLine.span.toMs) return notATime(name, value);
        break;
    case OptionKey::Points:
        // Besides non-numbers, refuses 0 and anything above MostPoints. A series with --points
        // therefore always asks for between 1 and 1,000,000 buckets.
        commandLine.points = wholeNumber<std::size_t>(value);
        if (!commandLine.points || *commandLine.points == 0 || *commandLine.points > MostPoints)
            return std::string(name) + " needs a whole number from 1 to " +
                   std::to_string(MostPoints);
        break;
    case OptionKey::Full:
        commandLine.isFullCheck = true;
        break;
    case OptionKey::AudioMode:
        // Any name that modeOfName does not know leaves audioMode empty, and the message then
        // quotes AudioModeNeeds.
        commandLine.audioMode = demodulation::modeOfName(value);
        if (!commandLine.audioMode)
            return std::string(name) + " needs " + std::string(AudioModeNeeds);
        break;
    case OptionKey::AudioChannel: {
        // The typed channel is 1-based; audioChannelOf gives it back 0-based, as the field keeps
        // it.
        const auto channel = audioChannelOf(value);
        if (!channel) return std::string(name) + " needs " + std::string(ChannelNeeds);
        commandLine.audioChannel = *channel;
        break;
    }
    case OptionKey::Start:
        commandLine.audioStartMs = audioStartOf(value);
        if (!commandLine.audioStartMs)
            return std::string(name) + " needs " + std::string(StartNeeds);
        break;
    case OptionKey::Team:
        commandLine.teamConnection = value;
        break;
    case OptionKey::Station:
        // An empty --station value is refused here, before it could replace TEAM_STATION.
        if (value.empty()) return std::string(name) + " needs a name";
        commandLine.stationName = value;
        break;
    }
    return {};
}

// The operands after the command: files for add, the channel for series, none for the others.
std::string applyOperands(const std::vector<std::string>& operands,
                          ArchiveCommandLine& commandLine) {
    // Copied into a std::string so the default case can join it to its message with +.
    const std::string command(archiveCommandName(commandLine.command));
    switch (commandLine.command) {
    case ArchiveCommand::Add:
        // The message can depend on --satnogs because all options are applied before the operands.
        if (operands.empty())
            return commandLine.isSatnogsExport ? "add: no SatNOGS export given"
                                               : "add: no KISS or audio file given";
        commandLine.files = operands;
        return {};
    case ArchiveCommand::Series: {
        // The range comes from ChannelCount and reads 0 to 93 as the usage text gives it.
        const std::string channelRange =
            "a channel number from 0 to " + std::to_string(decoding::ChannelCount - 1);
        if (operands.size() != 1) return "series needs one CHANNEL, " + channelRange;
        // A signed parse lets "-1" through as a number; isChannel then refuses it along with any
        // number above the range.
        const std::optional<int> channel = wholeNumber<int>(operands.front());
        if (!channel || !decoding::isChannel(*channel))
            return "series: '" + operands.front() + "' is not " + channelRange;
        commandLine.channel = *channel;
        return {};
    }
    case ArchiveCommand::TeamSetup:
        // team-setup takes zero or one operand. With none, teamConnection stays unset, because
        // --team does not go with team-setup, and the connection then comes from TEAM_ARCHIVE.
        if (operands.size() > 1)
            return "team-setup takes one URI, but was given " + std::to_string(operands.size());
        if (!operands.empty()) commandLine.teamConnection = operands.front();
        return {};
    // stats, export, check, fetch and push take no operand; only the first extra operand is
    // quoted.
    default:
        if (!operands.empty())
            return command + " takes no operand, but was given '" + operands.front() + "'";
        return {};
    }
}

} // namespace

// The reverse lookup of commandNamed; None gives an empty view.
std::string_view archiveCommandName(ArchiveCommand command) {
    const auto* row = std::ranges::find(CommandTable, command, &CommandRow::command);
    return row == CommandTable.end() ? std::string_view() : row->name;
}

// Works in passes. scanArguments first sorts arguments into options and positional words. Options
// are then checked against the command and applied, operands are applied next, and the checks that
// span several options come last. An error at any pass returns at once with that one message.
ParsedArchiveCommandLine parseArchiveCommandLine(std::span<const std::string_view> arguments) {
    ParsedArchiveCommandLine parsed;
    ArchiveCommandLine& commandLine = parsed.commandLine;
    std::vector<GivenArchiveOption> options;
    std::vector<std::string> operands;
    parsed.error = scanArguments<OptionKey>(
        arguments, OptionTable,
        [&options](GivenArchiveOption given) {
            // Options are only collected here, because the command an option must belong to may
            // come after it.
            options.push_back(std::move(given));
            return std::string();
        },
        [&commandLine, &operands](std::string_view argument) -> std::string {
            // Before a command is known, a positional word must name one. Afterwards every word is
            // an operand, even a command name: "add stats" gives add one file called "stats".
            if (commandLine.command != ArchiveCommand::None)
                operands.emplace_back(argument);
            else if (const std::optional<ArchiveCommand> command = commandNamed(argument))
                commandLine.command = *command;
            else
                return "unknown command '" + std::string(argument) + "'";
            return {};
        });
    if (!parsed.error.empty()) return parsed;

    for (const GivenArchiveOption& given : options) {
        const CommandSet commands = commandsOf(given.row->key);
        // An option is refused only when a command is known and its set lacks that command. With
        // no command, as with a lone --help, every option passes so help and version can still
        // answer.
        if (commands != EveryCommand && commandLine.command != ArchiveCommand::None &&
            (commands & commandBit(commandLine.command)) == 0) {
            parsed.error = std::string(given.row->name) + " does not go with " +
                           std::string(archiveCommandName(commandLine.command));
            return parsed;
        }
        parsed.error = applyOption(given, commandLine);
        if (!parsed.error.empty()) return parsed;
    }
    // Help and version return before the command and operand checks, so "--help" alone is not an
    // error; main prints the version only when help is not also wanted.
    if (commandLine.isHelpWanted || commandLine.isVersionWanted) return parsed;
    if (commandLine.command == ArchiveCommand::None) {
        parsed.error =
            "no command given (add, stats, export, series, check, fetch, push or team-setup)";
        return parsed;
    }
    parsed.error = applyOperands(operands, commandLine);
    if (!parsed.error.empty()) return parsed;
    // The checks that need several options run last. Equal ends are allowed: the same bare date
    // given to --from and --to selects that whole day, since --to is stretched to the day's end.
    if (commandLine.command == ArchiveCommand::Export && !commandLine.outDir)
        parsed.error = "export needs --out DIR";
    else if (commandLine.span.fromMs && commandLine.span.toMs &&
             *commandLine.span.fromMs > *commandLine.span.toMs)
        parsed.error = "--from is later than --to";
    return parsed;
}

namespace {

constexpr std::string_view ArchiveUsageHead =
    "Usage: takahe7-archive [--archive FILE] [--config FILE] COMMAND\n"
    "Keeps every TAKAHE-7 frame received in one archive file and reads it back.\n"
    "\n"
    "Commands:\n"
    "  add [--satnogs] [--audio-mode 9600|1200] [--channel N] [--start TIME] FILE...\n"
    "              store the frames of KISS files (with --satnogs: SatNOGS DB frame\n"
    "              exports) and of audio files (WAV, FLAC, Ogg, told by content;\n"
    "              demodulated and dated as takahe7-decode does), taken in the order of\n"
    "              their full paths; frames already archived are skipped\n"
    "  stats       frames of each type, receptions, first and last time, sources, size\n"
    "  export --out DIR [--from TIME] [--to TIME]\n"
    "              write DIR/obc.csv, adb.csv, comms.csv and eps.csv as\n"
    "              takahe7-decode --out writes them, each frame once, in time order\n"
    "  series CHANNEL [--from TIME] [--to TIME] [--points N]\n"
    "              print \"TIME;VALUE\" for each record of the channel (0 to 93); with\n"
    "              --points, at most N lines \"TIME;MIN;MAX;MEAN;COUNT\", one per bucket\n"
    "  check [--full]\n"
    "              check the database's integrity and the archive's rules; the values\n"
    "              of every 64th frame of each type are decoded again, with --full\n"
    "              those of every frame\n"
    "  fetch [--from TIME] [--to TIME]\n"
    "              fetch the satellite's frames from SatNOGS DB (SATNOGS_DB_URL,\n"
    "              SATNOGS_DB_TOKEN and SIDS_NORAD_ID in conf.ini); without --from,\n"
    "              from two days before the newest frame fetched before\n"
    "  push [--team URI] [--station NAME]\n"
    "              send the frames and receptions the team's PostgreSQL archive\n"
    "              lacks (TEAM_ARCHIVE and TEAM_STATION of conf.ini; the station's\n"
    "              name is the host's without either)\n"
    "  team-setup [URI]\n"
    "              make an empty PostgreSQL database the team archive, or bring an\n"
    "              older one forward, and print the GRANT statements of a station's\n"
    "              and a reader's role\n"
    "\n"
    "  --archive FILE\n"
    "              use FILE instead of ARCHIVE_PATH of conf.ini, or else\n"
    "              $XDG_DATA_HOME/takahe7/archive.sqlite (~/.local/share/takahe7)\n";

constexpr std::string_view ArchiveUsageTail =
    "\n"
    "TIME is UTC: yyyy-MM-dd, 'yyyy-MM-dd HH:mm:ss' or yyyy-MM-ddTHH:mm:ss.fffZ; a date\n"
    "given to --to reaches to the end of that day.\n"
    "Results go to standard output, messages and progress to standard error. The exit\n"
    "status is 0 on success, 1 when a file or the archive could not be read or written,\n"
    "check found a problem or fetch did not fetch the whole span, 2 for a usage error or\n"
    "missing or invalid settings.\n";

} // namespace

// Built once, on the first call, from the head, the shared options' help and the tail. The view
// points into a function-local static, so it stays valid for the rest of the program.
std::string_view archiveUsageText() {
    static const std::string text = std::string(ArchiveUsageHead) + std::string(SharedOptionsHelp) +
                                    std::string(ArchiveUsageTail);
    return text;
}

} // namespace takahe::app
