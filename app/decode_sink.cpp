// Rows leave as soon as their record is filled; the decoder's history keeps only the latest
// record of each type, so no cap limits a long recording.
#include "app/decode_sink.h"

#include "acquisition/kiss_deframer.h"
#include "decoding/frame_type_table.h"

namespace takahe::app {

// The frames decoded of each of the four types, summed.
std::size_t DecodeCounts::framesDecoded() const noexcept {
    std::size_t sum = 0;
    for (const std::size_t count : framesPerType) sum += count;
    return sum;
}

// Not counted directly: it is what remains of the data frames after those decoded, of unknown type
// and dropped. With 10 data frames, 6 decoded, 1 unknown and 1 dropped, 2 were too short.
std::size_t DecodeCounts::framesTooShort() const noexcept {
    return dataFrames - framesDecoded() - framesOfUnknownType - framesDropped;
}

DecodeSink::DecodeSink(exporting::TypeCsvFiles* csvFiles, std::ostream* log)
    : m_csvFiles(csvFiles), m_log(log) {}

void DecodeSink::dataFrameStored(std::size_t /*bytes*/) {
    ++m_counts.dataFrames;
}

bool DecodeSink::isDebugLogShown() const {
    return m_log != nullptr;
}

void DecodeSink::debugLine(std::string_view line) {
    if (m_log == nullptr) return;
    m_log->write(line.data(), static_cast<std::streamsize>(line.size()));
    // Each log line ends in "\r\n", and the stream is flushed only after flushEveryFrame has been
    // called.
    m_log->write("\r\n", 2);
    if (m_isFlushedPerFrame) m_log->flush();
}

void DecodeSink::addressDecoded(std::string_view /*addressLine*/) {}

void DecodeSink::recordAppended(decoding::FrameType type, std::size_t /*recordNumber*/,
                                const decoding::TelemetryRecord& record) {
    // The frame is counted even without CSV output or after a failed write. Once a row fails,
    // m_isCsvWritten stays false and no later row is attempted.
    ++m_counts.framesPerType[decoding::frameTypeSlot(type)];
    if (m_csvFiles == nullptr || !m_isCsvWritten) return;
    m_isCsvWritten = m_csvFiles->appendRecord(type, record);
    if (m_isCsvWritten && m_isFlushedPerFrame) m_isCsvWritten = m_csvFiles->flush();
}

void DecodeSink::frameNotDecoded(std::uint8_t /*frameTypeByte*/) {
    ++m_counts.framesOfUnknownType;
}

void DecodeSink::historyFull(decoding::FrameType /*type*/) {
    ++m_counts.framesDropped;
}

std::string decodeSummaryText(const DecodeCounts& counts, std::size_t filesRead,
                              std::size_t filesGiven) {
    std::string text =
        "Files read: " + std::to_string(filesRead) + " of " + std::to_string(filesGiven) + "\n";
    text += "Data frames: " + std::to_string(counts.dataFrames) + "\n";
    return text + decodedFramesText(counts);
}

std::string decodedFramesText(const DecodeCounts& counts) {
    std::string text = "Frames decoded: " + std::to_string(counts.framesDecoded()) + " (";
    for (std::size_t slot = 0; slot < counts.framesPerType.size(); ++slot) {
        if (slot > 0) text += ", ";
        text += decoding::frameTypeName(decoding::FrameTypesInChannelOrder[slot]);
        text += ' ';
        text += std::to_string(counts.framesPerType[slot]);
    }
    text += ")\n";
    // The total includes frames dropped by a full history, though the parentheses name only the
    // too short and unknown ones. The dropped frames get their own line below when there are any.
    text += "Frames not decoded: " +
            std::to_string(counts.framesTooShort() + counts.framesOfUnknownType +
                           counts.framesDropped) +
            " (too short " + std::to_string(counts.framesTooShort()) + ", unknown type " +
            std::to_string(counts.framesOfUnknownType) + ")\n";
    if (counts.framesDropped > 0)
        text += "Frames dropped by a full history: " + std::to_string(counts.framesDropped) + "\n";
    // Stays 0 unless countFramesTooLong has been called, and then this line is left out.
    if (counts.framesTooLong > 0)
        text += "Frames dropped as longer than " + std::to_string(acquisition::MaxKissFrameBytes) +
                " bytes: " + std::to_string(counts.framesTooLong) + "\n";
    return text;
}

} // namespace takahe::app
