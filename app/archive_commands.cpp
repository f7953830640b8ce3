// The commands that add files to the archive and read it back. Only add opens the archive for
// writing; the others open it for reading only, so they never create or change a file.
#include "app/archive_commands.h"

#include "app/archive_reception.h"
#include "app/audio_options.h"
#include "decoding/frame_type_table.h"
#include "decoding/value_text.h"
#include "station/archive_export.h"
#include "station/file_import.h"
#include "system/utc_time.h"

#include <array>
#include <utility>

namespace takahe::app {
namespace {

// Opens the archive with the access asked for. On failure it writes the archive's own message to
// the error stream and returns nothing, so each command only has to return ExitFailure.
std::optional<archive::Archive> openArchive(const ArchiveRun& run, archive::Access access) {
    auto opened = archive::Archive::open(run.archivePath, {.access = access});
    if (!opened) {
        run.errors << ArchiveMessagePrefix << opened.error().message << '\n';
        return std::nullopt;
    }
    return std::move(opened).value();
}

// Reports an archive error and hands back ExitFailure, so a caller can report and leave in one
// return statement.
int archiveFailed(const ArchiveRun& run, const archive::ArchiveError& error) {
    run.errors << ArchiveMessagePrefix << error.message << '\n';
    return ExitFailure;
}

// An absent time reads "none", e.g. the first and last reception of an archive that holds none
// yet.
std::string optionalTimeText(std::optional<std::int64_t> utcMs) {
    return utcMs ? isoTimeText(*utcMs) : std::string("none");
}

// A file that cannot be read is named and the others are added; once the archive has failed,
// the files left are not read at all.
class AddReport final : public station::ImportObserver {
public:
    AddReport(const ArchiveReception& reception, std::ostream& errors)
        : m_reception(reception), m_errors(errors) {}

    // A skipped line is only reported; the import goes on with the rest of the file.
    void lineSkipped(const station::ImportFile& file,
                     const acquisition::SkippedLine& line) override {
        m_errors << ArchiveMessagePrefix << acquisition::skippedLineText(file.path, line) << '\n';
    }

    // A readable audio file can still have a problem, which goes to the error stream. Its summary
    // is gathered here and written to the output stream once the import and commit are over, ahead
    // of the counts.
    void audioRead(const station::ImportFile& file,
                   const station::AudioFileReport& report) override {
        if (!report.problem.empty())
            m_errors << ArchiveMessagePrefix << file.path << ": " << report.problem << '\n';
        if (!report.isUnreadable) m_audioText += audioReportText(file.path, report);
    }

    // The return value tells importFiles whether to go on to the next file.
    bool afterFile(const station::ImportFile& file, std::error_code readError) override {
        // An audio file's trouble was told by audioRead, in words.
        if (readError && file.kind != station::ImportKind::Audio)
            m_errors << ArchiveMessagePrefix << file.path << ": " << readError.message() << '\n';
        // This is checked only after a whole file, so the file during which the archive failed is
        // read to its end before the remaining files are skipped.
        return !m_reception.hasFailed();
    }

    [[nodiscard]] const std::string& audioText() const noexcept { return m_audioText; }

private:
    const ArchiveReception& m_reception;
    std::ostream& m_errors;
    std::string m_audioText;
};

} // namespace

std::string isoTimeText(std::int64_t utcMs) {
    return system::utcText(system::utcTimeOf(utcMs), system::UtcShape::Iso);
}

// --archive is looked at first, so it names a file even where the settings say ARCHIVE=NO.
ArchiveChoice chooseArchiveFile(const ArchiveCommandLine& commandLine,
                                const context::LoadedConfig& config,
                                const context::ConfigEnvironment& environment) {
    if (commandLine.archiveFile) return {std::filesystem::path(*commandLine.archiveFile), {}};
    if (std::optional<std::filesystem::path> path =
            context::archivePath(config.settings, environment))
        return {std::move(path), {}};
    // The config file is named in the refusal only when one was actually read, so the operator
    // knows which file to edit.
    const std::string where = config.isRead() ? " in " + config.path.string() : std::string();
    if (!config.settings.isArchiving)
        return {std::nullopt, "ARCHIVE=NO" + where +
                                  " turns the archive off; name one with "
                                  "--archive FILE"};
    // Reached with archiving on but no path that could be formed from the settings or the
    // environment.
    return {std::nullopt, "no archive: neither XDG_DATA_HOME nor HOME names an absolute folder, "
                          "and conf.ini has no ARCHIVE_PATH; name one with --archive FILE"};
}

// Each command has its own function. None, and any value not listed, returns ExitUsage.
int runArchiveCommand(const ArchiveRun& run) {
    switch (run.commandLine.command) {
    case ArchiveCommand::Add:
        return runArchiveAdd(run);
    case ArchiveCommand::Stats:
        return runArchiveStats(run);
    case ArchiveCommand::Export:
        return runArchiveExport(run);
    case ArchiveCommand::Series:
        return runArchiveSeries(run);
    case ArchiveCommand::Check:
        return runArchiveCheck(run);
    case ArchiveCommand::Fetch:
        return runArchiveFetch(run);
    case ArchiveCommand::Push:
        return runArchivePush(run);
    case ArchiveCommand::TeamSetup:
        return runArchiveTeamSetup(run);
    case ArchiveCommand::None:
        break;
    }
    return ExitUsage;
}

int runArchiveAdd(const ArchiveRun& run) {
    // The archive is opened for writing before the audio mode is resolved, so a bad mode is
    // reported with ExitUsage after the open has already happened.
    std::optional<archive::Archive> store = openArchive(run, archive::Access::ReadWrite);
    if (!store) return ExitFailure;
    const ArchiveCommandLine& commandLine = run.commandLine;
    std::string modeError;
    const auto audioMode = resolveAudioMode(commandLine.audioMode, run.settings, modeError);
    if (!audioMode) {
        run.errors << ArchiveMessagePrefix << modeError << '\n';
        return ExitUsage;
    }
    ArchiveReception reception(*store, run.errors);
    reception.pipeline().setAudioSettings(
        {*audioMode, commandLine.audioChannel, commandLine.audioStartMs});
    AddReport report(reception, run.errors);
    // The files are read in the order commandLineImportOrder gives. The kind applies to the
    // non-audio files: SatNOGS export lines with the option, KISS otherwise.
    const station::ImportSummary summary = reception.pipeline().importFiles(
        station::commandLineImportOrder(commandLine.files, commandLine.isSatnogsExport
                                                               ? station::ImportKind::SatnogsExport
                                                               : station::ImportKind::Kiss),
        report);
    // The commit is tried even after the reception failed. Either failure makes isStored false,
    // and a commit failure is reported but does not end the command early.
    bool isStored = !reception.hasFailed();
    if (const archive::Status committed = store->commit(); !committed) {
        (void)archiveFailed(run, committed.error());
        isStored = false;
    }

    run.out << report.audioText();
    run.out << "Files read: " << summary.filesRead << " of " << commandLine.files.size() << '\n'
            << archiveCountsText(reception.counts());
    if (commandLine.isSatnogsExport)
        run.out << "Export lines skipped: " << summary.linesSkipped << '\n';
    // Success needs every file readable and everything stored. With three files of which one
    // cannot be read, the other two are added but the exit status is ExitFailure.
    return summary.unreadable.empty() && isStored ? ExitSuccess : ExitFailure;
}

int runArchiveStats(const ArchiveRun& run) {
    std::optional<archive::Archive> store = openArchive(run, archive::Access::ReadOnly);
    if (!store) return ExitFailure;
    const archive::Result<archive::ArchiveStats> read = store->stats();
    if (!read) return archiveFailed(run, read.error());
    const archive::ArchiveStats& stats = read.value();

    std::ostream& out = run.out;
    out << "Archive: " << run.archivePath.string() << '\n' << "Frames: " << stats.frames << '\n';
    // The per-type counts are indexed by each type's slot and printed in channel order; frames of
    // no telemetry type are counted once, under "other".
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder)
        out << "  " << decoding::frameTypeName(type) << ": "
            << stats.telemetryFrames[decoding::frameTypeSlot(type)] << '\n';
    out << "  other: " << stats.otherFrames << '\n'
        << "Receptions: " << stats.receptions << '\n'
        << "First reception: " << optionalTimeText(stats.firstMs) << '\n'
        << "Last reception: " << optionalTimeText(stats.lastMs) << '\n'
        << "Sources: " << stats.sources.size() << '\n';
    for (const archive::SourceStats& source : stats.sources)
        out << "  " << source.road << ": " << source.name << ": " << source.receptions
            << " receptions, " << optionalTimeText(source.firstMs) << " to "
            << optionalTimeText(source.lastMs) << '\n';
    out << "File size: " << stats.fileBytes << " bytes\n";
    return ExitSuccess;
}

int runArchiveExport(const ArchiveRun& run) {
    std::optional<archive::Archive> store = openArchive(run, archive::Access::ReadOnly);
    if (!store) return ExitFailure;
    // outDir must hold a value here, since it is dereferenced directly.
    const station::SpanCsvExport exported =
        station::exportSpanCsv(*store, *run.commandLine.outDir, run.commandLine.span);
    if (!exported.error.empty()) {
        run.errors << ArchiveMessagePrefix << exported.error << '\n';
        return ExitFailure;
    }
    run.out << "Rows written: " << station::spanCsvRowsText(exported) << '\n';
    return ExitSuccess;
}

int runArchiveSeries(const ArchiveRun& run) {
    std::optional<archive::Archive> store = openArchive(run, archive::Access::ReadOnly);
    if (!store) return ExitFailure;
    const ArchiveCommandLine& commandLine = run.commandLine;
    std::string line;
    // With a number of points the channel is summarised in buckets, one line each:
    // start;minimum;maximum;mean;count. Without it every stored value is printed as time;value.
    if (commandLine.points) {
        const archive::Result<archive::BucketSeries> read =
            store->buckets(commandLine.channel, commandLine.span, *commandLine.points);
        if (!read) return archiveFailed(run, read.error());
        for (const archive::Bucket& bucket : read.value().buckets) {
            // line is reused across iterations so that its buffer is kept instead of built anew
            // for each bucket.
            line = isoTimeText(bucket.startMs) + ';' + decoding::valueText(bucket.minimum) + ';' +
                   decoding::valueText(bucket.maximum) + ';' + decoding::valueText(bucket.mean) +
                   ';' + std::to_string(bucket.count) + '\n';
            run.out << line;
        }
        return ExitSuccess;
    }
    const archive::Result<std::vector<archive::ChannelPoint>> read =
        store->series(commandLine.channel, commandLine.span);
    if (!read) return archiveFailed(run, read.error());
    for (const archive::ChannelPoint& point : read.value()) {
        line = isoTimeText(point.utcMs) + ';' + decoding::valueText(point.value) + '\n';
        run.out << line;
    }
    return ExitSuccess;
}

int runArchiveCheck(const ArchiveRun& run) {
    std::optional<archive::Archive> store = openArchive(run, archive::Access::ReadOnly);
    if (!store) return ExitFailure;
    const bool isFull = run.commandLine.isFullCheck;
    // The full check decodes every frame again. Otherwise only a sample is decoded: every 64th
    // frame of each type, as the closing message says.
    const archive::Result<std::vector<std::string>> checked =
        store->check(isFull ? archive::CheckScope::Every : archive::CheckScope::Sample);
    if (!checked) return archiveFailed(run, checked.error());
    const std::vector<std::string>& problems = checked.value();
    for (const std::string& problem : problems) run.out << problem << '\n';
    // Any problem makes the exit status ExitFailure, so scripts can act on a damaged archive. The
    // problems themselves have already gone to the output stream, one per line.
    if (!problems.empty()) {
        run.out << "Problems found: " << problems.size() << '\n';
        return ExitFailure;
    }
    run.out << "No problem found: the database is intact and the archive holds to its rules ("
            << (isFull ? "the values of every frame"
                       : "the values of every 64th frame of each type")
            << " decoded again)\n";
    return ExitSuccess;
}

} // namespace takahe::app
