// What live reception asks of the view around the frames of each read, and the window's
// answer: the browser and the chart refreshed once per read, the newest record shown while the
// browser stands on the newest, the user's place kept once they scroll back.
#pragma once

#include "context/context.h"
#include "view/record_browser.h"

#include <optional>

namespace takahe::view {

class ChannelSelection;

class LiveView {
public:
    virtual ~LiveView() = default;
    // Before the frames of one read are decoded.
    virtual void framesArriving() = 0;
    // After them; isAnyAccepted is false when none was decoded or logged.
    virtual void framesArrived(bool isAnyAccepted) = 0;
    // A new connection starts with an empty debug log.
    virtual void clearDebugLog() = 0;
};

class DebugLog;

class WindowLiveView final : public LiveView {
public:
    WindowLiveView(context::Context& context, RecordBrowser& browser, ChannelSelection& selection,
                   DebugLog& debugLog);

    void framesArriving() override;
    void framesArrived(bool isAnyAccepted) override;
    void clearDebugLog() override;

private:
    context::Context& m_context;
    RecordBrowser& m_browser;
    ChannelSelection& m_selection;
    DebugLog& m_debugLog;
    // From framesArriving to framesArrived: the value boxes change once, at the end.
    std::optional<RecordBrowser::ShowOnce> m_showOnce;
    int m_position = 0;
    bool m_wasOnNewest = true;
};

} // namespace takahe::view
