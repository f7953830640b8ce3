#include "view/debug_log.h"

#include "view/qt_text.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace takahe::view {

// Every insertion into the box costs a layout of its last line, whatever its size (about
// 0.15 ms for a frame's hex line); line by line, a 4,000-frame import spent over a second
// there. One insertion per batch keeps that cost once per file or per event-loop pass.
void DebugLog::appendLine(std::string_view line) {
    if (m_hasPendingLines) m_pending += QLatin1Char('\n');
    m_pending += latin1Text(line);
    m_hasPendingLines = true;
    if (m_isFlushQueued) return;
    m_isFlushQueued = true;
    QMetaObject::invokeMethod(
        &m_box, [this] { flush(); }, Qt::QueuedConnection);
}

void DebugLog::flush() {
    m_isFlushQueued = false;
    if (!m_hasPendingLines) return;
    QScrollBar& lines = *m_box.verticalScrollBar();
    const bool isFollowingTheEnd = lines.value() == lines.maximum();
    QTextDocument& document = *m_box.document();
    QTextCursor end(&document);
    end.beginEditBlock();
    end.setPosition(document.characterCount() - 1);
    if (!document.isEmpty()) end.insertBlock();
    end.insertText(m_pending);
    end.endEditBlock();
    m_pending.clear();
    m_hasPendingLines = false;
    if (isFollowingTheEnd) lines.setValue(lines.maximum());
}

void DebugLog::clear() {
    m_pending.clear();
    m_hasPendingLines = false;
    m_box.clear();
}

} // namespace takahe::view
