// Arbitrary file bytes through the whole file road: cutting, un-escaping, timestamps, decoding.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "context/context.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class CheckingSink final : public takahe::decoding::TelemetrySink {
public:
    void debugLine(std::string_view line) override { m_bytes += line.size(); }
    void addressDecoded(std::string_view line) override {
        if (line.size() > 2 * 9 + 2) std::abort(); // two callsigns of at most 6 + "-15"
    }
    void recordAppended(takahe::decoding::FrameType, std::size_t recordNumber,
                        const takahe::decoding::TelemetryRecord&) override {
        if (recordNumber == 0 || recordNumber > takahe::decoding::HistoryCapacity) std::abort();
    }
    void frameNotDecoded(std::uint8_t typeByte) override {
        if (typeByte >= 1 && typeByte <= 4) std::abort();
    }
    void historyFull(takahe::decoding::FrameType) override {}

private:
    std::size_t m_bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One context for the whole run (its history is 3 MB), brought back to the start state
    // for every input so that each run depends on its input alone.
    static takahe::context::Context context;
    context.history.clearHistory();
    context.rxTimestamp.clear();
    context.frameBuffer.fill(0);
    CheckingSink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    takahe::acquisition::importKissBytes({data, size}, handler);
    return 0;
}
