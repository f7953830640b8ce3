// The station's status bar at the window's foot: the connection, the recording, SiDS and the
// archive, each always in a field of its own, a field turning the warning colour while its
// condition is a failure; and the list of the status line's last messages with their UTC times.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <deque>
#include <memory>

class QLabel;
class QListWidget;
class QLineEdit;

namespace takahe::view {

enum class StatusField : std::uint8_t { Connection, Recording, Sids, Archive, SoundCard };
inline constexpr std::size_t StatusFieldCount = 5;

// Red ground, white text: 5.9 : 1, and apart from the form's greys at a glance.
inline constexpr QRgb WarningGround = qRgb(192, 0, 0);
inline constexpr QRgb WarningText = qRgb(255, 255, 255);

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent);

    // Only what changed is drawn again. A field without text is hidden.
    void setField(StatusField field, const QString& text, bool isWarning);

    [[nodiscard]] QLabel& field(StatusField field) const;

private:
    std::array<QLabel*, StatusFieldCount> m_fields{}; // children, owned by Qt
    std::array<bool, StatusFieldCount> m_isWarning{};
};

// The status line's messages, newest last, each with the UTC time it was shown at.
class MessageLog {
public:
    static constexpr std::size_t Capacity = 200;

    void add(const QString& text);
    [[nodiscard]] const std::deque<QString>& lines() const noexcept { return m_lines; }

private:
    std::deque<QString> m_lines; // "yyyy-MM-dd HH:mm:ss UTC  text"
};

// Every text the status line shows goes into the log; clicking the line opens the log's window
// (at most one, a window of its own).
class StatusLineHistory : public QObject {
    Q_OBJECT
public:
    explicit StatusLineHistory(QLineEdit& statusLine);
    ~StatusLineHistory() override;

    [[nodiscard]] const MessageLog& log() const noexcept { return m_log; }
    void showMessages();
    void closeMessages();
    // The window with the list, while it is open.
    [[nodiscard]] QListWidget* messageList() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(const QString& text);

    QLineEdit& m_statusLine;
    MessageLog m_log;
    std::unique_ptr<QWidget> m_window; // none while closed
    QListWidget* m_list = nullptr;     // in m_window
};

} // namespace takahe::view
