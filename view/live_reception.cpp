// The box switches the connection, the timer only refreshes the label, and frames arrive by the
// socket's signal: a burst of frames in one read costs one view refresh.
#include "view/live_reception.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <utility>

namespace takahe::view {
namespace {

constexpr int StatusRefreshIntervalMs = 1000;

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LiveReception::LiveReception(context::Context& context, acquisition::FrameHandler& frameHandler,
                             const LiveControls& controls, Hooks hooks, QObject* parent)
    : QObject(parent), m_context(context), m_receiver(frameHandler), m_hooks(std::move(hooks)),
      m_controls(controls),
      m_client(new acquisition::TcpKissClient(
          context.socket, [this](std::span<const std::uint8_t> chunk) { receiveChunk(chunk); },
          this)),
      m_statusTimer(new QTimer(this)) {
    m_statusTimer->setObjectName(QStringLiteral("Timer1"));
    m_statusTimer->setInterval(StatusRefreshIntervalMs);
    connect(m_statusTimer, &QTimer::timeout, this, &LiveReception::Timer1_Timer);
    connect(&m_controls.connectBox, &QCheckBox::clicked, this, &LiveReception::Check5_Click);
    m_statusTimer->start();
}

void LiveReception::Check5_Click() {
    if (m_controls.connectBox.isChecked()) {
        m_client->open();
        m_statusTimer->start();
        m_context.history.clearHistory();
        m_hooks.clearDebugLog();
        // A frame cut off when the last connection ended must not join the new stream's first.
        m_receiver.reset();
    } else {
        m_client->close();
        m_controls.connectionLabel.setText(Winsock_State());
        m_statusTimer->stop();
    }
}

void LiveReception::Timer1_Timer() {
    m_controls.connectionLabel.setText(Winsock_State());
}

QString LiveReception::Winsock_State() {
    return showConnectionState(static_cast<int>(m_client->stateNumber()), m_controls.lamp);
}

void LiveReception::receiveChunk(std::span<const std::uint8_t> chunk) {
    if (m_receiver.handleStreamChunk(chunk) == 0) return;
    m_hooks.refreshView();
    emit viewRefreshed();
}

QString showConnectionState(int stateNumber, QWidget& lamp) {
    const acquisition::ConnectionState* const state = acquisition::findConnectionState(stateNumber);
    if (state == nullptr) return {};
    setLampColour(lamp, QColor(state->lamp.red, state->lamp.green, state->lamp.blue));
    return textOf(state->text);
}

void setLampColour(QWidget& lamp, const QColor& colour) {
    QPalette palette = lamp.palette();
    palette.setColor(QPalette::Window, colour);
    lamp.setPalette(palette);
    lamp.setAutoFillBackground(true);
}

QColor lampColour(const QWidget& lamp) {
    return lamp.palette().color(QPalette::Window);
}

} // namespace takahe::view
