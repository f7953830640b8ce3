// The given files through the reception pipeline, one at a time, in the order of their full
// paths; rows and log lines go out as frames are decoded.
#include "app/decode_run.h"

#include "app/audio_options.h"
#include "app/decode_archive.h"
#include "app/decode_live.h"
#include "app/decode_sink.h"
#include "app/decode_submission.h"
#include "context/context.h"
#include "export/type_csv_files.h"
#include "station/station.h"
#include "system/stop_signals.h"

#include <memory>
#include <string>

namespace takahe::app {
namespace {

// A file that cannot be read is named and the rest are decoded; a CSV row that cannot be
// written ends the run.
class FileReport final : public station::ImportObserver {
public:
    FileReport(const DecodeSink& sink, std::ostream& errors) : m_sink(sink), m_errors(errors) {}

    void audioRead(const station::ImportFile& file,
                   const station::AudioFileReport& report) override {
        if (!report.problem.empty())
            m_errors << DecodeMessagePrefix << file.path << ": " << report.problem << '\n';
        if (report.isUnreadable) return;
        m_audioText += audioReportText(file.path, report);
    }

    // What the audio files gave, for the summary; empty without audio.
    [[nodiscard]] const std::string& audioText() const noexcept { return m_audioText; }

    void lineSkipped(const station::ImportFile& file,
                     const acquisition::SkippedLine& line) override {
        m_errors << DecodeMessagePrefix << acquisition::skippedLineText(file.path, line) << '\n';
    }

    bool afterFile(const station::ImportFile& file, std::error_code readError) override {
        if (!readError) return m_sink.isCsvWritten();
        // audioRead told why in words.
        if (file.kind == station::ImportKind::Audio) return true;
        m_errors << DecodeMessagePrefix << file.path << ": " << readError.message() << '\n';
        return true;
    }

private:
    const DecodeSink& m_sink;
    std::ostream& m_errors;
    std::string m_audioText;
};

} // namespace

int runDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors) {
    std::unique_ptr<exporting::TypeCsvFiles> csvFiles;
    if (options.outDir) {
        csvFiles = std::make_unique<exporting::TypeCsvFiles>();
        if (!csvFiles->openReplacing(*options.outDir)) {
            errors << DecodeMessagePrefix << csvFiles->error() << '\n';
            return 1;
        }
    }

    std::unique_ptr<HeadlessArchive> archive;
    if (options.archive) {
        archive = std::make_unique<HeadlessArchive>(*options.archive, errors);
        if (!archive->error().empty()) {
            errors << DecodeMessagePrefix << archive->error() << '\n';
            return 1;
        }
    }

    std::string modeError;
    const auto audioMode = resolveAudioMode(options.audioMode, options.settings, modeError);
    if (!audioMode) {
        errors << DecodeMessagePrefix << modeError << '\n';
        return 2;
    }

    // Frames demodulated from audio are recorded as a modem would pass them on.
    std::unique_ptr<station::RecordingTap> recording;
    if (options.recordFile) {
        recording = std::make_unique<station::RecordingTap>(
            *options.recordFile, [&errors](const station::RecordingTrouble& trouble) {
                reportRecordingTrouble(trouble, errors);
            });
        if (const std::string refusal = recording->refusal(); !refusal.empty()) {
            errors << DecodeMessagePrefix << refusal << '\n';
            return 1;
        }
        if (recording->open()) {
            errors << DecodeMessagePrefix << recording->openError() << '\n';
            return 1;
        }
    }

    context::Context decoderContext(decoding::Retention::LatestOnly);
    DecodeSink sink(csvFiles.get(), options.isLogWanted ? &log : nullptr);
    station::Station fileStation(decoderContext, sink);
    fileStation.pipeline().setAudioSettings(
        {*audioMode, options.audioChannel, options.audioStartMs});
    fileStation.setRecording(recording.get());
    fileStation.setArchive(archive.get());

    // Frames wait for the server here, so a stop must be heard: the signals are watched before
    // the submitter's thread starts.
    std::unique_ptr<system::StopSignals> stopSignals;
    std::unique_ptr<HeadlessSubmission> submission;
    if (options.sids) {
        if (!options.isSubmitDryRun) stopSignals = std::make_unique<system::StopSignals>();
        submission = std::make_unique<HeadlessSubmission>(options, HeadlessSubmission::Road::Files,
                                                          stopSignals.get(), log, errors);
        if (!submission->error().empty()) {
            errors << DecodeMessagePrefix << submission->error() << '\n';
            return 1;
        }
        fileStation.setSubmission(&submission->tap());
    }

    FileReport report(sink, errors);
    const station::ImportSummary summary = fileStation.pipeline().importFiles(
        station::commandLineImportOrder(options.files, options.isSatnogsExport
                                                           ? station::ImportKind::SatnogsExport
                                                           : station::ImportKind::Kiss),
        report);

    log.flush();
    bool isOutputWritten = static_cast<bool>(log) || !options.isLogWanted;
    if (!isOutputWritten) errors << DecodeMessagePrefix << "standard output: write failed\n";
    if (csvFiles && (!sink.isCsvWritten() || !csvFiles->commit())) {
        errors << DecodeMessagePrefix << csvFiles->error() << '\n';
        isOutputWritten = false;
    }
    errors << report.audioText();
    errors << decodeSummaryText(sink.counts(), summary.filesRead, options.files.size());
    // Skipped lines are reported, not failed on: the rest of each export has been decoded.
    if (options.isSatnogsExport) errors << "Lines skipped: " << summary.linesSkipped << '\n';
    const bool isEverythingArchived = !archive || archive->finish();
    const bool isEverythingSubmitted = !submission || submission->finish();
    bool isEverythingRecorded = true;
    if (recording) {
        (void)recording->finish();
        isEverythingRecorded = !recording->hasFailed() && recording->framesNotRecorded() == 0;
        if (recording->framesNotRecorded() > 0)
            errors << "Frames not recorded: " << recording->framesNotRecorded() << '\n';
    }
    return summary.unreadable.empty() && isOutputWritten && isEverythingArchived &&
                   isEverythingSubmitted && isEverythingRecorded
               ? 0
               : 1;
}

} // namespace takahe::app
