// Frames into the archive as the window's import stores them: through the one station, decoded
// with a history of only the latest record and no log lines, each data frame handed to the
// headless archive that takahe7-decode uses too, which commits at the end of each file or page.
#pragma once

#include "app/archive_options.h"
#include "app/decode_archive.h"
#include "archive/archive.h"
#include "context/context.h"
#include "decoding/telemetry_sink.h"
#include "station/archive_tap.h"
#include "station/station.h"

#include <ostream>
#include <string_view>

namespace takahe::app {

class ArchiveReception {
public:
    // The archive's troubles go to errors as they come.
    ArchiveReception(archive::Archive& archive, std::ostream& errors);
    ArchiveReception(const ArchiveReception&) = delete;
    ArchiveReception& operator=(const ArchiveReception&) = delete;

    [[nodiscard]] station::ReceptionPipeline& pipeline() noexcept { return m_station.pipeline(); }
    [[nodiscard]] station::ArchiveCounts counts() const { return m_archive.counts(); }
    // The archive failed at least once: frames may be missing from it.
    [[nodiscard]] bool hasFailed() const noexcept { return m_archive.hasFailed(); }

private:
    // The archive decodes frames itself; the pipeline's decoding only dates and sorts them.
    class QuietSink final : public decoding::TelemetrySink {
    public:
        void debugLine(std::string_view /*line*/) override {}
        void addressDecoded(std::string_view /*addressLine*/) override {}
        void recordAppended(decoding::FrameType /*type*/, std::size_t /*recordNumber*/,
                            const decoding::TelemetryRecord& /*record*/) override {}
        void frameNotDecoded(std::uint8_t /*frameTypeByte*/) override {}
        void historyFull(decoding::FrameType /*type*/) override {}
        [[nodiscard]] bool isDebugLogShown() const override { return false; }
    };

    context::Context m_context{decoding::Retention::LatestOnly};
    QuietSink m_sink;
    station::Station m_station{m_context, m_sink};
    HeadlessArchive m_archive;
};

// "Frames added: N" and the other counts of a run, one per line, for standard output.
[[nodiscard]] std::string archiveCountsText(const station::ArchiveCounts& counts);

} // namespace takahe::app
