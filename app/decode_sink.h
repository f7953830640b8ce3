// What the headless decoder does with the core's reports: rows out as soon as a record is
// filled, debug lines to a stream, counts for the summary.
#pragma once

#include "decoding/frame_type_table.h"
#include "decoding/telemetry_history.h"
#include "decoding/telemetry_sink.h"
#include "export/type_csv_files.h"

#include <array>
#include <cstddef>
#include <ostream>
#include <string>

namespace takahe::app {

struct DecodeCounts {
    std::array<std::size_t, 4> framesPerType{}; // by frameTypeSlot, channel order
    std::size_t dataFrames = 0;                 // every data frame stored, on either road
    std::size_t framesOfUnknownType = 0;        // long enough, but no decoder for the type byte
    std::size_t framesDropped = 0;              // a full history refused them
    std::size_t framesTooLong = 0; // live frames past MaxKissFrameBytes, dropped by the de-framer

    [[nodiscard]] std::size_t framesDecoded() const noexcept;
    // Data frames too short to decode.
    [[nodiscard]] std::size_t framesTooShort() const noexcept;
};

class DecodeSink final : public decoding::TelemetrySink {
public:
    // csvFiles and log may be null when that output is not wanted.
    DecodeSink(exporting::TypeCsvFiles* csvFiles, std::ostream* log);

    // Live decoding: every row and log line is handed to the system as soon as it is made, so
    // `tail -f` shows each frame when it arrives. A file decode leaves it off and writes blocks.
    void flushEveryFrame() noexcept { m_isFlushedPerFrame = true; }
    void countFramesTooLong(std::size_t dropped) noexcept { m_counts.framesTooLong = dropped; }

    void debugLine(std::string_view line) override;
    void addressDecoded(std::string_view addressLine) override;
    void recordAppended(decoding::FrameType type, std::size_t recordNumber,
                        const decoding::TelemetryRecord& record) override;
    void frameNotDecoded(std::uint8_t frameTypeByte) override;
    void historyFull(decoding::FrameType type) override;
    void dataFrameStored(std::size_t bytes) override;
    [[nodiscard]] bool isDebugLogShown() const override;

    [[nodiscard]] const DecodeCounts& counts() const noexcept { return m_counts; }
    // False once a CSV row could not be written; csvFiles->error() says why.
    [[nodiscard]] bool isCsvWritten() const noexcept { return m_isCsvWritten; }

private:
    exporting::TypeCsvFiles* m_csvFiles;
    std::ostream* m_log;
    DecodeCounts m_counts;
    bool m_isCsvWritten = true;
    bool m_isFlushedPerFrame = false;
};

// The summary for standard error, one fact per line.
[[nodiscard]] std::string decodeSummaryText(const DecodeCounts& counts, std::size_t filesRead,
                                            std::size_t filesGiven);
// The lines of the summary on frames decoded and not decoded, which both roads share.
[[nodiscard]] std::string decodedFramesText(const DecodeCounts& counts);

} // namespace takahe::app
