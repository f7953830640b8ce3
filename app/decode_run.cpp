// Reads one file at a time: a KISS file whole, cut into views, so memory stays at one file's
// size; a SatNOGS export block by block, so memory stays at one line's.
#include "app/decode_run.h"

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "acquisition/satnogs_export.h"
#include "app/decode_sink.h"
#include "app/decode_submission.h"
#include "context/context.h"
#include "export/type_csv_files.h"
#include "system/file_reading.h"
#include "system/stop_signals.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace takahe::app {
namespace {

constexpr std::string_view MessagePrefix = "takahe7-decode: ";

// The order is that of the full paths, so relative arguments are made absolute first.
std::vector<std::string> fullPaths(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::string& file : files) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(file, error);
        paths.push_back(error ? file : full.lexically_normal().string());
    }
    return acquisition::sortedPaths(std::move(paths));
}

} // namespace

int runDecode(const DecodeOptions& options, std::ostream& log, std::ostream& errors) {
    std::unique_ptr<exporting::TypeCsvFiles> csvFiles;
    if (options.outDir) {
        csvFiles = std::make_unique<exporting::TypeCsvFiles>();
        if (!csvFiles->openReplacing(*options.outDir)) {
            errors << MessagePrefix << csvFiles->error() << '\n';
            return 1;
        }
    }

    context::Context decoderContext(decoding::Retention::LatestOnly);
    DecodeSink sink(csvFiles.get(), options.isLogWanted ? &log : nullptr);
    acquisition::FrameHandler handler(decoderContext, sink);

    // Frames wait for the server here, so a stop must be heard: the signals are watched before
    // the submitter's thread starts.
    std::unique_ptr<system::StopSignals> stopSignals;
    std::unique_ptr<HeadlessSubmission> submission;
    if (options.sids) {
        if (!options.isSubmitDryRun) stopSignals = std::make_unique<system::StopSignals>();
        submission = std::make_unique<HeadlessSubmission>(options, HeadlessSubmission::Road::Files,
                                                          stopSignals.get(), log, errors);
        if (!submission->error().empty()) {
            errors << MessagePrefix << submission->error() << '\n';
            return 1;
        }
        sink.submitFramesTo(submission.get());
    }

    bool isEveryFileRead = true;
    std::size_t filesRead = 0;
    std::uint64_t linesSkipped = 0;
    for (const std::string& path : fullPaths(options.files)) {
        decoderContext.inputPath = path;
        std::error_code readError;
        if (options.isSatnogsExport) {
            const acquisition::SatnogsFileOutcome outcome = acquisition::importSatnogsExport(
                path, handler, [&errors, &path](const acquisition::SkippedLine& skipped) {
                    errors << MessagePrefix << acquisition::skippedLineText(path, skipped) << '\n';
                });
            linesSkipped += outcome.linesSkipped;
            readError = outcome.error;
        } else {
            const system::FileBytes file = system::readWholeFile(path);
            readError = file.error;
            if (!readError) acquisition::importKissBytes(file.bytes, handler);
        }
        if (readError) {
            errors << MessagePrefix << path << ": " << readError.message() << '\n';
            isEveryFileRead = false;
            continue;
        }
        ++filesRead;
        if (!sink.isCsvWritten()) break;
    }

    log.flush();
    bool isOutputWritten = static_cast<bool>(log) || !options.isLogWanted;
    if (!isOutputWritten) errors << MessagePrefix << "standard output: write failed\n";
    if (csvFiles && (!sink.isCsvWritten() || !csvFiles->commit())) {
        errors << MessagePrefix << csvFiles->error() << '\n';
        isOutputWritten = false;
    }
    errors << decodeSummaryText(sink.counts(), filesRead, options.files.size());
    // Skipped lines are reported, not failed on: the rest of each export has been decoded.
    if (options.isSatnogsExport) errors << "Lines skipped: " << linesSkipped << '\n';
    const bool isEverythingSubmitted = !submission || submission->finish();
    return isEveryFileRead && isOutputWritten && isEverythingSubmitted ? 0 : 1;
}

} // namespace takahe::app
