// The headless live road: a KISS server's stream, a sound card's demodulated frames or both
// through one Context, each frame's row and log line out as soon as it is decoded. An unattended
// station (app/decode_station.h) is the same road with hooks of its own.
#pragma once

#include "app/decode_options.h"
#include "app/loop_ticker.h"
#include "station/archive_tap.h"
#include "station/reception_tap.h"
#include "station/recording_tap.h"
#include "system/backoff.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace takahe::app {

class HeadlessArchive;
class HeadlessSoundCard;
class HeadlessSubmission;
class HeadlessTeamPush;

using system::reconnectBackoff;

// The recording's troubles on standard error; decoding goes on without it.
void reportRecordingTrouble(const station::RecordingTrouble& trouble, std::ostream& errors);

// What a live run is made of, for whoever reports on it while it runs.
struct LiveParts {
    const station::RecordingTap* recording; // null without a recording
    const HeadlessArchive* archive;         // null without the archive
    const HeadlessSubmission* submission;   // null without submission
    HeadlessSoundCard* soundCard;           // null without a sound card; its level is restarted
    const HeadlessTeamPush* teamPush;       // null without TEAM_ARCHIVE
};

enum class LiveConnection : std::uint8_t { Connecting, Connected, Lost };

// A station's additions to the live road, told of the run's moments; its ticks are kept by
// every wait of the run, and it sees every frame as a tap of the pipeline.
class LiveHooks : public LoopTicker, public station::ReceptionTap {
public:
    // Everything is ready, and the first connection is about to be tried.
    virtual void started(const LiveParts& parts) = 0;
    // reason says why a connection was lost or could not be made; empty otherwise.
    virtual void connectionChanged(LiveConnection state, std::string_view reason) = 0;
    // The sound card opened or was lost; standard error hears of it from the card.
    virtual void soundCardChanged() = 0;
    // The run ends (why: "SIGTERM", or a failure); the SiDS queue is drained after this.
    virtual void stopping(std::string_view why) = 0;
    // After the summary.
    virtual void ended() = 0;
};

// Needs options.connect, options.soundCard or both. Runs until the server closes or resets the
// connection or SIGINT or SIGTERM arrives, then returns 0; with options.isReconnecting, or with
// only a sound card, only a signal ends it: a card that is missing or lost is opened again. Returns
// 1 when the connection cannot be made (without reconnecting), fails on the way or an output cannot
// be written, or frames could not be recorded, archived or submitted. Failures, the attempts to
// reconnect and the summary go to errors.
[[nodiscard]] int runLiveDecode(const DecodeOptions& options, std::ostream& log,
                                std::ostream& errors, LiveHooks* hooks = nullptr);

} // namespace takahe::app
