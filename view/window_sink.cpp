/*
 * Implements the decoding core's TelemetrySink for the window, passing most reports straight to
 * one control each. historyFull keeps a flag per type slot, so the status line tells a full
 * history once until recordAppended sees that type's record 1 again.
 */
#include "view/window_sink.h"

#include "decoding/frame_type_table.h"
#include "station/recording_tap.h"
#include "view/debug_log.h"
#include "view/qt_text.h"
#include "view/record_browser.h"

#include <QLabel>
#include <QLineEdit>

namespace takahe::view {

WindowSink::WindowSink(const SinkControls& controls, const station::RecordingTap& recording)
    : m_controls(controls), m_recording(recording) {}

void WindowSink::debugLine(std::string_view line) {
    m_controls.debugLog.appendLine(line);
}

void WindowSink::addressDecoded(std::string_view addressLine) {
    m_controls.addressLabel.setText(latin1Text(addressLine));
}

void WindowSink::recordAppended(decoding::FrameType type, std::size_t recordNumber,
                                const decoding::TelemetryRecord& /*record*/) {
    // The browser's range ends at the newest record number; for example, record 37 makes 37 the
    // last reachable record.
    m_controls.browser.setMaximum(static_cast<int>(recordNumber));
    // Record 1 again: the history was cleared, and may fill and be told once more.
    if (recordNumber == 1) m_isFullHistoryTold[decoding::frameTypeSlot(type)] = false;
}

// A frame of no known type is only logged.
void WindowSink::frameNotDecoded(std::uint8_t /*frameTypeByte*/) {}

void WindowSink::historyFull(decoding::FrameType type) {
    // A reference into the array, so setting it marks this type's slot as told.
    bool& isTold = m_isFullHistoryTold[decoding::frameTypeSlot(type)];
    if (isTold) return;
    isTold = true;
    const QString name = utf8Text(decoding::frameTypeName(type));
    // The ending depends on whether the recording tap is recording when the history fills.
    m_controls.statusLine.setText(
        QStringLiteral("%1 history full (%2 records): further %1 frames are %3")
            .arg(name)
            .arg(decoding::HistoryCapacity)
            .arg(m_recording.isRecording() ? QStringLiteral("kept in the recording but not shown")
                                           : QStringLiteral("not shown")));
}

} // namespace takahe::view
