// Throughput of the file road on a generated pass of 200,000 telemetry frames: decoding
// alone, decoding with CSV rows built in memory, and the headless command's CSV files.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "app/decode_sink.h"
#include "context/context.h"
#include "export/csv_text.h"
#include "export/type_csv_files.h"
#include "tools/sample_pass.h"

#include <benchmark/benchmark.h>
#include <filesystem>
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
    void debugLine(std::string_view /*line*/) override {}
    void addressDecoded(std::string_view /*addressLine*/) override {}
    void recordAppended(takahe::decoding::FrameType type, std::size_t /*recordNumber*/,
                        const takahe::decoding::TelemetryRecord& record) override {
        takahe::exporting::appendTypeCsvRow(m_rows, type, record);
        if (m_rows.size() > (1U << 20U)) m_rows.clear();
    }
    void frameNotDecoded(std::uint8_t /*frameTypeByte*/) override {}
    void historyFull(takahe::decoding::FrameType /*type*/) override {}

private:
    std::string m_rows;
};

void fileRoadDecoding(benchmark::State& state) {
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    takahe::app::DecodeSink sink(nullptr, nullptr);
    takahe::acquisition::FrameHandler handler(context, sink);
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

void fileRoadWithCsvRowsInMemory(benchmark::State& state) {
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    RowsInMemorySink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

void fileRoadWithCsvFiles(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("takahe7-decode-bench-" + std::to_string(::getpid()));
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    for (auto _ : state) {
        takahe::exporting::TypeCsvFiles csvFiles;
        if (!csvFiles.openReplacing(folder)) {
            state.SkipWithError(csvFiles.error().c_str());
            break;
        }
        takahe::app::DecodeSink sink(&csvFiles, nullptr);
        takahe::acquisition::FrameHandler handler(context, sink);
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
