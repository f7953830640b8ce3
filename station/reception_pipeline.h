// The one reception pipeline below both programs: it owns the frame handler and the stream
// receiver, takes frames by every road (a KISS server's stream, KISS files, SatNOGS exports,
// dated frames from elsewhere) and hands each to its taps: recording, submission, the archive.
// The front-ends keep only their I/O, their texts and their display.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "context/context.h"
#include "decoding/road.h"
#include "decoding/telemetry_sink.h"
#include "station/file_import.h"
#include "station/reception_tap.h"
#include "system/utc_time.h"
#include "uplink/satnogs_db_page.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace takahe::station {

class ReceptionPipeline final : private acquisition::FrameTap {
public:
    // The clock dates live frames and connections.
    ReceptionPipeline(context::Context& context, decoding::TelemetrySink& sink,
                      system::UtcClock clock = system::systemUtcClock());
    ReceptionPipeline(const ReceptionPipeline&) = delete;
    ReceptionPipeline& operator=(const ReceptionPipeline&) = delete;

    // Taps are called in the order added; each must outlive its use here.
    void addTap(ReceptionTap& tap);
    void clearTaps() noexcept { m_taps.clear(); }

    // A connection to source ("HOST:PORT") was made: a partial frame of the last one is
    // dropped, and the taps learn of it at the clock's time.
    void connectionOpened(std::string_view source);
    // One read of the socket; returns how many frames were accepted (decoded or at least
    // stamped and logged), so the caller refreshes its view once per read.
    std::size_t receiveChunk(std::span<const std::uint8_t> chunk);
    void connectionEnded();

    // How audio files are demodulated: the mode, the channel, a start time for all of them.
    void setAudioSettings(const AudioSettings& settings) { m_audioSettings = settings; }

    // The files one after the other as given (importOrder sorts them), each by its kind:
    // InputPath set, frames decoded and handed on, the taps told at each file's end.
    ImportSummary importFiles(std::vector<ImportFile> files, ImportObserver& observer);

    // The bytes of a KISS recording, cut at FENDs, from source; the taps are told at the end.
    void receiveKissBytes(std::string_view source, std::span<const std::uint8_t> bytes);

    // A frame the program's own demodulator heard from source (a sound card), dated utcMs by
    // the sample clock; after a read's frames, endHeardRead tells the taps the read ended.
    void receiveHeardFrame(std::string_view source, std::int64_t utcMs,
                           std::span<const std::uint8_t> ax25, int repairedBits);
    void endHeardRead() { tellReadEnded(); }

    // The frames of a page fetched from SatNOGS DB, each from its observer and decoded as a
    // SatNOGS export's line; the taps are told at the page's end.
    void receiveSatnogsDbPage(const uplink::SatnogsDbPage& page);

    [[nodiscard]] const acquisition::KissDeframer& deframer() const noexcept {
        return m_receiver.deframer();
    }

private:
    void frameReceived(const acquisition::ReceivedFrame& frame) override;
    void tellReadEnded();
    [[nodiscard]] std::error_code importFile(const ImportFile& file, ImportObserver& observer,
                                             ImportSummary& summary);
    [[nodiscard]] std::error_code importAudio(const ImportFile& file, ImportObserver& observer,
                                              ImportSummary& summary);

    context::Context& m_context;
    system::UtcClock m_clock;
    acquisition::FrameHandler m_handler;
    acquisition::StreamReceiver m_receiver;
    std::vector<ReceptionTap*> m_taps;
    AudioSettings m_audioSettings;
};

} // namespace takahe::station
