// Adding frames: one lookup by time slot and digest tells a new frame from another reception of
// an archived one, made only when the digests known for the slot hold the frame's. The summaries
// of the open transaction wait in memory and are written out as it commits, so a tile row is
// written once per commit rather than once per frame.
#include "archive/archive.h"

#include "archive/archive_opening.h"
#include "archive/archive_state.h"
#include "archive/frame_fields.h"

#include <algorithm>
#include <cstdlib>
#include <sqlite3.h>

namespace takahe::archive {
namespace {

std::string frameColumns(std::size_t kind) {
    std::string columns = "utc_ms, rx_text, source_id, command, digest, bytes";
    if (const auto type = FrameKindTable[kind].type)
        for (const ChannelField& field : typeFields(*type))
            columns += ", " + channelColumn(field.channel);
    return columns;
}

std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) text += (i == 1 ? "?" : ", ?") + std::to_string(i);
    return text;
}

constexpr std::size_t FirstValueParameter = 7;

struct Candidate {
    std::int64_t id = 0;
    std::int64_t sourceId = 0;
    std::string rxText;
};

} // namespace

Status Archive::State::prepareStatements() {
    const auto prepareInto = [this](Statement& into, const std::string& sql) -> Status {
        auto prepared = connection.prepare(sql);
        if (!prepared) return prepared.error();
        into = std::move(prepared).value();
        return Done{};
    };
    for (std::size_t kind = 0; kind < FrameKindTable.size(); ++kind) {
        const std::string table(FrameKindTable[kind].table);
        const std::string select = "SELECT id, utc_ms, bytes, source_id, rx_text FROM " + table;
        const std::string slot = "utc_ms / " + std::to_string(SlotMs);
        const std::size_t fieldCount =
            FrameKindTable[kind].type ? typeFields(*FrameKindTable[kind].type).size() : 0;
        for (const Status& prepared :
             {prepareInto(kinds[kind].findTimed,
                          select + " WHERE " + slot + " = ?1 AND digest = ?2"),
              prepareInto(kinds[kind].findUntimed,
                          select + " WHERE " + slot + " IS NULL AND digest = ?1"),
              prepareInto(kinds[kind].listDigests,
                          "SELECT digest FROM " + table + " WHERE " + slot + " = ?1"),
              prepareInto(kinds[kind].insertFrame,
                          "INSERT INTO " + table + " (" + frameColumns(kind) + ") VALUES (" +
                              placeholders(FirstValueParameter - 1 + fieldCount) + ")")})
            if (!prepared) return prepared;
    }
    const std::pair<Statement*, std::string> shared[] = {
        {&findLaterReception, "SELECT 1 FROM later_receptions WHERE kind = ?1 AND frame_id = ?2 "
                              "AND source_id = ?3 AND rx_text = ?4"},
        {&insertLaterReception, "INSERT INTO later_receptions (kind, frame_id, source_id, "
                                "rx_text, utc_ms) VALUES (?1, ?2, ?3, ?4, ?5)"},
        {&findSource, "SELECT id FROM sources WHERE road = ?1 AND name = ?2"},
        {&insertSource, "INSERT INTO sources (road, name) VALUES (?1, ?2)"},
        {&addToSource, "UPDATE sources SET receptions = receptions + ?2, "
                       "first_ms = min(coalesce(first_ms, ?3), coalesce(?3, first_ms)), "
                       "last_ms = max(coalesce(last_ms, ?4), coalesce(?4, last_ms)) WHERE id = ?1"},
        {&addToKind, "UPDATE kinds SET frames = frames + ?2, "
                     "first_ms = min(coalesce(first_ms, ?3), coalesce(?3, first_ms)), "
                     "last_ms = max(coalesce(last_ms, ?4), coalesce(?4, last_ms)) WHERE kind = ?1"},
        {&readTile, "SELECT count, stats FROM tiles WHERE kind = ?1 AND level = ?2 "
                    "AND start_ms = ?3"},
        {&writeTile, "INSERT INTO tiles (kind, level, start_ms, count, stats) "
                     "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (level, start_ms, kind) "
                     "DO UPDATE SET count = excluded.count, stats = excluded.stats"},
    };
    for (const auto& [statement, sql] : shared)
        if (const Status prepared = prepareInto(*statement, sql); !prepared) return prepared;
    return Done{};
}

// Another writer holds the file for a short transaction at most; the wait is SQLite's busy
// timeout, tried again a number of times before the caller hears of it.
Status Archive::State::beginWriting() {
    for (int attempt = 0;; ++attempt) {
        const Status begun = connection.execute("BEGIN IMMEDIATE");
        if (begun) break;
        const int code = connection.lastResultCode() & 0xFF;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt >= options.busyRetries)
            return begun;
    }
    const auto version = connection.queryInteger("PRAGMA data_version");
    if (!version) {
        (void)connection.execute("ROLLBACK");
        return version.error();
    }
    if (version.value() != dataVersion)
        for (KindStatements& kind : kinds) kind.knownDigests.clear();
    dataVersion = version.value();
    isWriting = true;
    framesInTransaction = 0;
    transactionStart = std::chrono::steady_clock::now();
    return Done{};
}

Result<std::int64_t> Archive::State::sourceId(decoding::Road road, std::string_view name) {
    if (lastSource != nullptr && lastSource->first.first == road &&
        lastSource->first.second == name)
        return lastSource->second;
    auto key = std::make_pair(road, std::string(name));
    if (const auto known = sourceIds.find(key); known != sourceIds.end()) {
        lastSource = &*known;
        return known->second;
    }
    findSource.bind(1, decoding::roadName(road)).bind(2, name);
    const Statement::Step found = findSource.step();
    std::optional<std::int64_t> id;
    if (found == Statement::Step::Row) id = findSource.integer(0);
    findSource.reset();
    if (found == Statement::Step::Failed)
        return connection.failure("cannot read", findSource.lastResultCode());
    if (!id) {
        insertSource.bind(1, decoding::roadName(road)).bind(2, name);
        if (const Status inserted = insertSource.run("cannot add a source"); !inserted)
            return inserted.error();
        id = connection.lastInsertId();
    }
    lastSource = &*sourceIds.emplace(std::move(key), *id).first;
    return *id;
}

Result<bool> Archive::State::mayBeArchived(std::size_t kind, std::int64_t utcMs,
                                           std::int64_t digest) {
    KnownDigests& known = kinds[kind].knownDigests;
    const NearSlots near = nearSlots(utcMs);
    bool mayBe = false;
    for (std::size_t i = 0; i < near.count; ++i) {
        const std::int64_t slot = near.slotNumbers[i];
        if (!known.isLoaded(slot)) {
            Statement& list = kinds[kind].listDigests;
            list.bind(1, slot);
            std::vector<std::int64_t> digests;
            Statement::Step step = Statement::Step::Done;
            while ((step = list.step()) == Statement::Step::Row) digests.push_back(list.integer(0));
            list.reset();
            if (step == Statement::Step::Failed)
                return connection.failure("cannot read", list.lastResultCode());
            known.load(slot, digests);
        }
        mayBe = known.mayHold(slot, digest) || mayBe;
    }
    return mayBe;
}

// Only the finest tiles are summed frame by frame; the coarser ones follow at the commit.
void Archive::State::addToTiles(std::size_t kind, std::int64_t utcMs,
                                std::span<const std::int64_t> raw) {
    const std::int64_t start = floorToMultiple(utcMs, TileWidthsMs[0]);
    TileSummary*& tile = lastTile[kind];
    if (tile == nullptr || lastTileStart[kind] != start) {
        tile = &tilesAdded.try_emplace(TileKey{kind, 0, start}, raw.size()).first->second;
        lastTileStart[kind] = start;
    }
    tile->addRecord(raw);
}

// Each width divides the next, so a finest tile lies within one tile of every coarser level.
void Archive::State::rollUpTiles() {
    std::vector<std::pair<TileKey, const TileSummary*>> finest;
    for (const auto& [key, tile] : tilesAdded)
        if (key.level == 0) finest.emplace_back(key, &tile);
    for (const auto& [key, tile] : finest)
        for (std::size_t level = 1; level < TileWidthsMs.size(); ++level)
            tilesAdded
                .try_emplace(
                    TileKey{key.kind, level, floorToMultiple(key.startMs, TileWidthsMs[level])},
                    tile->fieldCount())
                .first->second.merge(*tile);
}

Status Archive::State::writeSums() {
    rollUpTiles();
    for (const auto& [key, added] : tilesAdded) {
        TileSummary tile = added;
        readTile.bind(1, static_cast<std::int64_t>(key.kind))
            .bind(2, static_cast<std::int64_t>(key.level))
            .bind(3, key.startMs);
        const Statement::Step found = readTile.step();
        if (found == Statement::Step::Row) {
            TileSummary stored(added.fieldCount());
            if (stored.decodeFields(readTile.integer(0), readTile.blob(1))) tile.merge(stored);
        }
        readTile.reset();
        if (found == Statement::Step::Failed)
            return connection.failure("cannot read", readTile.lastResultCode());
        const std::vector<std::uint8_t> encoded = tile.encodedFields();
        writeTile.bind(1, static_cast<std::int64_t>(key.kind))
            .bind(2, static_cast<std::int64_t>(key.level))
            .bind(3, key.startMs)
            .bind(4, tile.count())
            .bind(5, std::span<const std::uint8_t>(encoded));
        if (const Status written = writeTile.run("cannot write"); !written) return written;
    }
    for (std::size_t kind = 0; kind < kindAdded.size(); ++kind) {
        const TimeRange& added = kindAdded[kind];
        if (added.count == 0) continue;
        addToKind.bind(1, static_cast<std::int64_t>(kind))
            .bind(2, added.count)
            .bind(3, added.firstMs)
            .bind(4, added.lastMs);
        if (const Status written = addToKind.run("cannot write"); !written) return written;
    }
    for (const auto& [id, added] : sourceAdded) {
        addToSource.bind(1, id).bind(2, added.count).bind(3, added.firstMs).bind(4, added.lastMs);
        if (const Status written = addToSource.run("cannot write"); !written) return written;
    }
    return Done{};
}

void Archive::State::forgetTransaction() noexcept {
    isWriting = false;
    framesInTransaction = 0;
    kindAdded = {};
    sourceAdded.clear();
    tilesAdded.clear();
    lastTile = {};
}

void Archive::State::forgetWritten() noexcept {
    sourceIds.clear();
    lastSource = nullptr;
    for (KindStatements& kind : kinds) kind.knownDigests.clear();
}

Status Archive::State::commit() {
    if (!isWriting) return Done{};
    const std::size_t pending = framesInTransaction;
    Status outcome = writeSums();
    if (outcome) outcome = connection.execute("COMMIT");
    if (outcome) {
        forgetTransaction();
        return outcome;
    }
    if (connection.isInTransaction()) (void)connection.execute("ROLLBACK");
    forgetTransaction();
    forgetWritten();
    return ArchiveError{outcome.error().message + "; the " + std::to_string(pending) +
                            " frame(s) added since the last commit were rolled back",
                        pending};
}

Result<Archive> Archive::open(const std::filesystem::path& path, const ArchiveOptions& options) {
    auto connection = openArchiveConnection(path, options);
    if (!connection) return connection.error();
    auto state = std::make_unique<State>(std::move(connection).value(), options);
    if (options.access == Access::ReadWrite)
        if (const Status prepared = state->prepareStatements(); !prepared) return prepared.error();
    return Archive(std::move(state));
}

Archive::Archive(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;

Archive::~Archive() {
    if (m_state) (void)m_state->commit();
}

const std::filesystem::path& Archive::path() const noexcept {
    return m_state->connection.path();
}

Result<AddOutcome> Archive::add(const ArchivedFrame& frame) {
    State& state = *m_state;
    if (state.options.access == Access::ReadOnly)
        return ArchiveError{path().string() + ": cannot add a frame: opened for reading only", 1};
    if (!state.isWriting) {
        if (const Status begun = state.beginWriting(); !begun)
            return ArchiveError{begun.error().message, 1};
    }

    const auto fail = [&state](ArchiveError error) -> Result<AddOutcome> {
        const std::size_t pending = state.framesInTransaction;
        if (state.connection.isInTransaction()) (void)state.connection.execute("ROLLBACK");
        state.forgetTransaction();
        state.forgetWritten();
        error.message += "; the " + std::to_string(pending) +
                         " frame(s) added since the last commit were rolled back";
        error.framesLost = pending + 1; // and the frame being added
        return error;
    };

    const std::size_t kind = kindOf(frame.type);
    const auto sourceId = state.sourceId(frame.road, frame.source);
    if (!sourceId) return fail(sourceId.error());
    const std::int64_t digest = frameDigest(frame.ax25);

    std::optional<Candidate> match;
    std::int64_t nearestMs = SameTransmissionWindowMs + 1;
    const auto findIn = [&](Statement& find) -> Status {
        Statement::Step step = Statement::Step::Done;
        while ((step = find.step()) == Statement::Step::Row) {
            if (!std::ranges::equal(find.blob(2), frame.ax25)) continue;
            if (frame.utcMs) {
                const std::int64_t distance = std::abs(find.integer(1) - *frame.utcMs);
                if (distance >= nearestMs) continue;
                nearestMs = distance;
            } else if (find.text(4) != frame.rxTimestamp) {
                continue;
            }
            match = Candidate{find.integer(0), find.integer(3), std::string(find.text(4))};
        }
        find.reset();
        if (step == Statement::Step::Failed)
            return state.connection.failure("cannot read", find.lastResultCode());
        return Done{};
    };
    if (frame.utcMs) {
        const auto mayBeArchived = state.mayBeArchived(kind, *frame.utcMs, digest);
        if (!mayBeArchived) return fail(mayBeArchived.error());
        const NearSlots near = mayBeArchived.value() ? nearSlots(*frame.utcMs) : NearSlots{};
        for (std::size_t i = 0; i < near.count; ++i) {
            Statement& find = state.kinds[kind].findTimed;
            find.bind(1, near.slotNumbers[i]).bind(2, digest);
            if (const Status found = findIn(find); !found) return fail(found.error());
        }
    } else {
        Statement& find = state.kinds[kind].findUntimed;
        find.bind(1, digest);
        if (const Status found = findIn(find); !found) return fail(found.error());
    }

    AddOutcome outcome = AddOutcome::FrameAdded;
    if (match) {
        if (match->sourceId == sourceId.value() && match->rxText == frame.rxTimestamp)
            return AddOutcome::AlreadyKnown;
        Statement& known = state.findLaterReception;
        known.bind(1, static_cast<std::int64_t>(kind))
            .bind(2, match->id)
            .bind(3, sourceId.value())
            .bind(4, frame.rxTimestamp);
        const Statement::Step found = known.step();
        known.reset();
        if (found == Statement::Step::Row) return AddOutcome::AlreadyKnown;
        if (found == Statement::Step::Failed)
            return fail(state.connection.failure("cannot read", known.lastResultCode()));
        Statement& insert = state.insertLaterReception;
        insert.bind(1, static_cast<std::int64_t>(kind))
            .bind(2, match->id)
            .bind(3, sourceId.value())
            .bind(4, frame.rxTimestamp)
            .bind(5, frame.utcMs);
        if (const Status inserted = insert.run("cannot add a reception"); !inserted)
            return fail(inserted.error());
        outcome = AddOutcome::ReceptionAdded;
    } else {
        Statement& insert = state.kinds[kind].insertFrame;
        insert.bind(1, frame.utcMs)
            .bind(2, frame.rxTimestamp)
            .bind(3, sourceId.value())
            .bind(4, std::int64_t{frame.kissCommand})
            .bind(5, digest)
            .bind(6, frame.ax25);
        std::array<std::int64_t, MaxTypeFields> raw{};
        const std::size_t fieldCount = frame.type ? typeFields(*frame.type).size() : 0;
        if (frame.type) {
            readRawFields(*frame.type, frame.kissCommand, frame.ax25, raw);
            for (std::size_t i = 0; i < fieldCount; ++i)
                insert.bind(static_cast<int>(FirstValueParameter + i), raw[i]);
        }
        if (const Status inserted = insert.run("cannot add a frame"); !inserted)
            return fail(inserted.error());
        state.kindAdded[kind].add(frame.utcMs);
        if (frame.utcMs) state.kinds[kind].knownDigests.add(*frame.utcMs / SlotMs, digest);
        if (frame.type && frame.utcMs)
            state.addToTiles(kind, *frame.utcMs, std::span(raw).first(fieldCount));
    }
    state.sourceAdded[sourceId.value()].add(frame.utcMs);

    ++state.framesInTransaction;
    if (state.framesInTransaction >= state.options.commitEveryFrames ||
        std::chrono::steady_clock::now() - state.transactionStart >= state.options.commitEvery)
        if (const Status committed = state.commit(); !committed) return committed.error();
    return outcome;
}

std::size_t Archive::uncommittedFrames() const noexcept {
    return m_state->framesInTransaction;
}

Status Archive::commit() {
    return m_state->commit();
}

} // namespace takahe::archive
