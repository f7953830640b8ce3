// Live reception in the window: the "TCP client" box, the connection label and lamp, and the
// modem's KISS server read into the reception pipeline, whose frames are shown as they arrive.
#pragma once

#include "acquisition/tcp_kiss_client.h"
#include "context/context.h"
#include "station/reception_pipeline.h"
#include "station/recording_tap.h"
#include "view/live_view.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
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
    // Takes the server from the context as it stands now, the configuration having been read.
    // Timer1 starts at once: the window is opening. recording is the pipeline's tap that
    // records each connection.
    LiveReception(context::Context& context, station::ReceptionPipeline& pipeline,
                  const station::RecordingTap& recording, const LiveControls& controls,
                  LiveView& view, QObject* parent);

    void Check5_Click();
    void Timer1_Timer();
    QString Winsock_State();

    // Whether the frames received now go into a recording.
    [[nodiscard]] bool isRecording() const noexcept { return m_recording.isRecording(); }
    [[nodiscard]] const station::RecordingTap& recording() const noexcept { return m_recording; }
    [[nodiscard]] const acquisition::TcpKissClient& client() const noexcept { return *m_client; }
    // The state's text, as the connection label shows it.
    [[nodiscard]] QString stateText() const;
    // "HOST:PORT" of the server, an IPv6 address in brackets.
    [[nodiscard]] QString serverText() const;
    // conf.ini names a server and a port to connect to.
    [[nodiscard]] bool hasServer() const noexcept;
    // Frames decoded or logged since the connection was made.
    [[nodiscard]] std::uint64_t framesThisConnection() const noexcept {
        return m_framesThisConnection;
    }

signals:
    // A read brought frames and the view has been refreshed for them.
    void viewRefreshed();

private:
    void receiveChunk(std::span<const std::uint8_t> chunk);
    void showConnectionMade();
    void showConnectionFailed();
    void showStatus(const QString& text);
    [[nodiscard]] QString recordingText() const;

    context::Context& m_context;
    station::ReceptionPipeline& m_pipeline;
    const station::RecordingTap& m_recording;
    LiveControls m_controls;
    LiveView& m_view;
    acquisition::TcpKissClient* m_client; // Winsock1's owner, child of this
    QTimer* m_statusTimer;                // Timer1, child of this
    std::uint64_t m_framesThisConnection = 0;
};

// The status line's words for a recording that failed on the way.
[[nodiscard]] QString recordingTroubleText(const station::RecordingTrouble& trouble);

// $XDG_DATA_HOME/takahe7/recordings/ (by default ~/.local/share/takahe7/recordings/).
[[nodiscard]] QString defaultRecordingsFolder();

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
