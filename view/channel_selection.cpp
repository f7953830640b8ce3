/*
 * Applies a channel selection to the shared context and the controls, then charts it. select
 * records the channel, retitles Frame1, highlights its value box, clears other options, ranges the
 * browser over the owning type's records and shows its position. Then, depending on whether the
 * key state reports a newly held key, it charts the channel alone or its group and emits the
 * subject for the archive chart. Both chart paths show the first record after drawing.
 */
#include "view/channel_selection.h"

#include "view/channel_grid.h"
#include "view/chart_data.h"
#include "view/key_state_filter.h"
#include "view/record_browser.h"
#include "view/trend_chart.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QStringList>
#include <vector>

namespace takahe::view {

ChannelSelection::ChannelSelection(context::Context& context, const SelectionControls& controls,
                                   KeyStateFilter& keyState)
    : m_context(context), m_controls(controls), m_keyState(keyState) {}

void ChannelSelection::select(int channel) {
    m_context.selectedChannel = channel;
    m_controls.chartFrame.setTitle(chartCaption(channel));
    m_controls.grid.highlightValueBox(channel);
    m_controls.grid.clearOptionsExcept(channel);
    // The browser ranges over the records of the channel's own frame type, not over all history.
    const auto recordCount = m_context.history.count(decoding::owningFrameType(channel));
    m_controls.browser.setMaximum(static_cast<int>(recordCount));
    m_controls.browser.showCounter();
    m_controls.browser.showPositionRecord();

    // The key state is asked once per selection, after the controls are updated and before any
    // chart is drawn.
    if (!m_keyState.takeNewlyHeldKey()) {
        drawChannelChart(channel);
        emit subjectChanged({chartCaption(channel), {{channel, m_controls.grid.caption(channel)}}});
    } else if (const std::optional<ChannelGroup> group = channelGroupOf(channel)) {
        drawGroupChart(*group);
        emit subjectChanged(groupSubject(*group));
    }
    // A newly held key on a channel of no group keeps the chart as it was.
}

void ChannelSelection::drawChannelChart(int channel) {
    const decoding::FrameType type = decoding::owningFrameType(channel);
    const std::size_t pointCount = m_context.history.count(type);
    // An empty history returns before the chart or the browser is touched.
    if (pointCount == 0) return;
    const ChartSeries series{m_controls.grid.caption(channel),
                             chartPointValues(m_context.history, channel, pointCount)};
    // Bar or line follows Check1 at the moment of drawing.
    const ChartStyle style =
        m_controls.barStyleBox.isChecked() ? ChartStyle::Bar : ChartStyle::Line;
    m_controls.chart.showChannel(chartPointLabels(m_context.history, type, pointCount), series,
                                 style);
    // Record 1 is shown only after the chart has been replaced.
    m_controls.browser.showRecord(1);
}

void ChannelSelection::drawGroupChart(const ChannelGroup& group) {
    // Every group holds EPS channels only, so the EPS count sets the length of every series.
    const std::size_t pointCount = m_context.history.count(decoding::FrameType::Eps);
    std::vector<ChartSeries> series;
    series.reserve(group.size);
    for (const int channel : group.members())
        series.push_back({m_controls.grid.caption(channel),
                          chartPointValues(m_context.history, channel, pointCount)});
    m_controls.chart.showGroup(
        chartPointLabels(m_context.history, decoding::FrameType::Eps, pointCount), series);
    m_controls.browser.showRecord(1);
}

SpanSubject ChannelSelection::groupSubject(const ChannelGroup& group) const {
    SpanSubject subject;
    QStringList names;
    for (const int channel : group.members()) {
        subject.series.push_back({channel, m_controls.grid.caption(channel)});
        names.append(m_controls.grid.caption(channel));
    }
    // The caption joins member names, such as "A, B, C" for a row of three.
    subject.caption = names.join(QStringLiteral(", "));
    return subject;
}

QString ChannelSelection::chartCaption(int channel) const {
    const QString unit = m_controls.grid.unit(channel);
    const QString name = m_controls.grid.caption(channel);
    // Example: name "Bus1 Volt" with unit "V" gives "Bus1 Volt (V)".
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

} // namespace takahe::view
