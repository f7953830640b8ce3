// The live run's one poll loop: the stop signals, the connection's socket, the submitter's news,
// the sound card and the run's tickers watched together, so that no wait of the run leaves a
// card to overrun or a keep-alive unsent; and the words for how a connection ended.
#pragma once

#include "app/decode_sink.h"
#include "app/decode_sound_card.h"
#include "app/decode_submission.h"
#include "app/loop_ticker.h"
#include "station/reception_pipeline.h"
#include "system/stop_signals.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace takahe::app {

enum class StreamEnd : std::uint8_t { PeerClosed, PeerReset, Signal, ReadFailed, OutputFailed };

struct StreamOutcome {
    StreamEnd end = StreamEnd::PeerClosed;
    std::string detail; // the signal's name or the OS reason
};

// What one connection's loop works with.
struct LiveLoop {
    system::StopSignals& stopSignals;
    station::ReceptionPipeline& pipeline;
    DecodeSink& sink;
    HeadlessSubmission* submission;
    HeadlessSoundCard* soundCard;
    LoopTicker* ticker;
};

// Reads the socket in fixed blocks into the pipeline until the connection or the run ends.
[[nodiscard]] StreamOutcome receiveUntilEnd(int socketFd, const LiveLoop& loop,
                                            std::uint64_t& bytesReceived);

// Waits until deadline (none: until the run ends), its ticks kept and the card read; what cut
// the wait short, if anything did: a signal, or an output that could not be written.
[[nodiscard]] std::optional<StreamOutcome>
listenUntil(const LiveLoop& loop, std::optional<std::chrono::steady_clock::time_point> deadline);

// How a connection ended, as the start of a line of standard error.
[[nodiscard]] std::string endText(const StreamOutcome& outcome, const std::string& endpoint);
[[nodiscard]] bool isConnectionLost(StreamEnd end);
// Why the connection is gone, for a station's status line.
[[nodiscard]] std::string lostText(const StreamOutcome& outcome);

} // namespace takahe::app
