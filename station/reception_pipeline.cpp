// Every road ends in the one FrameHandler, whose one tap is this pipeline; the pipeline passes
// each frame to its taps in turn. A KISS file is read whole and cut into views, so memory stays
// at one file's size; a SatNOGS export block by block, so memory stays at one line's.
#include "station/reception_pipeline.h"

#include "acquisition/kiss_file.h"
#include "acquisition/satnogs_export.h"
#include "system/file_reading.h"

#include <utility>
#include <vector>

namespace takahe::station {

ReceptionPipeline::ReceptionPipeline(context::Context& context, decoding::TelemetrySink& sink,
                                     system::UtcClock clock)
    : m_context(context), m_clock(std::move(clock)), m_handler(context, sink),
      m_receiver(m_handler, m_clock) {
    // The handler's only tap is this pipeline, so every frame of every road reaches the taps
    // through frameReceived.
    m_handler.setTap(this);
}

void ReceptionPipeline::addTap(ReceptionTap& tap) {
    m_taps.push_back(&tap);
}

void ReceptionPipeline::frameReceived(const acquisition::ReceivedFrame& frame) {
    // The taps are called in the order they were added; with no taps, frames are only decoded.
    for (ReceptionTap* tap : m_taps) tap->frameReceived(frame);
}

void ReceptionPipeline::tellReadEnded() {
    for (ReceptionTap* tap : m_taps) tap->readEnded();
}

void ReceptionPipeline::connectionOpened(std::string_view source) {
    // A frame cut off when the last connection ended must not join the new stream's first.
    m_receiver.reset();
    m_handler.setLiveSource(source);
    // The clock is read once, so every tap sees the same start time.
    const ConnectionStart connection{source, m_clock()};
    for (ReceptionTap* tap : m_taps) tap->connectionOpened(connection);
}

std::size_t ReceptionPipeline::receiveChunk(std::span<const std::uint8_t> chunk) {
    const std::size_t accepted = m_receiver.handleStreamChunk(chunk);
    // The taps are told after every chunk, even one that yielded no frame.
    tellReadEnded();
    return accepted;
}

void ReceptionPipeline::connectionEnded() {
    for (ReceptionTap* tap : m_taps) tap->connectionEnded();
}

// A copy of the list: a front-end that lets events run before a file may start another import.
ImportSummary ReceptionPipeline::importFiles(std::vector<ImportFile> files,
                                             ImportObserver& observer) {
    ImportSummary summary;
    for (const ImportFile& file : files) {
        // InputPath is set before beforeFile, so the observer and the decoding both see this file
        // named.
        m_context.inputPath = file.path;
        if (!observer.beforeFile(file)) break;
        const std::error_code readError = importFile(file, observer, summary);
        // The taps are told after each file, including one that failed, so frames already handed
        // on are written out.
        tellReadEnded();
        if (readError)
            summary.unreadable.push_back({file.path, readError});
        else
            ++summary.filesRead;
        // The current file is counted before any stop. A cancelled audio read stops the rest of
        // the list after afterFile has run.
        if (!observer.afterFile(file, readError) || summary.isCancelled) break;
    }
    return summary;
}

std::error_code ReceptionPipeline::importFile(const ImportFile& file, ImportObserver& observer,
                                              ImportSummary& summary) {
    // Audio is checked first. Any kind other than Audio or Kiss is read as a SatNOGS export.
    if (file.kind == ImportKind::Audio) return importAudio(file, observer, summary);
    if (file.kind == ImportKind::Kiss) {
        const system::FileBytes bytes = system::readWholeFile(file.path);
        m_handler.setSource(decoding::Road::KissFile, file.path);
        // The bytes are cut into frames whatever the read error; that error is returned only
        // afterwards.
        acquisition::importKissBytes(bytes.bytes, m_handler);
        return bytes.error;
    }
    m_handler.setSource(decoding::Road::SatnogsExport, file.path);
    const acquisition::SatnogsFileOutcome outcome = acquisition::importSatnogsExport(
        file.path, m_handler,
        [&](const acquisition::SkippedLine& line) { observer.lineSkipped(file, line); });
    summary.linesSkipped += outcome.linesSkipped;
    // Only the first skipped line of the whole import is kept, from the earliest file that had
    // one.
    if (!summary.firstSkipped && outcome.firstSkipped)
        summary.firstSkipped = FirstSkippedLine{file.path, *outcome.firstSkipped};
    return outcome.error;
}

std::error_code ReceptionPipeline::importAudio(const ImportFile& file, ImportObserver& observer,
                                               ImportSummary& summary) {
    const AudioFileReport report = importAudioFile(
        file.path, m_audioSettings, m_handler, [&](std::uint64_t read, std::uint64_t total) {
            return observer.audioProgress(file, read, total);
        });
    // Each audio file overwrites the flag; importFiles stops right after a cancelled one, so a
    // cancellation is not lost.
    summary.isCancelled = report.isCancelled;
    observer.audioRead(file, report);
    // An unreadable audio file gets a generic error code; the reason in words reaches the observer
    // through audioRead.
    return report.isUnreadable ? std::make_error_code(std::errc::invalid_argument)
                               : std::error_code();
}

void ReceptionPipeline::receiveKissBytes(std::string_view source,
                                         std::span<const std::uint8_t> bytes) {
    // Same path as a KISS file, but the caller names the source; the taps are told once, after all
    // the bytes.
    m_handler.setSource(decoding::Road::KissFile, source);
    acquisition::importKissBytes(bytes, m_handler);
    tellReadEnded();
}

void ReceptionPipeline::receiveHeardFrame(std::string_view source, std::int64_t utcMs,
                                          std::span<const std::uint8_t> ax25, int repairedBits) {
    // The taps are not told here; the caller calls endHeardRead after a read's frames.
    m_handler.handleDemodulatedFrame(source, utcMs, ax25, repairedBits);
}

void ReceptionPipeline::receiveSatnogsDbPage(const uplink::SatnogsDbPage& page) {
    for (const uplink::SatnogsDbFrame& frame : page.frames) {
        // The source is set for each frame, since frames of one page can come from different
        // observers.
        m_handler.setSource(decoding::Road::SatnogsDb, frame.observer);
        m_handler.handleDatedFrame(frame.time, frame.ax25);
    }
    tellReadEnded();
}

} // namespace takahe::station
