// The debug tab's log (Text5): lines are appended at the end, never rewritten.
#pragma once

#include <QString>
#include <string_view>

class QPlainTextEdit;

namespace takahe::view {

class DebugLog {
public:
    explicit DebugLog(QPlainTextEdit& box) : m_box(box) {}

    // line comes without its line end; its bytes are single-byte characters. It reaches the box
    // at the next flush, which the event loop runs by itself.
    void appendLine(std::string_view line);
    // The lines appended since the last flush, into the box in one insertion.
    void flush();
    void clear();

private:
    QPlainTextEdit& m_box;
    QString m_pending;
    bool m_hasPendingLines = false;
    bool m_isFlushQueued = false;
};

} // namespace takahe::view
