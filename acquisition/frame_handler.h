// The frame layer both roads share: un-escape, date, log, store into the FrameBuffer, dispatch,
// and hand every data frame to the frame tap.
#pragma once

#include "acquisition/frame_tap.h"
#include "context/context.h"
#include "decoding/road.h"
#include "decoding/telemetry_sink.h"
#include "system/utc_time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::acquisition {

// The shortest data frame that is decoded, in AX.25 bytes (the FrameType byte lies inside it).
inline constexpr std::size_t MinimumAx25Bytes = 45;

class FrameHandler {
public:
    FrameHandler(context::Context& context, decoding::TelemetrySink& sink);

    // Where the file and dated frames that follow come from: the road and the file or the
    // SatNOGS observer.
    void setSource(decoding::Road road, std::string_view source);
    // The server the stream's frames come from ("HOST:PORT"). Kept apart from the files' source:
    // an import may run while frames arrive.
    void setLiveSource(std::string_view source);
    // The one tap every data frame is handed to after its decoding; null: none.
    void setTap(FrameTap* tap) noexcept { m_tap = tap; }

    // One non-empty part that stood between two FENDs of a KISS file.
    void handleFileFrame(std::span<const std::uint8_t> part);

    // An AX.25 frame that comes with its own time of reception and without KISS framing (a
    // line of a SatNOGS export, a frame from SatNOGS DB): dated, then logged, stored and
    // decoded exactly as a file's data frame with command byte 0 after a timestamp frame of
    // that time.
    void handleDatedFrame(const system::UtcTime& time, std::span<const std::uint8_t> ax25);

    // A frame the demodulator found in audio, dated by its position in the audio; repairedBits
    // says how many bits its repair flipped (0: received whole). Logged, stored and decoded as
    // a dated frame; a repair is told in the debug log and to the tap.
    // Its source (the file, the sound card) is its own: a sound card's frames may arrive
    // while a file is imported.
    void handleDemodulatedFrame(std::string_view source, std::int64_t utcMs,
                                std::span<const std::uint8_t> ax25, int repairedBits);

    // One KISS frame from the TCP stream, FENDs already removed, received at receivedAt.
    // Returns true when it was accepted (at least MinimumAx25Bytes after the command byte):
    // stamped, logged, dispatched. Either way the tap has it.
    bool handleStreamFrame(std::span<const std::uint8_t> frame,
                           std::chrono::system_clock::time_point receivedAt);

private:
    // Every data frame of every road: a frame of the stream comes with its arrival, one of a
    // file or an export is dated already. False for a stream's frame too short to decode.
    bool handleDataFrame(std::uint8_t commandByte, std::span<const std::uint8_t> ax25,
                         std::optional<std::int64_t> arrivalMs, int repairedBits = 0,
                         std::optional<std::string_view> ownSource = std::nullopt);
    void storeFrame(std::span<const std::uint8_t> bytes, std::size_t firstIndex);
    // Runs the decoder that FrameBuffer[24] names, if any, and says which it was.
    [[nodiscard]] std::optional<decoding::FrameType> dispatchFrame();

    context::Context& m_context;
    decoding::TelemetrySink& m_sink;
    FrameTap* m_tap = nullptr;
    decoding::Road m_road = decoding::Road::KissFile;
    std::string m_source;
    std::string m_liveSource;
    std::vector<std::uint8_t> m_frame; // scratch, reused so the hot path does not allocate
    std::string m_line;
    std::string m_liveStamp; // a rejected live frame's stamp, for the tap
};

} // namespace takahe::acquisition
