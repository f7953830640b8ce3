// Live reception in the window: the "TCP client" box, the connection label and lamp, and frames
// from the modem's KISS server decoded and shown as they arrive.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "acquisition/tcp_kiss_client.h"
#include "context/context.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QCheckBox;
class QLabel;
class QTimer;
class QWidget;

namespace takahe::view {

// The controls live reception drives.
struct LiveControls {
    QCheckBox& connectBox;   // Check5
    QLabel& connectionLabel; // Label2
    QWidget& lamp;           // Shape10
};

class LiveReception : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> refreshView;   // the window's Option1_Click(SelectedChannel)
        std::function<void()> clearDebugLog; // empties Text5
    };

    // Takes the server from the context as it stands now, the configuration having been read.
    // Timer1 starts at once: the window is opening.
    LiveReception(context::Context& context, acquisition::FrameHandler& frameHandler,
                  const LiveControls& controls, Hooks hooks, QObject* parent);

    void Check5_Click();
    void Timer1_Timer();
    QString Winsock_State();

    [[nodiscard]] const acquisition::StreamReceiver& streamReceiver() const noexcept {
        return m_receiver;
    }
    [[nodiscard]] const acquisition::TcpKissClient& client() const noexcept { return *m_client; }

signals:
    // A read brought frames and the view has been refreshed for them.
    void viewRefreshed();

private:
    void receiveChunk(std::span<const std::uint8_t> chunk);

    context::Context& m_context;
    acquisition::StreamReceiver m_receiver;
    Hooks m_hooks;
    LiveControls m_controls;
    acquisition::TcpKissClient* m_client; // Winsock1's owner, child of this
    QTimer* m_statusTimer;                // Timer1, child of this
};

// Colours the lamp as the table says for the state and returns the state's text; a number
// outside the table gives empty text and leaves the lamp as it was.
QString showConnectionState(int stateNumber, QWidget& lamp);

// The lamp is a plain widget filled with its palette's window colour.
void setLampColour(QWidget& lamp, const QColor& colour);
[[nodiscard]] QColor lampColour(const QWidget& lamp);

} // namespace takahe::view
