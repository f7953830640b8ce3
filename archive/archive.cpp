// Adding frames: one lookup by time slot and digest tells a new frame from another reception of
// an archived one, made only when the digests known for the slot hold the frame's.
#include "archive/archive.h"

#include "archive/archive_opening.h"
#include "archive/archive_state.h"
#include "archive/frame_fields.h"

#include <algorithm>
#include <cstdlib>

namespace takahe::archive {
namespace {

// The archived frame that a new one matches: its row id, its source's id and the timestamp text of
// that reception.
struct Candidate {
    std::int64_t id = 0;
    std::int64_t sourceId = 0;
    std::string rxText;
};

} // namespace

// Looks a source up in three steps: lastSource for a run of frames from one source, then the
// sourceIds map, then the database. A source missing from the database is inserted. Each path ends
// with the entry cached and lastSource pointing at it.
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
    // The reset happens before the failure check, so the statement is reusable after a row, done
    // or failure.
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

// For each slot near utcMs, loads that slot's digests from the database the first time it is seen,
// then asks whether the slot may hold the digest. False lets add skip the database lookups; true
// only means a lookup is needed.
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
            // Returning before load leaves the slot unloaded, so the next call reads it again.
            if (step == Statement::Step::Failed)
                return connection.failure("cannot read", list.lastResultCode());
            known.load(slot, digests);
        }
        mayBe = known.mayHold(slot, digest) || mayBe;
    }
    return mayBe;
}

// Statements are prepared only for read-write access.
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

// A moved-from Archive has no state and commits nothing; a commit failure here is dropped.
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
    // The transaction begins lazily on the first add. A failure here reports an ArchiveError whose
    // framesLost is 1, meaning this frame alone.
    if (!state.isWriting) {
        if (const Status begun = state.beginWriting(); !begun)
            return ArchiveError{begun.error().message, 1};
    }

    // Rolls back the whole open transaction and drops the state cached for it. With 3 frames
    // pending, the message names 3, and framesLost is 4, counting the frame being added.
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
    // Starting past the window means only rows closer than SameTransmissionWindowMs qualify. Each
    // closer row replaces the match, so the nearest wins, and on a tie the first found is kept.
    std::int64_t nearestMs = SameTransmissionWindowMs + 1;
    const auto findIn = [&](Statement& find) -> Status {
        Statement::Step step = Statement::Step::Done;
        while ((step = find.step()) == Statement::Step::Row) {
            // Rows are found by digest, but only identical bytes count as the same frame.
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
        // When no slot may hold the digest, an empty NearSlots skips every lookup and the frame is
        // added as new.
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
        // Same source and same timestamp text on the matched reception means this reception is
        // stored already.
        if (match->sourceId == sourceId.value() && match->rxText == frame.rxTimestamp)
            return AddOutcome::AlreadyKnown;
        // Checks whether this source and timestamp were already recorded as a later reception of
        // the matched frame.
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
            .bind(5, frame.utcMs)
            .bind(RepairedParameter, std::int64_t{frame.repairedBits});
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
            .bind(6, frame.ax25)
            .bind(RepairedParameter, std::int64_t{frame.repairedBits});
        // Zeroed so that untyped frames bind no values; typed frames fill the first fieldCount
        // entries.
        std::array<std::int64_t, MaxTypeFields> raw{};
        const std::size_t fieldCount = frame.type ? typeFields(*frame.type).size() : 0;
        if (frame.type) {
            readRawFields(*frame.type, frame.kissCommand, frame.ax25, raw);
            for (std::size_t i = 0; i < fieldCount; ++i)
                insert.bind(static_cast<int>(FirstValueParameter + i), raw[i]);
        }
        if (const Status inserted = insert.run("cannot add a frame"); !inserted)
            return fail(inserted.error());
        // Updated only after the insert succeeds, so that a later add in this transaction finds
        // the new digest without a database read.
        state.kindAdded[kind].add(frame.utcMs);
        if (frame.utcMs) state.kinds[kind].knownDigests.add(*frame.utcMs / SlotMs, digest);
        if (frame.type && frame.utcMs)
            state.addToTiles(kind, *frame.utcMs, std::span(raw).first(fieldCount));
    }
    // Counted for new frames and new receptions alike; AlreadyKnown returned earlier and is not
    // counted.
    state.sourceAdded[sourceId.value()].add(frame.utcMs);

    ++state.framesInTransaction;
    // Commits when either the frame count or the time since transactionStart reaches its limit. A
    // commit failure is returned as it is, without the rollback message.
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
