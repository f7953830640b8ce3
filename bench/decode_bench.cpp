// Throughput of the file road on a generated pass of 200,000 telemetry frames: decoding
// alone, decoding with CSV rows built in memory, and the headless command's CSV files.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "app/decode_sink.h"
#include "app/type_csv_files.h"
#include "context/context.h"
#include "tools/sample_pass.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

constexpr std::size_t PassFrames = 200'000;

const std::vector<std::uint8_t>& passBytes() {
    static const std::vector<std::uint8_t> bytes =
        takahe::tools::makeSamplePass({.frameCount = PassFrames});
    return bytes;
}

void reportThroughput(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(passBytes().size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                        static_cast<double>(PassFrames),
                                                    benchmark::Counter::kIsRate);
}

// Rows into a string that is emptied now and then: the cost of building them, without I/O.
class RowsInMemorySink final : public takahe::decoding::TelemetrySink {
public:
    explicit RowsInMemorySink(takahe::decoding::TelemetryHistory& history) : m_history(history) {}
    void debugLine(std::string_view /*line*/) override {}
    void addressDecoded(std::string_view /*addressLine*/) override {}
    void recordAppended(takahe::decoding::FrameType type, std::size_t recordNumber) override {
        takahe::app::appendTypeCsvRow(m_rows, type,
                                      *m_history.find(type, static_cast<long long>(recordNumber)));
        if (m_rows.size() > (1U << 20U)) m_rows.clear();
        m_history.clearHistory();
    }
    void frameNotDecoded(std::uint8_t /*frameTypeByte*/) override {}
    void historyFull(takahe::decoding::FrameType /*type*/) override {}
    void message(std::string_view /*text*/) override {}

private:
    takahe::decoding::TelemetryHistory& m_history;
    std::string m_rows;
};

void fileRoadDecoding(benchmark::State& state) {
    const auto context = std::make_unique<takahe::context::Context>();
    std::ostringstream messages;
    takahe::app::DecodeSink sink(context->history, nullptr, nullptr, messages);
    takahe::acquisition::FrameHandler handler(*context, sink);
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

void fileRoadWithCsvRowsInMemory(benchmark::State& state) {
    const auto context = std::make_unique<takahe::context::Context>();
    RowsInMemorySink sink(context->history);
    takahe::acquisition::FrameHandler handler(*context, sink);
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

void fileRoadWithCsvFiles(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("takahe7-decode-bench-" + std::to_string(::getpid()));
    const auto context = std::make_unique<takahe::context::Context>();
    std::ostringstream messages;
    for (auto _ : state) {
        takahe::app::TypeCsvFiles csvFiles;
        if (!csvFiles.openReplacing(folder)) {
            state.SkipWithError(csvFiles.error().c_str());
            break;
        }
        takahe::app::DecodeSink sink(context->history, &csvFiles, nullptr, messages);
        takahe::acquisition::FrameHandler handler(*context, sink);
        takahe::acquisition::importKissBytes(passBytes(), handler);
        if (!csvFiles.commit()) {
            state.SkipWithError(csvFiles.error().c_str());
            break;
        }
    }
    reportThroughput(state);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(fileRoadDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(fileRoadWithCsvRowsInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(fileRoadWithCsvFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
