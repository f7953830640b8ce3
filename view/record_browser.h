// The record browser: HScroll1's position is the record number on show, Text2 counts
// "#position / maximum", and the value boxes and Label4 show that record of every history.
#pragma once

#include "decoding/telemetry_history.h"

#include <QString>

class QLabel;
class QLineEdit;
class QScrollBar;

namespace takahe::view {

class ChannelGrid;

class RecordBrowser {
public:
    // While one is alive, showRecord only notes the record; the last one noted is shown when
    // the outermost ends. A channel selection asks for up to three records (the position
    // pulled down by a new maximum, the position, record 1 after the chart), and the user
    // should see one of them, once.
    class ShowOnce {
    public:
        explicit ShowOnce(RecordBrowser& browser);
        ~ShowOnce();
        ShowOnce(const ShowOnce&) = delete;
        ShowOnce& operator=(const ShowOnce&) = delete;

    private:
        RecordBrowser& m_browser;
    };

    RecordBrowser(QScrollBar& scroll, QLineEdit& counter, ChannelGrid& grid, QLabel& timestampLabel,
                  const decoding::TelemetryHistory& history);

    [[nodiscard]] int position() const;
    // The record count of the history on show; 0 while it is empty.
    [[nodiscard]] int maximum() const noexcept { return m_maximum; }
    // Whether the position stands on the newest record of the history on show (or there is
    // none yet).
    [[nodiscard]] bool isOnNewest() const { return position() >= m_maximum; }

    // Moves the scroll bar, within its range; a change of position is reported as any other.
    void moveTo(int position);

    // A QScrollBar cannot go below its minimum 1, so the logical maximum is kept here and the
    // widget follows it. A maximum below the position pulls the position down (never below 1),
    // and the scroll bar reports that as a change of position.
    void setMaximum(int maximum);

    [[nodiscard]] QString counterText() const;
    void showCounter();

    // The counter, then the record at the position unless the maximum is 0.
    void showPositionRecord();

    // Record n of each history into the value boxes, and EPS record n's timestamp into Label4;
    // a number outside 1..HistoryCapacity shows nothing.
    void showRecord(long long recordNumber);

private:
    void fillRecord(long long recordNumber);

    QScrollBar& m_scroll;
    QLineEdit& m_counter;
    ChannelGrid& m_grid;
    QLabel& m_timestampLabel;
    const decoding::TelemetryHistory& m_history;
    int m_maximum = 0;
    int m_showOnceDepth = 0;
    long long m_pendingRecord = 0; // 0: none noted
};

} // namespace takahe::view
