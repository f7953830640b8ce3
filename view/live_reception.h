// Live reception in the window: the "TCP client" box, the connection label and lamp, frames
// from the modem's KISS server decoded and shown as they arrive, and their recording.
#pragma once

#include "acquisition/frame_handler.h"
#include "acquisition/stream_receiver.h"
#include "acquisition/tcp_kiss_client.h"
#include "context/context.h"
#include "view/live_recording.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace takahe::view {

// The controls live reception drives.
struct LiveControls {
    QCheckBox& connectBox;   // Check5
    QLabel& connectionLabel; // Label2
    QWidget& lamp;           // Shape10
    QLineEdit& statusLine;   // Text4: the recording, and why a connection failed
};

class LiveReception : public QObject {
    Q_OBJECT
public:
    // Decodes the frames of a read; true when any was accepted.
    using FrameDecoding = std::function<bool()>;

    struct Hooks {
        // Runs decodeFrames and, when it accepted frames, refreshes the view for them: the
        // window sees both steps, so it can keep its view steady while the records arrive.
        std::function<void(const FrameDecoding& decodeFrames)> showFrames;
        std::function<void()> clearDebugLog; // empties Text5
    };

    // Takes the server and the recording settings from the context as they stand now, the
    // configuration having been read. Timer1 starts at once: the window is opening.
    LiveReception(context::Context& context, acquisition::FrameHandler& frameHandler,
                  const LiveControls& controls, Hooks hooks, QObject* parent);

    void Check5_Click();
    void Timer1_Timer();
    QString Winsock_State();

    // Whether the frames received now go into a recording.
    [[nodiscard]] bool isRecording() const noexcept { return m_recording.isRecording(); }

    [[nodiscard]] const acquisition::StreamReceiver& streamReceiver() const noexcept {
        return m_receiver;
    }
    [[nodiscard]] const acquisition::TcpKissClient& client() const noexcept { return *m_client; }
    [[nodiscard]] const LiveRecording& recording() const noexcept { return m_recording; }

signals:
    // A read brought frames and the view has been refreshed for them.
    void viewRefreshed();

private:
    void receiveChunk(std::span<const std::uint8_t> chunk);
    void showConnectionMade();
    void showConnectionFailed();
    void showStatus(const QString& text);
    [[nodiscard]] QString serverText() const;

    context::Context& m_context;
    acquisition::StreamReceiver m_receiver;
    Hooks m_hooks;
    LiveControls m_controls;
    LiveRecording m_recording;
    acquisition::TcpKissClient* m_client; // Winsock1's owner, child of this
    QTimer* m_statusTimer;                // Timer1, child of this
};

// Colours the lamp as the table says for the state and returns the state's text; a number
// outside the table gives empty text and leaves the lamp as it was.
QString showConnectionState(int stateNumber, QWidget& lamp);

// The lamp is a plain widget filled with its palette's window colour.
void setLampColour(QWidget& lamp, const QColor& colour);

// Why no connection is tried: which of TCP_SERVER and TCP_PORT is missing, and the conf.ini
// that was read, or the folders in which none was found.
[[nodiscard]] QString missingServerText(const context::SocketSettings& server,
                                        const context::ConfigSource& source);

} // namespace takahe::view
