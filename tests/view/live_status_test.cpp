// What the status line and the connection label tell during live reception: why a connection
// failed or was not tried, a full history once per type, and the label following the
// connection across an untick and a retick.
#include "live_window_rig.h"

#include <QSignalSpy>
#include <QTest>

using takahe::decoding::FrameType;
using namespace takahe::test;

namespace {

// Builds count frames of one type back to back for one send, with status bytes counting up from
// firstStatus and wrapping at 256; for example firstStatus 255 and count 3 give 255, 0, 1.
QByteArray framesOf(FrameType type, int count, int firstStatus = 1) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += liveFrame(type, static_cast<std::uint8_t>((firstStatus + i) % 256));
    return bytes;
}

// How many times the status line has shown a text that contains part.
int timesShown(const QSignalSpy& changes, const QString& part) {
    // Each textChanged emission carries the new text as its first argument, so this counts how
    // often a notice was shown, not only whether it shows now.
    int count = 0;
    for (const QList<QVariant>& change : changes)
        if (change.first().toString().contains(part)) ++count;
    return count;
}

} // namespace

class LiveStatusTest : public QObject {
    Q_OBJECT
private slots:
    void refusedConnectionNamesServerAndReason();
    void missingServerNamesTheSettingAndTheFile_data();
    void missingServerNamesTheSettingAndTheFile();
    void fullHistoryIsToldOncePerType_data();
    void fullHistoryIsToldOncePerType();
    void fullHistoryOfAnImportIsTold();
    void labelFollowsTheConnectionAcrossUntickAndRetick();
};

void LiveStatusTest::refusedConnectionNamesServerAndReason() {
    // The conf points at a port with no listener, so the click's connection is refused and no
    // recording is opened.
    LiveWindowRig live(QByteArray("TCP_SERVER=127.0.0.1\r\nTCP_PORT=") +
                       QByteArray::number(closedLoopbackPort()) + "\r\n");
    const QString server = QStringLiteral("127.0.0.1:%1").arg(live.rig.context.socket.port);
    live.box().click();

    QTRY_COMPARE_WITH_TIMEOUT(
        live.status(), QStringLiteral("Cannot connect to %1: connection refused").arg(server),
        LiveWaitMs);
    // The status comes from the refusal itself, within LiveWaitMs; the label changes only at a
    // tick, hence TickWaitMs.
    QTRY_COMPARE_WITH_TIMEOUT(live.label(), QStringLiteral("Error"), TickWaitMs);
    QVERIFY(!live.reception->isRecording());
}

void LiveStatusTest::missingServerNamesTheSettingAndTheFile_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("isConfWritten");
    QTest::addColumn<QString>("expected"); // %1: the folder of conf.ini
    // With no conf.ini the message lists every folder searched; with one written it names only the
    // keys that are missing or invalid, and port 70000 counts as invalid.
    QTest::newRow("no conf.ini")
        << QByteArray() << false
        << "No KISS server to connect to: no conf.ini found in %1, %1/config/takahe7, "
           "%1/etc/takahe7 (it needs TCP_SERVER and TCP_PORT)";
    QTest::newRow("neither key")
        << QByteArray("SCREENSHOT=YES\r\n") << true
        << "No KISS server to connect to: set TCP_SERVER and TCP_PORT in %1/conf.ini";
    QTest::newRow("no port") << QByteArray("TCP_SERVER=rxhost\r\n") << true
                             << "No KISS server to connect to: set TCP_PORT (1 to 65535) in "
                                "%1/conf.ini";
    QTest::newRow("port out of range")
        << QByteArray("TCP_SERVER=rxhost\r\nTCP_PORT=70000\r\n") << true
        << "No KISS server to connect to: set TCP_PORT (1 to 65535) in %1/conf.ini";
    QTest::newRow("no server") << QByteArray("TCP_PORT=8001\r\n") << true
                               << "No KISS server to connect to: set TCP_SERVER in %1/conf.ini";
}

void LiveStatusTest::missingServerNamesTheSettingAndTheFile() {
    QFETCH(QByteArray, conf);
    QFETCH(bool, isConfWritten);
    QFETCH(QString, expected);
    LiveWindowRig live(conf, isConfWritten);

    live.box().click();

    QCOMPARE(live.status(), expected.arg(live.folder.path()));
    // The click alone sets the status line; the label waits for a tick, which is run here
    // directly.
    live.reception->Timer1_Timer();
    QCOMPARE(live.label(), QStringLiteral("Error"));
}

void LiveStatusTest::fullHistoryIsToldOncePerType_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("notice");
    // The two notices differ only in whether frames past the limit still go to the recording.
    QTest::newRow("recording")
        << StandardConf
        << "EPS history full (1000 records): further EPS frames are kept in the recording but "
           "not shown";
    QTest::newRow("not recording")
        << StandardConf + "RECORD=NO\r\n"
        << "EPS history full (1000 records): further EPS frames are not shown";
}

void LiveStatusTest::fullHistoryIsToldOncePerType() {
    QFETCH(QByteArray, conf);
    QFETCH(QString, notice);
    LiveWindowRig live(conf);
    live.connectPeer();
    const QSignalSpy changes(&live.statusLine(), &QLineEdit::textChanged);

    // Exactly 1000 EPS frames fill the history without a notice; the 1001st brings it.
    live.send(framesOf(FrameType::Eps, 1000));
    QCOMPARE(timesShown(changes, QStringLiteral("history full")), 0);
    live.send(framesOf(FrameType::Eps, 1));
    QCOMPARE(live.status(), notice);
    // Told once: a later message (an export's, say) is not covered by the notice again.
    const QString later = QStringLiteral("/data/pass.csv has been written");
    // Setting the text by hand stands in for another message; later EPS frames past the limit must
    // not cover it with the notice again.
    live.statusLine().setText(later);
    live.send(framesOf(FrameType::Eps, 3) + framesOf(FrameType::Obc, 2));
    live.send(framesOf(FrameType::Eps, 1));

    QCOMPARE(live.status(), later);
    QCOMPARE(timesShown(changes, QStringLiteral("history full")), 1);
    QCOMPARE(live.rig.context.history.count(FrameType::Eps), std::size_t{1000});
    QCOMPARE(live.rig.context.history.count(FrameType::Obc), std::size_t{2});
    // The recording keeps every frame, including those dropped from the history: 1001 + 3 + 1 EPS
    // plus 2 OBC makes 1007.
    if (live.reception->isRecording())
        QCOMPARE(live.reception->recording().recording().framesRecorded(), std::uint64_t{1007});

    // A new connection clears the histories: a full one is told again.
    live.box().click();
    live.connectPeer();
    // The new connection emptied the histories, so the 1001st EPS frame brings the notice a second
    // time in the spy.
    live.send(framesOf(FrameType::Eps, 1001));
    QCOMPARE(live.status(), notice);
    QCOMPARE(timesShown(changes, QStringLiteral("history full")), 2);
}

void LiveStatusTest::fullHistoryOfAnImportIsTold() {
    WindowRig rig;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.kss"));
    // An import of 1002 OBC frames also hits the 1000-record limit; its notice has no recording
    // clause.
    QVERIFY(writeBytes(path, kissFileBytes(passParts({{FrameType::Obc, 1002, 1, 0}}))));

    rig.window.importFiles({path.toStdString()});

    QCOMPARE(rig.control<QLineEdit>(QStringLiteral("Text4")).text(),
             QStringLiteral("OBC history full (1000 records): further OBC frames are not shown"));
}

void LiveStatusTest::labelFollowsTheConnectionAcrossUntickAndRetick() {
    LiveWindowRig live;
    live.connectPeer();
    QTRY_COMPARE_WITH_TIMEOUT(live.label(), QStringLiteral("Connected"), TickWaitMs);

    // Unticking sets Closed at once and stops the timer; reticking starts the timer again.
    live.box().click();
    QCOMPARE(live.label(), QStringLiteral("Closed"));
    QVERIFY(!live.timer1().isActive());

    live.connectPeer();
    QVERIFY(live.timer1().isActive());
    QTRY_COMPARE_WITH_TIMEOUT(live.label(), QStringLiteral("Connected"), TickWaitMs);
    live.send(liveFrame(FrameType::Eps, 1));
    QCOMPARE(live.rig.context.history.count(FrameType::Eps), std::size_t{1});

    // The peer closing ends the connection's recording as well as changing the label.
    live.peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(live.label(), QStringLiteral("Peer is closing the connection"),
                              TickWaitMs);
    QVERIFY2(!live.reception->isRecording(), "the connection's recording is closed");
}

// QTEST_MAIN runs every private slot inside an application object; the moc include supplies the
// Q_OBJECT code for this class.
QTEST_MAIN(LiveStatusTest)
#include "live_status_test.moc"
