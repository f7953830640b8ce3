#include "view/debug_log.h"

#include "view/qt_text.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace takahe::view {

DebugLog::DebugLog(QPlainTextEdit& box, std::size_t lineLimit)
    : m_box(box), m_lineLimit(lineLimit) {
    // The log is appended to by the program, not edited: an undo history would keep every
    // line ever shown.
    m_box.setUndoRedoEnabled(false);
}

void DebugLog::setLineLimit(std::size_t lineLimit) {
    m_lineLimit = lineLimit;
    flush();
}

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
    dropOldestLines();
    if (isFollowingTheEnd) lines.setValue(lines.maximum());
}

void DebugLog::dropOldestLines() {
    QTextDocument& document = *m_box.document();
    const int noteLines = m_droppedLines > 0 ? 1 : 0;
    const auto lines = static_cast<std::size_t>(document.blockCount() - noteLines);
    if (lines <= m_lineLimit) return;
    const auto excess = static_cast<int>(lines - m_lineLimit);

    QTextCursor cursor(document.findBlockByNumber(noteLines));
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
    m_droppedLines += static_cast<std::uint64_t>(excess);
    if (noteLines == 0) {
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(droppedLinesNote(m_droppedLines));
        cursor.insertBlock();
    } else {
        QTextCursor note(document.firstBlock());
        note.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        note.insertText(droppedLinesNote(m_droppedLines));
    }
    cursor.endEditBlock();
}

void DebugLog::clear() {
    m_pending.clear();
    m_hasPendingLines = false;
    m_droppedLines = 0;
    m_box.clear();
}

QString droppedLinesNote(std::uint64_t droppedLines) {
    return QStringLiteral("[%1 older lines dropped; the recording and the archive keep every "
                          "frame]")
        .arg(droppedLines);
}

} // namespace takahe::view
