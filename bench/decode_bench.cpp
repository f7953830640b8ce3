// Throughput of the file road on a generated pass of 200,000 telemetry frames: decoding
// alone, decoding with CSV rows built in memory, and the headless command's CSV files; then
// the same for the same pass written as a SatNOGS DB frame export.
#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "acquisition/satnogs_export.h"
#include "app/decode_sink.h"
#include "context/context.h"
#include "export/csv_text.h"
#include "export/type_csv_files.h"
#include "tools/sample_pass.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The same frame count builds the KISS pass and the export, and it drives the frames/s counter.
constexpr std::size_t PassFrames = 200'000;

// A function-local static is built on the first call and then shared by every later benchmark and
// iteration; C++ runs its initialisation only once.
const std::vector<std::uint8_t>& passBytes() {
    static const std::vector<std::uint8_t> bytes =
        takahe::tools::makeSamplePass({.frameCount = PassFrames});
    return bytes;
}

// Built once, like passBytes, and holding the same number of frames.
const std::string& exportText() {
    static const std::string text = takahe::tools::makeSatnogsExport({.frameCount = PassFrames});
    return text;
}

// The default argument is evaluated at each call and gives the KISS pass size; the export
// benchmarks pass the export text size instead. frames/s counts iterations × 200,000, and kIsRate
// divides by elapsed time, so 10 iterations in 2 s report 1,000,000 frames/s.
void reportThroughput(benchmark::State& state, std::size_t inputBytes = passBytes().size()) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputBytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                        static_cast<double>(PassFrames),
                                                    benchmark::Counter::kIsRate);
}

// In the blocks a file is read in, so that lines cross block ends as they do from a file.
void readExportFromMemory(takahe::acquisition::FrameHandler& handler) {
    // A new reader is made on every call, so each pass starts with fresh reader state while the
    // handler carries over.
    takahe::acquisition::SatnogsExportReader reader(handler, {});
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(exportText().data()), exportText().size());
    // The min on the last block shortens it to what is left; for example, a text of 2.5 blocks is
    // fed as two full blocks and then a half block.
    for (std::size_t at = 0; at < bytes.size(); at += takahe::acquisition::SatnogsReadBlockBytes)
        reader.feed(bytes.subspan(
            at, std::min(takahe::acquisition::SatnogsReadBlockBytes, bytes.size() - at)));
    // Called once, after the last block has been fed.
    reader.finish();
}

// The process id keeps simultaneous runs apart; for example, purpose "csv" and pid 4242 give
// takahe7-decode-bench-csv-4242 in the temp directory.
std::filesystem::path scratchFolder(std::string_view purpose) {
    return std::filesystem::temp_directory_path() /
           ("takahe7-decode-bench-" + std::string(purpose) + "-" + std::to_string(::getpid()));
}

// Rows into a string that is emptied now and then: the cost of building them, without I/O.
class RowsInMemorySink final : public takahe::decoding::TelemetrySink {
public:
    // Every callback except recordAppended does nothing, so only row building adds to the decoding
    // cost.
    void debugLine(std::string_view /*line*/) override {}
    void addressDecoded(std::string_view /*addressLine*/) override {}
    void recordAppended(takahe::decoding::FrameType type, std::size_t /*recordNumber*/,
                        const takahe::decoding::TelemetryRecord& record) override {
        takahe::exporting::appendTypeCsvRow(m_rows, type, record);
        // 1U << 20 is 1,048,576 bytes; clearing past that size keeps the string from growing with
        // the pass, while every row is still built and appended.
        if (m_rows.size() > (1U << 20U)) m_rows.clear();
    }
    void frameNotDecoded(std::uint8_t /*frameTypeByte*/) override {}
    void historyFull(takahe::decoding::FrameType /*type*/) override {}

private:
    std::string m_rows;
};

void fileRoadDecoding(benchmark::State& state) {
    // The context, sink and handler are built once outside the loop and carry over between
    // iterations.
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    takahe::app::DecodeSink sink(nullptr, nullptr);
    takahe::acquisition::FrameHandler handler(context, sink);
    // Each iteration decodes the whole 200,000-frame pass.
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

void fileRoadWithCsvRowsInMemory(benchmark::State& state) {
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    RowsInMemorySink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    // Same as fileRoadDecoding, but each decoded record is also turned into a CSV row.
    for (auto _ : state) takahe::acquisition::importKissBytes(passBytes(), handler);
    reportThroughput(state);
}

// One pass per iteration, fed to the frame handler by feed (false when it could not be read),
// into the four CSV files in a scratch folder, committed as takahe7-decode --out commits them.
template <typename Feed>
void decodeIntoCsvFiles(benchmark::State& state, const char* folderName, Feed feed) {
    // Every iteration writes into the same folder, and openReplacing replaces what the previous
    // iteration left there.
    const std::filesystem::path folder = scratchFolder(folderName);
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    for (auto _ : state) {
        // The CSV files, sink and handler are new for each iteration, so each pass is committed on
        // its own; only the context is shared across iterations.
        takahe::exporting::TypeCsvFiles csvFiles;
        if (!csvFiles.openReplacing(folder)) {
            // SkipWithError marks the benchmark as failed with this message, and the break stops
            // any further iterations.
            state.SkipWithError(csvFiles.error().c_str());
            break;
        }
        takahe::app::DecodeSink sink(&csvFiles, nullptr);
        takahe::acquisition::FrameHandler handler(context, sink);
        if (!feed(handler)) {
            state.SkipWithError("the input could not be read");
            break;
        }
        // Commit comes after the whole pass has been fed, as the headless command does.
        if (!csvFiles.commit()) {
            state.SkipWithError(csvFiles.error().c_str());
            break;
        }
    }
    // The error_code overload turns a failed delete into an ignored code instead of an exception;
    // this also runs after a break.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void fileRoadWithCsvFiles(benchmark::State& state) {
    // Feeding from memory cannot fail to read, so this feed always reports success.
    decodeIntoCsvFiles(state, "csv", [](takahe::acquisition::FrameHandler& handler) {
        takahe::acquisition::importKissBytes(passBytes(), handler);
        return true;
    });
    // Called after decodeIntoCsvFiles returns, so it sees the iterations counted there.
    reportThroughput(state);
}

void satnogsExportDecoding(benchmark::State& state) {
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    takahe::app::DecodeSink sink(nullptr, nullptr);
    takahe::acquisition::FrameHandler handler(context, sink);
    for (auto _ : state) readExportFromMemory(handler);
    // Throughput is measured against the export text's bytes, since those are what the reader
    // consumes.
    reportThroughput(state, exportText().size());
}

void satnogsExportWithCsvRowsInMemory(benchmark::State& state) {
    takahe::context::Context context(takahe::decoding::Retention::LatestOnly);
    RowsInMemorySink sink;
    takahe::acquisition::FrameHandler handler(context, sink);
    for (auto _ : state) readExportFromMemory(handler);
    reportThroughput(state, exportText().size());
}

void satnogsExportWithCsvFiles(benchmark::State& state) {
    decodeIntoCsvFiles(state, "export-csv", [](takahe::acquisition::FrameHandler& handler) {
        readExportFromMemory(handler);
        return true;
    });
    reportThroughput(state, exportText().size());
}

// The whole headless road: the export read from its file, the CSV files written.
void satnogsExportFileWithCsvFiles(benchmark::State& state) {
    const std::filesystem::path inFolder = scratchFolder("export");
    std::filesystem::create_directories(inFolder);
    const std::filesystem::path exportPath = inFolder / "pass.csv";
    // The temporary stream is destroyed at the end of this statement, which closes and flushes the
    // file before the first read.
    std::ofstream(exportPath, std::ios::binary) << exportText();
    decodeIntoCsvFiles(state, "export-csv", [&](takahe::acquisition::FrameHandler& handler) {
        // The file is read again in every iteration, so file input is part of the timing; a result
        // carrying an error reports failure.
        return !takahe::acquisition::importSatnogsExport(exportPath, handler).error;
    });
    reportThroughput(state, exportText().size());
    std::error_code ignored;
    // Only the input folder is removed here; decodeIntoCsvFiles has already removed the output
    // folder.
    std::filesystem::remove_all(inFolder, ignored);
}

} // namespace

BENCHMARK(fileRoadDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(fileRoadWithCsvRowsInMemory)->Unit(benchmark::kMillisecond);
// UseRealTime makes wall-clock time drive the iteration count and the reported time, so time spent
// waiting on file writes counts; the benchmarks without it report processor time.
BENCHMARK(fileRoadWithCsvFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(satnogsExportDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(satnogsExportWithCsvRowsInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(satnogsExportWithCsvFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(satnogsExportFileWithCsvFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Supplies a main that parses the benchmark library's flags and runs every benchmark registered
// above.
BENCHMARK_MAIN();
