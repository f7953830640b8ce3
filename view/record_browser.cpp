/*
 * Shows one record number across every history: showRecord checks the number and either fills the
 * value boxes at once or, while a ShowOnce guard lives, only notes it for the outermost guard's
 * end. The scroll bar holds the position, and the logical maximum is kept in m_maximum.
 */
#include "view/record_browser.h"

#include "decoding/frame_type_table.h"
#include "decoding/value_text.h"
#include "view/channel_grid.h"
#include "view/qt_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <utility>

namespace takahe::view {

RecordBrowser::ShowOnce::ShowOnce(RecordBrowser& browser) : m_browser(browser) {
    ++m_browser.m_showOnceDepth;
}

RecordBrowser::ShowOnce::~ShowOnce() {
    // Only the outermost guard shows anything: with nested guards, showRecord(5) then
    // showRecord(3) leaves 3 noted, and it is filled once, when the depth returns to 0.
    if (--m_browser.m_showOnceDepth > 0) return;
    // The note is cleared before filling, so a later guard starts with nothing noted.
    const long long pending = std::exchange(m_browser.m_pendingRecord, 0);
    if (pending != 0) m_browser.fillRecord(pending);
}

RecordBrowser::RecordBrowser(QScrollBar& scroll, QLineEdit& counter, ChannelGrid& grid,
                             QLabel& timestampLabel, const decoding::TelemetryHistory& history)
    : m_scroll(scroll), m_counter(counter), m_grid(grid), m_timestampLabel(timestampLabel),
      m_history(history) {}

int RecordBrowser::position() const {
    return m_scroll.value();
}

void RecordBrowser::setMaximum(int maximum) {
    m_maximum = maximum;
    // With maximum 0 and a minimum of 1, the widget's maximum stays 1 while m_maximum reads 0.
    m_scroll.setMaximum(std::max(maximum, m_scroll.minimum()));
}

void RecordBrowser::moveTo(int position) {
    m_scroll.setValue(position);
}

QString RecordBrowser::counterText() const {
    return QStringLiteral("#%1 / %2").arg(position()).arg(m_maximum);
}

void RecordBrowser::showCounter() {
    m_counter.setText(counterText());
}

void RecordBrowser::showPositionRecord() {
    showCounter();
    // An empty history is never read, but the counter still updates.
    if (m_maximum > 0) showRecord(position());
}

void RecordBrowser::showRecord(long long recordNumber) {
    // A number outside the history shows nothing, so it never replaces one noted before it.
    if (recordNumber < 1 || recordNumber > static_cast<long long>(decoding::HistoryCapacity))
        return;
    if (m_showOnceDepth > 0) {
        m_pendingRecord = recordNumber;
        return;
    }
    fillRecord(recordNumber);
}

void RecordBrowser::fillRecord(long long recordNumber) {
    // One record pointer per frame type, indexed by its slot, and null where that history has no
    // record with this number.
    std::array<const decoding::TelemetryRecord*, decoding::FrameTypesInChannelOrder.size()>
        records{};
    for (const decoding::FrameType type : decoding::FrameTypesInChannelOrder)
        records[decoding::frameTypeSlot(type)] = m_history.find(type, recordNumber);

    const std::string separator = QLocale::system().decimalPoint().toStdString();
    for (int channel = 0; channel < decoding::ChannelCount; ++channel) {
        const decoding::TelemetryRecord* record =
            records[decoding::frameTypeSlot(decoding::owningFrameType(channel))];
        // Channels whose record is missing keep the text they had.
        if (!record) continue;
        m_grid.setValueText(
            channel, utf8Text(decoding::valueText(record->values[static_cast<std::size_t>(channel)],
                                                  separator)));
    }
    // Channel 93 is written last, so the line always belongs to the EPS record.
    if (const decoding::TelemetryRecord* eps =
            records[decoding::frameTypeSlot(decoding::FrameType::Eps)])
        m_timestampLabel.setText(QStringLiteral("RX Timestamp: ") + latin1Text(eps->rxTimestamp));
}

} // namespace takahe::view
