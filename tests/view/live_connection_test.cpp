// The "TCP client" box, the connection label and the lamp against a real loopback server: the
// state table, the timer, connecting, the peer closing, refusals and a missing server.
#include "live_test_rig.h"

#include <QObject>
#include <QTest>
#include <cstdint>
#include <span>
#include <string>

namespace takahe::test {

using takahe::decoding::FrameType;

namespace {

// Expected lamp colours, compared exactly with the lamp widget's Window palette colour: light grey
// when closed, yellow while a connection is in passage or the peer is closing, green when
// connected, red on an error.
const QColor LightGrey(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

// A port on which nothing listens: taken from the system, then given back.
quint16 closedLoopbackPort() {
    // With no port given, listen binds to a free port the system chooses; once closed, nothing
    // listens there, so a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Hands a frame to the pipeline the way a read would, to fill history and log beforehand.
void handleStreamFrame(LiveRig& rig, const QByteArray& ax25) {
    // kissBytes wraps the AX.25 bytes in KISS framing, and receiveChunk must report exactly one
    // completed frame, as a single read from the socket would.
    const QByteArray frame = kissBytes(ax25);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
    QCOMPARE(rig.pipeline->receiveChunk(
                 std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(frame.size()))),
             std::size_t{1});
}

} // namespace

// Each test gets a new LiveRig through init and cleanup, so no socket, timer, history or log
// carries over from an earlier test or data row.
class LiveConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_rig = std::make_unique<LiveRig>(); }
    void cleanup() { m_rig.reset(); }

    void stateTable_data();
    void stateTable();
    void timerShowsStateFromTheStart();
    void connectedShowsGreen();
    void checkingClearsHistoryAndLog();
    void uncheckingClosesAtOnce();
    void peerClosingShowsYellowUntilUnchecked();
    void refusedConnectionShowsRedUntilUnchecked();
    void missingServerShowsErrorAtNextTick_data();
    void missingServerShowsErrorAtNextTick();

private:
    std::unique_ptr<LiveRig> m_rig;
};

// Each row gives a state number, the text showConnectionState must return for it, and the lamp
// colour it must paint; numbers outside 0 to 9 give empty text.
void LiveConnectionTest::stateTable_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("lamp");
    // This equals the colour stateTable paints before the call, so a row expecting it passes only
    // if the lamp is left untouched.
    const QColor unchanged(1, 2, 3); // what the lamp showed before

    QTest::newRow("0") << 0 << "Closed" << LightGrey;
    QTest::newRow("1") << 1 << "Open" << Yellow;
    QTest::newRow("2") << 2 << "Listening" << Yellow;
    QTest::newRow("3") << 3 << "Connection pending" << Yellow;
    QTest::newRow("4") << 4 << "Resolving host" << Yellow;
    QTest::newRow("5") << 5 << "Host resolved" << Yellow;
    QTest::newRow("6") << 6 << "Connecting" << Yellow;
    QTest::newRow("7") << 7 << "Connected" << Green;
    QTest::newRow("8") << 8 << "Peer is closing the connection" << Yellow;
    QTest::newRow("9") << 9 << "Error" << Red;
    QTest::newRow("10 is outside") << 10 << "" << unchanged;
    QTest::newRow("-1 is outside") << -1 << "" << unchanged;
}

void LiveConnectionTest::stateTable() {
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QColor, lamp);
    QWidget shape;
    // No row expects the colour (1, 2, 3), so for 0 to 9 the lamp must be repainted, while -1 and
    // 10 must leave it as it is.
    takahe::view::setLampColour(shape, QColor(1, 2, 3));

    // showConnectionState returns the label text and paints the lamp as a side effect.
    QCOMPARE(takahe::view::showConnectionState(number, shape), text);
    QCOMPARE(shape.palette().color(QPalette::Window), lamp);
}

void LiveConnectionTest::timerShowsStateFromTheStart() {
    LiveRig& rig = *m_rig;
    QCOMPARE(rig.timer1().interval(), 1000);
    QVERIFY(rig.timer1().isActive());
    QVERIFY(!rig.window->connectBox->isChecked());
    QCOMPARE(rig.label(), QStringLiteral("[127.0.0.1:%1]").arg(rig.server.serverPort()));

    // FirstTickWaitMs must cover at least one interval, since only a tick turns the address into
    // the state text.
    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), QStringLiteral("Closed"), FirstTickWaitMs);
    QCOMPARE(rig.lamp(), LightGrey);
}

void LiveConnectionTest::connectedShowsGreen() {
    LiveRig& rig = *m_rig;
    rig.connectPeer();
    QVERIFY(rig.timer1().isActive());
    // Green appears only once a tick reads the Connected state, so the check waits for the label
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), QStringLiteral("Connected"), FirstTickWaitMs);
    QCOMPARE(rig.lamp(), Green);
}

void LiveConnectionTest::checkingClearsHistoryAndLog() {
    LiveRig& rig = *m_rig;
    // Three frames give three log lines: two of type 1, one of type 2.
    handleStreamFrame(rig, ax25Bytes(1, 60));
    handleStreamFrame(rig, ax25Bytes(1, 60, 5));
    handleStreamFrame(rig, ax25Bytes(2, 120));
    QCOMPARE(rig.window->logLineCount(), 3);
    const std::string lastTimestamp = rig.context.rxTimestamp;
    // A tick before the click sets the label from the present state, so the check after the click
    // shows that the click itself leaves the label to the next tick.
    rig.reception->Timer1_Timer();

    // Checking the box empties every history and clears the log exactly once, without refreshing
    // the view and without resetting rxTimestamp.
    rig.window->connectBox->click();
    for (const FrameType type : {FrameType::Obc, FrameType::Eps, FrameType::Adb, FrameType::Comms})
        QCOMPARE(rig.context.history.count(type), std::size_t{0});
    QCOMPARE(rig.logClears(), 1);
    QCOMPARE(rig.window->logLineCount(), 0);
    QCOMPARE(rig.refreshes(), 0); // the view changes when the first frame arrives
    QCOMPARE(rig.context.rxTimestamp, lastTimestamp);
    QCOMPARE(rig.label(), QStringLiteral("Closed")); // the next tick shows the new state
}

void LiveConnectionTest::uncheckingClosesAtOnce() {
    LiveRig& rig = *m_rig;
    rig.connectPeer();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), QStringLiteral("Connected"), FirstTickWaitMs);

    // Unchecking acts at once, with no tick: label, lamp, timer and socket all change before the
    // next line, and the peer then sees the close within SocketWaitMs.
    rig.window->connectBox->click();
    QCOMPARE(rig.label(), QStringLiteral("Closed"));
    QCOMPARE(rig.lamp(), LightGrey);
    QVERIFY(!rig.timer1().isActive());
    QCOMPARE(rig.winsock().state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(rig.peer->state(), QAbstractSocket::UnconnectedState, SocketWaitMs);
}

void LiveConnectionTest::peerClosingShowsYellowUntilUnchecked() {
    LiveRig& rig = *m_rig;
    rig.connectPeer();
    // Closing from the server's side leaves the client socket unconnected, yet the ticks keep
    // showing why the connection ended.
    rig.peer->disconnectFromHost();

    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), QStringLiteral("Peer is closing the connection"),
                              FirstTickWaitMs);
    QCOMPARE(rig.lamp(), Yellow);
    QCOMPARE(rig.winsock().state(), QAbstractSocket::UnconnectedState);
    rig.reception->Timer1_Timer(); // the socket is unconnected, but the reason stays on show
    QCOMPARE(rig.label(), QStringLiteral("Peer is closing the connection"));

    // Only unchecking replaces the shown reason with Closed and stops the timer.
    rig.window->connectBox->click();
    QCOMPARE(rig.label(), QStringLiteral("Closed"));
    QCOMPARE(rig.lamp(), LightGrey);
    QVERIFY(!rig.timer1().isActive());
}

void LiveConnectionTest::refusedConnectionShowsRedUntilUnchecked() {
    LiveRig& rig = *m_rig;
    // The port must be set before build so the rebuilt window uses it; the click's connection is
    // then refused.
    rig.context.socket.port = closedLoopbackPort();
    rig.build();

    rig.window->connectBox->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), QStringLiteral("Error"), FirstTickWaitMs);
    QCOMPARE(rig.lamp(), Red);
    rig.reception->Timer1_Timer(); // nothing retries: the error stays
    QCOMPARE(rig.label(), QStringLiteral("Error"));
    QCOMPARE(rig.winsock().state(), QAbstractSocket::UnconnectedState);

    rig.window->connectBox->click();
    QCOMPARE(rig.label(), QStringLiteral("Closed"));
    QCOMPARE(rig.lamp(), LightGrey);
    QVERIFY(!rig.timer1().isActive());
}

void LiveConnectionTest::missingServerShowsErrorAtNextTick_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // An empty host, a zero port or both count as no server to connect to.
    QTest::newRow("no host, no port") << "" << 0;
    QTest::newRow("no port") << "127.0.0.1" << 0;
    QTest::newRow("no host") << "" << 7300;
}

void LiveConnectionTest::missingServerShowsErrorAtNextTick() {
    QFETCH(QString, host);
    QFETCH(int, port);
    LiveRig& rig = *m_rig;
    rig.context.socket = {host.toStdString(), port};
    rig.build();

    rig.window->connectBox->click();
    QVERIFY(rig.timer1().isActive());
    // Called directly rather than waited for: the Error must appear at the very next tick.
    rig.reception->Timer1_Timer();
    QCOMPARE(rig.label(), QStringLiteral("Error"));
    QCOMPARE(rig.lamp(), Red);
    QCOMPARE(rig.winsock().state(), QAbstractSocket::UnconnectedState);

    rig.window->connectBox->click();
    QCOMPARE(rig.label(), QStringLiteral("Closed"));
    QCOMPARE(rig.lamp(), LightGrey);
}

} // namespace takahe::test

// QTEST_MAIN creates the application object the widgets and sockets need and runs every private
// slot; the moc include supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(takahe::test::LiveConnectionTest)
#include "live_connection_test.moc"
