// What an open Archive keeps between calls: its connection, its prepared statements, and the
// sums of the open write transaction that are written out when it commits.
#pragma once

#include "archive/archive.h"
#include "archive/known_digests.h"
#include "archive/span_tiles.h"
#include "archive/sqlite_connection.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace takahe::archive {

struct KindStatements {
    Statement findTimed;   // candidates in three slots with the digest
    Statement findUntimed; // candidates without a time with the digest
    Statement listDigests; // the digests of one slot
    Statement insertFrame; // the channels' raw values from parameter FirstValueParameter on
    KnownDigests knownDigests;
};
inline constexpr std::size_t FirstValueParameter = 7;
// The bits a repair flipped, where the archive's version keeps them (3 on); numbered past any
// channel so that an older version's statement simply lacks it.
inline constexpr int RepairedParameter = 200;
inline constexpr int RepairsVersion = 3;

struct TimeRange {
    std::int64_t count = 0;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;

    void add(std::optional<std::int64_t> ms) noexcept {
        ++count;
        if (!ms) return;
        if (!firstMs || *ms < *firstMs) firstMs = ms;
        if (!lastMs || *ms > *lastMs) lastMs = ms;
    }
};

struct TileKey {
    std::size_t kind;
    std::size_t level;
    std::int64_t startMs;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

struct Archive::State {
    explicit State(Connection opened, const ArchiveOptions& chosen)
        : connection(std::move(opened)), options(chosen) {}

    Connection connection;
    ArchiveOptions options;

    std::array<KindStatements, FrameKindTable.size()> kinds;
    Statement findLaterReception;
    Statement insertLaterReception;
    Statement findSource;
    Statement insertSource;
    Statement addToSource;
    Statement addToKind;
    Statement readTile;
    Statement writeTile;

    // The open write transaction: what it added, to be written out when it commits.
    bool isWriting = false;
    std::size_t framesInTransaction = 0;
    std::chrono::steady_clock::time_point transactionStart;
    std::array<TimeRange, FrameKindTable.size()> kindAdded;
    std::unordered_map<std::int64_t, TimeRange> sourceAdded;
    std::map<TileKey, TileSummary> tilesAdded;
    std::array<TileSummary*, FrameKindTable.size()> lastTile{}; // of the finest level
    std::array<std::int64_t, FrameKindTable.size()> lastTileStart{};

    // Source ids by road and name; forgotten when a transaction that may have made one fails.
    std::map<std::pair<decoding::Road, std::string>, std::int64_t> sourceIds;
    const std::pair<const std::pair<decoding::Road, std::string>, std::int64_t>* lastSource =
        nullptr; // most frames come from the source of the frame before
    // PRAGMA data_version when the last write transaction began: another connection's commit
    // changes it, and then the known digests may lack its frames.
    std::optional<std::int64_t> dataVersion;

    [[nodiscard]] Status prepareStatements();
    [[nodiscard]] Status beginWriting();
    [[nodiscard]] Status writeSums();
    [[nodiscard]] Status commit();
    void forgetTransaction() noexcept;
    // After a rollback: what the cancelled adds made known may not be in the file.
    void forgetWritten() noexcept;
    // False when no frame of the kind near the time has the digest, found without SQL.
    [[nodiscard]] Result<bool> mayBeArchived(std::size_t kind, std::int64_t utcMs,
                                             std::int64_t digest);
    [[nodiscard]] Result<std::int64_t> sourceId(decoding::Road road, std::string_view name);
    void addToTiles(std::size_t kind, std::int64_t utcMs, std::span<const std::int64_t> raw);
    void rollUpTiles();
};

} // namespace takahe::archive
