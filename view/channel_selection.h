// Selecting a channel: the chart frame's caption, the highlighted value box, one selected
// option across the four frames, the browser's range, and the channel's or its group's chart.
#pragma once

#include "context/context.h"
#include "view/channel_groups.h"
#include "view/span_chart.h"

#include <QObject>
#include <QString>

class QCheckBox;
class QGroupBox;

namespace takahe::view {

class ChannelGrid;
class KeyStateFilter;
class RecordBrowser;
class TrendChart;

struct SelectionControls {
    ChannelGrid& grid;
    RecordBrowser& browser;
    QGroupBox& chartFrame;  // Frame1
    QCheckBox& barStyleBox; // Check1
    TrendChart& chart;      // MSChart1
};

class ChannelSelection final : public QObject {
    Q_OBJECT

public:
    ChannelSelection(context::Context& context, const SelectionControls& controls,
                     KeyStateFilter& keyState);

    void select(int channel);

    // The channel over its history, in the style Check1 shows now; an empty history leaves
    // the chart and the value boxes as they are.
    void drawChannelChart(int channel);
    // The group's channels over the EPS history, in the style of the last channel chart.
    void drawGroupChart(const ChannelGroup& group);

    // "name (unit)", or the name alone for a channel without a unit.
    [[nodiscard]] QString chartCaption(int channel) const;
    [[nodiscard]] SpanSubject groupSubject(const ChannelGroup& group) const;

signals:
    // What a selection charts, for the archive's chart to follow as the session's chart does.
    void subjectChanged(const takahe::view::SpanSubject& subject);

private:
    context::Context& m_context;
    SelectionControls m_controls;
    KeyStateFilter& m_keyState;
};

} // namespace takahe::view
