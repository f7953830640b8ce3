// What the window makes of the core's decoding reports: log lines into the debug log, the
// address line, the browser's range, and a full history told once per type.
#pragma once

#include "decoding/telemetry_sink.h"

#include <array>

class QLabel;
class QLineEdit;

namespace takahe::station {
class RecordingTap;
}

namespace takahe::view {

class DebugLog;
class RecordBrowser;

struct SinkControls {
    DebugLog& debugLog;     // Text5
    QLabel& addressLabel;   // Label5
    RecordBrowser& browser; // HScroll1 and Text2
    QLineEdit& statusLine;  // Text4
};

class WindowSink final : public decoding::TelemetrySink {
public:
    // recording says whether frames refused by a full history are still kept somewhere.
    WindowSink(const SinkControls& controls, const station::RecordingTap& recording);

    void debugLine(std::string_view line) override;
    void addressDecoded(std::string_view addressLine) override;
    void recordAppended(decoding::FrameType type, std::size_t recordNumber,
                        const decoding::TelemetryRecord& record) override;
    void frameNotDecoded(std::uint8_t frameTypeByte) override;
    void historyFull(decoding::FrameType type) override;

private:
    SinkControls m_controls;
    const station::RecordingTap& m_recording;
    // Per type slot: the full history has been told, until the history starts again at 1.
    std::array<bool, 4> m_isFullHistoryTold{};
};

} // namespace takahe::view
