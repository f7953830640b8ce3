// The box switches the connection, the timer only refreshes the label, and frames arrive by the
// socket's signal: a burst of frames in one read costs one view refresh. What the label's one
// word cannot say (the recording, why a connection failed) goes to the status line.
#include "view/live_reception.h"

#include "export/file_writing.h"
#include "view/qt_text.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string_view>
#include <utility>

namespace takahe::view {
namespace {

// The label is refreshed once a second.
constexpr int StatusRefreshIntervalMs = 1000;

} // namespace

// Each chunk the client reads goes straight to receiveChunk; the timer starts here, so the label
// shows the state even before any connection.
LiveReception::LiveReception(context::Context& context, station::ReceptionPipeline& pipeline,
                             const station::RecordingTap& recording, const LiveControls& controls,
                             LiveView& view, QObject* parent)
    : QObject(parent), m_context(context), m_pipeline(pipeline), m_recording(recording),
      m_controls(controls), m_view(view),
      m_client(new acquisition::TcpKissClient(
          context.socket, [this](std::span<const std::uint8_t> chunk) { receiveChunk(chunk); },
          this)),
      m_statusTimer(new QTimer(this)) {
    // The name "Timer1" lets it be found by object name.
    m_statusTimer->setObjectName(QStringLiteral("Timer1"));
    m_statusTimer->setInterval(StatusRefreshIntervalMs);
    connect(m_statusTimer, &QTimer::timeout, this, &LiveReception::Timer1_Timer);
    // clicked fires on user clicks only, not on setChecked, so setting the box from code does not
    // connect.
    connect(&m_controls.connectBox, &QCheckBox::clicked, this, &LiveReception::Check5_Click);
    connect(m_client, &acquisition::TcpKissClient::connectionMade, this,
            &LiveReception::showConnectionMade);
    connect(m_client, &acquisition::TcpKissClient::connectionFailed, this,
            &LiveReception::showConnectionFailed);
    connect(m_client, &acquisition::TcpKissClient::connectionEnded, this,
            [this] { m_pipeline.connectionEnded(); });
    m_statusTimer->start();
}

void LiveReception::Check5_Click() {
    // The history, input path and debug log are cleared even when open fails and only the
    // missing-server text is shown.
    if (m_controls.connectBox.isChecked()) {
        if (!m_client->open())
            showStatus(missingServerText(m_context.socket, m_context.configSource));
        m_statusTimer->start();
        m_context.history.clearHistory();
        // The records shown from now on are not the imported file's: its CSV file and report
        // must not be overwritten with them. A recording gives them a name of their own.
        m_context.inputPath.clear();
        m_view.clearDebugLog();
    } else {
        // The pipeline hears of the end before the socket closes; the label is set at once, and
        // the timer is stopped so nothing overwrites the closed state.
        m_pipeline.connectionEnded();
        m_client->close();
        m_controls.connectionLabel.setText(Winsock_State());
        m_statusTimer->stop();
    }
}

void LiveReception::showConnectionMade() {
    // The count restarts for every connection, including reconnects.
    m_framesThisConnection = 0;
    m_pipeline.connectionOpened(serverText().toStdString());
    // While recording, exports are named after the recording file instead of an imported one.
    if (m_recording.isRecording()) m_context.inputPath = m_recording.recording().path().string();
    showStatus(QStringLiteral("Connected to %1, %2").arg(serverText(), recordingText()));
}

// Three cases: recording (its path), off by setting, or on but not opened (the open error).
QString LiveReception::recordingText() const {
    if (m_recording.isRecording())
        return QStringLiteral("recording to ") + utf8Text(m_recording.recording().path().string());
    if (!m_context.recording.isEnabled) return QStringLiteral("not recording (RECORD=NO)");
    return QStringLiteral("not recording: ") + utf8Text(m_recording.openError());
}

void LiveReception::showConnectionFailed() {
    m_pipeline.connectionEnded();
    const QString reason = m_client->failureReason();
    // wasConnected picks the wording: a connection lost after it was made, or one never made.
    showStatus(m_client->wasConnected()
                   ? QStringLiteral("Connection to %1 failed: %2").arg(serverText(), reason)
                   : QStringLiteral("Cannot connect to %1: %2").arg(serverText(), reason));
}

void LiveReception::showStatus(const QString& text) {
    m_controls.statusLine.setText(text);
}

QString LiveReception::serverText() const {
    const QString host = utf8Text(m_context.socket.host);
    const QString port = QString::number(m_context.socket.port);
    // A host with a colon is taken as an IPv6 literal: "::1" on port 8001 gives "[::1]:8001",
    // "localhost" gives "localhost:8001".
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host, port)
                                           : QStringLiteral("%1:%2").arg(host, port);
}

bool LiveReception::hasServer() const noexcept {
    // Only a positive port is required here, no upper bound.
    return !m_context.socket.host.empty() && m_context.socket.port > 0;
}

void LiveReception::Timer1_Timer() {
    m_controls.connectionLabel.setText(Winsock_State());
}

QString LiveReception::stateText() const {
    const acquisition::ConnectionState* const state =
        acquisition::findConnectionState(static_cast<int>(m_client->stateNumber()));
    return state != nullptr ? utf8Text(state->text) : QString();
}

QString LiveReception::Winsock_State() {
    // Besides the text, this sets the lamp's colour.
    return showConnectionState(static_cast<int>(m_client->stateNumber()), m_controls.lamp);
}

void LiveReception::receiveChunk(std::span<const std::uint8_t> chunk) {
    // framesArriving comes before and framesArrived after the pipeline, so the view can bracket
    // one refresh per chunk.
    m_view.framesArriving();
    const std::size_t accepted = m_pipeline.receiveChunk(chunk);
    m_framesThisConnection += accepted;
    const bool isAnyAccepted = accepted > 0;
    m_view.framesArrived(isAnyAccepted);
    // A chunk with no complete accepted frame, for example half a frame, sends no refresh signal.
    if (isAnyAccepted) emit viewRefreshed();
}

QString recordingTroubleText(const station::RecordingTrouble& trouble) {
    const QString reason = utf8Text(exporting::pathError(trouble.path, trouble.error));
    // A failed write stops the recording but not decoding; any other trouble is a file not closed
    // cleanly.
    if (trouble.kind == station::RecordingTrouble::Kind::WriteFailed)
        return QStringLiteral("Recording stopped: %1; frames are still decoded and shown")
            .arg(reason);
    return QStringLiteral("Recording not closed cleanly: ") + reason;
}

QString defaultRecordingsFolder() {
    // The generic location, not the per-application one: the folder must not depend on the
    // organisation and application names Qt would add to it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::toNativeSeparators(data + QStringLiteral("/takahe7/recordings/"));
}

QString showConnectionState(int stateNumber, QWidget& lamp) {
    const acquisition::ConnectionState* const state = acquisition::findConnectionState(stateNumber);
    // An unknown state returns empty and leaves the lamp's colour as it was.
    if (state == nullptr) return {};
    setLampColour(lamp, QColor(state->lamp.red, state->lamp.green, state->lamp.blue));
    return utf8Text(state->text);
}

void setLampColour(QWidget& lamp, const QColor& colour) {
    QPalette palette = lamp.palette();
    palette.setColor(QPalette::Window, colour);
    lamp.setPalette(palette);
    // Without auto-fill a plain widget does not paint its Window colour, so the lamp would not
    // show it.
    lamp.setAutoFillBackground(true);
}

QString missingServerText(const context::SocketSettings& server,
                          const context::ConfigSource& source) {
    const bool hasHost = !server.host.empty();
    // A port counts only from 1 to 65535; e.g. host "" and port 0 give "TCP_SERVER and TCP_PORT".
    const bool hasPort = server.port > 0 && server.port <= 65535;
    const QString keys = !hasHost && !hasPort ? QStringLiteral("TCP_SERVER and TCP_PORT")
                         : !hasHost           ? QStringLiteral("TCP_SERVER")
                                              : QStringLiteral("TCP_PORT (1 to 65535)");
    // With a config file, the text names that file; without one, it lists every folder searched,
    // joined by ", ".
    if (!source.filePath.empty())
        return QStringLiteral("No KISS server to connect to: set %1 in %2")
            .arg(keys, utf8Text(source.filePath));
    QStringList folders;
    for (const std::string& folder : source.searchedFolders) folders.append(utf8Text(folder));
    return QStringLiteral("No KISS server to connect to: no conf.ini found in %1 (it needs "
                          "TCP_SERVER and TCP_PORT)")
        .arg(folders.join(QStringLiteral(", ")));
}

} // namespace takahe::view
