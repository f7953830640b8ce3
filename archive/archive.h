// The mission's whole record in one SQLite file: every frame once with each of its receptions,
// the decoded values of telemetry frames, and what a chart of any span needs. One Archive
// object belongs to one thread; several objects, in one process or many, may use the same file.
#pragma once

#include "archive/archive_result.h"
#include "archive/archive_schema.h"
#include "decoding/frame_type.h"
#include "decoding/road.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::archive {

// One data frame as it was received; the archive copies what it keeps.
struct ArchivedFrame {
    std::span<const std::uint8_t> ax25; // without the KISS command byte
    std::uint8_t kissCommand = 0;       // 0 for SatNOGS frames
    std::string_view rxTimestamp;       // as it was
    // Its UTC time (system::parseRxTimestamp, then millisecondsOf) when rxTimestamp is a full
    // UTC time; nullopt for empty or free text.
    std::optional<std::int64_t> utcMs;
    decoding::Road road = decoding::Road::Live;
    std::string_view source; // file path, "HOST:PORT" or SatNOGS observer
    // Set when the frame is one of the four telemetry types and long enough to decode (at least
    // 45 AX.25 bytes): its values are decoded from ax25 and stored.
    std::optional<decoding::FrameType> type;
    // A demodulated frame that failed its FCS and was mended: the bits its repair flipped.
    int repairedBits = 0;
};

enum class AddOutcome : std::uint8_t {
    FrameAdded,     // new bytes, or the same bytes beyond 10 minutes from any archived frame
    ReceptionAdded, // the same transmission heard again, by another road, source or time
    AlreadyKnown,   // this very reception is archived already
};

// Milliseconds since 1970 UTC, both ends included; an open end reaches to the first or last
// record.
struct TimeSpan {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    [[nodiscard]] bool isOpen() const noexcept { return !fromMs && !toMs; }
};

struct SourceStats {
    std::string road; // decoding::roadName of the road it came by
    std::string name;
    std::int64_t receptions = 0;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
};

struct ArchiveStats {
    std::array<std::int64_t, decoding::FrameTypeCount> telemetryFrames{}; // by frame type slot
    std::int64_t otherFrames = 0;
    std::int64_t frames = 0; // all of them
    std::int64_t receptions = 0;
    std::optional<std::int64_t> firstMs; // of any reception
    std::optional<std::int64_t> lastMs;
    std::vector<SourceStats> sources; // by road, then name
    std::uint64_t fileBytes = 0;      // the file and its write-ahead log
};

// One telemetry frame for the CSV files: exactly what exporting::appendCsvRow takes.
struct ExportRow {
    std::optional<std::int64_t> utcMs;
    std::string_view rxTimestamp;   // its first reception's, as it was
    std::span<const double> values; // the type's channel range, in order
};
using ExportVisitor = std::function<void(const ExportRow&)>;

struct ChannelPoint {
    std::int64_t utcMs;
    double value;
};

struct Bucket {
    std::int64_t startMs;
    double minimum;
    double maximum;
    double mean;
    std::int64_t count;
};

struct BucketSeries {
    std::int64_t widthMs = 0;
    std::vector<Bucket> buckets; // ascending, empty buckets left out
};

// The window's read: every record when they fit the pixels, otherwise buckets.
struct ChartData {
    bool isBucketed = false;
    std::vector<ChannelPoint> points;
    BucketSeries buckets;
};

enum class CheckScope : std::uint8_t {
    Sample, // values compared with a fresh decoding for every 64th frame of each type
    Every,  // for every frame
};

enum class Access : std::uint8_t { ReadWrite, ReadOnly };

struct ArchiveOptions {
    Access access = Access::ReadWrite;
    // A transaction ends by itself after this many frames or this long, so that another
    // writer gets in.
    std::size_t commitEveryFrames = 4096;
    std::chrono::milliseconds commitEvery{250};
    // How long one wait for another writer lasts, and how many waits before giving up.
    std::chrono::milliseconds busyWait{5000};
    int busyRetries = 24;
    std::span<const MigrationStep> migrations = archiveMigrations();
};

class Archive {
public:
    // A missing file (its folder created), an empty one or an empty database (what another
    // process's new archive is until its first commit) becomes a new archive; an archive of an
    // older version is brought forward in one transaction. Anything else (not SQLite, not an
    // archive, truncated, a newer version) is refused with a message naming the file, and is
    // left exactly as it was.
    [[nodiscard]] static Result<Archive> open(const std::filesystem::path& path,
                                              const ArchiveOptions& options = {});

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    // Commits what is pending (its failure then goes unreported: call commit() to see it).
    ~Archive();

    [[nodiscard]] const std::filesystem::path& path() const noexcept;

    // Adds inside a write transaction begun as needed. On a failure (a full disk) the open
    // transaction is rolled back whole: the message says how many frames were lost, and the
    // next add begins afresh.
    [[nodiscard]] Result<AddOutcome> add(const ArchivedFrame& frame);
    // Ends the write transaction, if one is open.
    [[nodiscard]] Status commit();
    // The frames and receptions added since the last commit, the archive's own ones included:
    // what a failure now would roll back.
    [[nodiscard]] std::size_t uncommittedFrames() const noexcept;

    // Reads see what is committed; each commits pending adds of this object first.
    [[nodiscard]] Result<ArchiveStats> stats();
    // Each telemetry frame of the type whose time lies in the span, once, in time order; when
    // the span is open at both ends, then the frames without a time, in the order stored.
    [[nodiscard]] Status exportRows(decoding::FrameType type, const TimeSpan& span,
                                    const ExportVisitor& visit);
    [[nodiscard]] Result<std::vector<ChannelPoint>> series(int channel, const TimeSpan& span);
    // At most bucketCount buckets of one width, on a grid that starts at or before the span,
    // holding every record of the span.
    [[nodiscard]] Result<BucketSeries> buckets(int channel, const TimeSpan& span,
                                               std::size_t bucketCount);
    [[nodiscard]] Result<ChartData> chart(int channel, const TimeSpan& span, std::size_t pixels);
    [[nodiscard]] Result<std::optional<std::int64_t>> newestReceptionTime(decoding::Road road);

    // The problems found, none when the archive holds to its rules.
    [[nodiscard]] Result<std::vector<std::string>> check(CheckScope scope = CheckScope::Sample);

    struct State;

private:
    explicit Archive(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace takahe::archive
