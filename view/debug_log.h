// The debug tab's log (Text5): lines are appended at the end, never rewritten. It keeps its
// newest lines only, and says at its top that older ones were dropped: the recording and the
// archive keep every frame, and a month of frames would not fit in memory.
#pragma once

#include "context/config_ini.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

class QPlainTextEdit;

namespace takahe::view {

class DebugLog {
public:
    explicit DebugLog(QPlainTextEdit& box, std::size_t lineLimit = context::DefaultDebugLogLines);

    // line comes without its line end; its bytes are single-byte characters. It reaches the box
    // at the next flush, which the event loop runs by itself.
    void appendLine(std::string_view line);
    // The lines appended since the last flush, into the box in one insertion; the oldest go
    // when more than the limit would stand.
    void flush();
    void clear();

    void setLineLimit(std::size_t lineLimit);
    [[nodiscard]] std::uint64_t droppedLines() const noexcept { return m_droppedLines; }

private:
    void dropOldestLines();

    QPlainTextEdit& m_box;
    std::size_t m_lineLimit;
    QString m_pending;
    bool m_hasPendingLines = false;
    bool m_isFlushQueued = false;
    std::uint64_t m_droppedLines = 0; // since the last clear; the note line stands above the rest
};

// The first line of a log that has dropped lines.
[[nodiscard]] QString droppedLinesNote(std::uint64_t droppedLines);

} // namespace takahe::view
