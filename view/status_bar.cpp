/*
 * Builds the status bar's field labels from a table and keeps a bounded log of the status line's
 * messages, with a window to read them. StatusBar creates one hidden label per FieldRows entry,
 * stored at its field's enum index, and setField updates that label's text, colour and visibility.
 * StatusLineHistory takes every text the status line changes to, adds it to a MessageLog and, once
 * the window has been built, to its list. Clicking the line builds the window on first use and
 * refills it from the log.
 */
#include "view/status_bar.h"

#include "system/utc_time.h"
#include "view/control_style.h"
#include "view/qt_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace takahe::view {
namespace {

struct FieldRow {
    StatusField field;
    const char* objectName;
    const char* accessibleDescription; // what the field is about; its name is what it shows
    int stretch;
};

// Each label is stored at its field's index, so the order here only sets the order on screen, but
// every field must appear exactly once or field() dereferences a null pointer. Stretch shares the
// width: Connection gets 3 of the 13 parts.
inline constexpr std::array<FieldRow, StatusFieldCount> FieldRows{{
    {StatusField::Connection, "ConnectionStatus", "Connection", 3},
    {StatusField::Recording, "RecordingStatus", "Recording", 3},
    {StatusField::Sids, "SidsStatus", "SiDS", 2},
    {StatusField::Archive, "ArchiveStatus", "Archive frames", 2},
    {StatusField::SoundCard, "SoundCardStatus", "Sound card", 3},
}};

void paintField(QLabel& label, bool isWarning) {
    // These colours show only because each label fills its background, which the constructor turns
    // on.
    setColour(label, QPalette::Window, isWarning ? WarningGround : WindowBackground);
    setColour(label, QPalette::WindowText, isWarning ? WarningText : DimText);
}

constexpr QSize MessagesWindowSize{640, 320};

} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const FieldRow& row : FieldRows) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(row.objectName));
        label->setAccessibleDescription(QString::fromLatin1(row.accessibleDescription));
        label->setFrameShape(QFrame::StyledPanel);
        label->setAutoFillBackground(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        paintField(*label, false);
        // Hidden until setField gives it text.
        label->hide();
        layout->addWidget(label, row.stretch);
        m_fields[static_cast<std::size_t>(row.field)] = label;
    }
}

QLabel& StatusBar::field(StatusField field) const {
    return *m_fields[static_cast<std::size_t>(field)];
}

void StatusBar::setField(StatusField field, const QString& text, bool isWarning) {
    QLabel& label = this->field(field);
    // Text and tooltip are set again only when the text differs, so the once-a-second refresh
    // costs nothing for unchanged fields.
    if (label.text() != text) {
        label.setText(text);
        label.setToolTip(text);
    }
    // The flags start false, matching the constructor's paint, so repainting happens only when a
    // field's warning state actually flips.
    bool& wasWarning = m_isWarning[static_cast<std::size_t>(field)];
    if (wasWarning != isWarning) {
        paintField(label, isWarning);
        wasWarning = isWarning;
    }
    label.setVisible(!text.isEmpty());
}

void MessageLog::add(const QString& text) {
    // An emptied status line leaves no entry.
    if (text.isEmpty()) return;
    const QString time =
        utf8Text(system::utcText(system::systemUtcClock()(), system::UtcShape::DateTime));
    m_lines.push_back(QStringLiteral("%1 UTC  %2").arg(time, text));
    // Capacity is 200: the 201st line drops the oldest, so the log never holds more than 200.
    if (m_lines.size() > Capacity) m_lines.pop_front();
}

StatusLineHistory::StatusLineHistory(QLineEdit& statusLine)
    : QObject(&statusLine), m_statusLine(statusLine) {
    // The history is a child of the line edit, so it goes when the line edit does.
    connect(&m_statusLine, &QLineEdit::textChanged, this, &StatusLineHistory::take);
    m_statusLine.setToolTip(QStringLiteral("Click for the last messages"));
    m_statusLine.installEventFilter(this);
}

StatusLineHistory::~StatusLineHistory() = default;

void StatusLineHistory::take(const QString& text) {
    m_log.add(text);
    // Appends the log's newest line, timestamp included, and trims from the top to Capacity, so
    // the list keeps matching the log; this also happens while the built window is hidden.
    if (m_list != nullptr && !text.isEmpty()) {
        m_list->addItem(m_log.lines().back());
        while (static_cast<std::size_t>(m_list->count()) > MessageLog::Capacity)
            std::unique_ptr<QListWidgetItem>(m_list->takeItem(0)).reset();
        m_list->scrollToBottom();
    }
}

bool StatusLineHistory::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button's release opens the window; returning the base result lets the line edit
    // still receive the click.
    if (watched == &m_statusLine && event->type() == QEvent::MouseButtonRelease) showMessages();
    return QObject::eventFilter(watched, event);
}

QListWidget* StatusLineHistory::messageList() const {
    // The list outlives a closed window, so it is reported only while the window is visible.
    return m_window && m_window->isVisible() ? m_list : nullptr;
}

void StatusLineHistory::closeMessages() {
    // Closing keeps the window and its list for the next showMessages.
    if (m_window) m_window->close();
}

void StatusLineHistory::showMessages() {
    if (!m_window) {
        // A window of its own, as the About box: either can be brought in front of the other.
        m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
        m_window->setObjectName(QStringLiteral("MessagesWindow"));
        m_window->setWindowTitle(QStringLiteral("Messages"));
        m_window->setFont(sansFont());
        m_window->setPalette(formPalette());
        m_window->resize(MessagesWindowSize);
        auto* layout = new QVBoxLayout(m_window.get());
        m_list = new QListWidget(m_window.get());
        m_list->setObjectName(QStringLiteral("Messages"));
        m_list->setAccessibleName(QStringLiteral("Messages"));
        m_list->setAccessibleDescription(QStringLiteral("Messages"));
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        layout->addWidget(m_list);
    }
    // Refilled from the log on every show, so it also holds whatever arrived while it was closed.
    m_list->clear();
    for (const QString& line : m_log.lines()) m_list->addItem(line);
    m_list->scrollToBottom();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace takahe::view
