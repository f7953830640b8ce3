// Arbitrary export bytes through the SatNOGS reader, whole and cut into blocks of a size the
// input chooses: the frames, their log lines and the skipped lines must not depend on the cut.
#include "acquisition/frame_handler.h"
#include "acquisition/satnogs_export.h"
#include "context/context.h"
#include "system/utc_time.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class LoggingSink final : public takahe::decoding::TelemetrySink {
public:
    void debugLine(std::string_view line) override {
        log += line;
        log += '\n';
    }
    void addressDecoded(std::string_view) override {}
    void recordAppended(takahe::decoding::FrameType, std::size_t recordNumber,
                        const takahe::decoding::TelemetryRecord&) override {
        if (recordNumber == 0 || recordNumber > takahe::decoding::HistoryCapacity) std::abort();
    }
    void frameNotDecoded(std::uint8_t typeByte) override {
        if (typeByte >= 1 && typeByte <= 4) std::abort();
    }
    void historyFull(takahe::decoding::FrameType) override {}

    std::string log;
};

struct Run {
    std::string log;
    std::vector<std::uint64_t> skippedLines;
};

Run readExport(takahe::context::Context& context, const std::uint8_t* data, std::size_t size,
               std::size_t blockSize) {
    context.history.clearHistory();
    context.rxTimestamp.clear();
    context.frameBuffer.fill(0);
    LoggingSink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    Run run;
    takahe::acquisition::SatnogsExportReader reader(
        handler, [&run](const takahe::acquisition::SkippedLine& skipped) {
            run.skippedLines.push_back(skipped.lineNumber * 8 +
                                       static_cast<std::uint64_t>(skipped.reason));
        });
    for (std::size_t at = 0; at < size; at += blockSize)
        reader.feed({data + at, std::min(blockSize, size - at)});
    reader.finish();
    if (reader.linesSkipped() != run.skippedLines.size()) std::abort();
    // Every frame's second log line starts with a whole RxTimestamp.
    std::size_t lineStart = 0;
    for (std::size_t lineEnd = sink.log.find('\n'); lineEnd != std::string::npos;
         lineStart = lineEnd + 1, lineEnd = sink.log.find('\n', lineStart)) {
        const std::string_view line(sink.log.data() + lineStart, lineEnd - lineStart);
        if (!line.starts_with(" | len:  | ") && line.find(" | ") != 27) std::abort();
    }
    run.log = std::move(sink.log);
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Two contexts for the whole run (a history is 3 MB), brought back to the start state.
    static takahe::context::Context whole;
    static takahe::context::Context cut;
    const std::size_t blockSize = 1 + data[0] % 17;
    const Run inOneBlock = readExport(whole, data + 1, size - 1, size);
    const Run inSmallBlocks = readExport(cut, data + 1, size - 1, blockSize);
    if (inOneBlock.log != inSmallBlocks.log ||
        inOneBlock.skippedLines != inSmallBlocks.skippedLines)
        std::abort();

    // A time the parser takes always reads back as itself.
    const std::string_view text(reinterpret_cast<const char*>(data),
                                std::min<std::size_t>(size, 40));
    if (const auto time = takahe::system::parseUtcTime(text)) {
        std::string stamp;
        takahe::system::writeUtcText(*time, takahe::system::UtcShape::RxTimestamp, stamp);
        const auto again = takahe::system::parseUtcTime(stamp.substr(0, 23));
        if (stamp.size() != 27 || !again || !(*again == *time)) std::abort();
    }
    return 0;
}
