// The channel selection refreshes the browser and the chart as after every read, and then the
// record the user follows replaces the chart's record 1, on which the value boxes and the RX
// timestamp of a pass would stay. The frames' own records may pull the position down on the way
// (each sets the range of its type), so it is set from where it stood before them.
#include "view/live_view.h"

#include "view/channel_selection.h"
#include "view/debug_log.h"

namespace takahe::view {

WindowLiveView::WindowLiveView(context::Context& context, RecordBrowser& browser,
                               ChannelSelection& selection, DebugLog& debugLog)
    : m_context(context), m_browser(browser), m_selection(selection), m_debugLog(debugLog) {}

void WindowLiveView::framesArriving() {
    m_showOnce.emplace(m_browser);
    m_position = m_browser.position();
    m_wasOnNewest = m_browser.isOnNewest();
}

void WindowLiveView::framesArrived(bool isAnyAccepted) {
    if (isAnyAccepted) {
        m_selection.select(m_context.selectedChannel);
        m_browser.moveTo(m_wasOnNewest ? m_browser.maximum() : m_position);
        m_browser.showPositionRecord();
    }
    m_showOnce.reset();
}

void WindowLiveView::clearDebugLog() {
    m_debugLog.clear();
}

} // namespace takahe::view
