// Frames from a real loopback KISS server through the real socket, in every way a server
// delivers them; frames of no telemetry type; and what a new connection forgets.
#include "acquisition/kiss_deframer.h"
#include "acquisition/tcp_kiss_client.h"
#include "live_test_rig.h"
#include "support/delivery_situations.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

namespace takahe::test {

using takahe::decoding::FrameType;

namespace {

QString hexOf(const Bytes& bytes) {
    return QString::fromStdString(hexText(bytes));
}

} // namespace

class LiveFramesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_rig = std::make_unique<LiveRig>(); }
    void cleanup() { m_rig.reset(); }

    void framesAreDecoded_data();
    void framesAreDecoded();
    void frameOfNoTelemetryTypeRefreshesTheView_data();
    void frameOfNoTelemetryTypeRefreshesTheView();
    void partialFrameDoesNotOutliveItsConnection();
    void floodIsReadInBoundedChunks();

private:
    std::unique_ptr<LiveRig> m_rig;
};

void LiveFramesTest::framesAreDecoded_data() {
    QTest::addColumn<int>("situation");
    const std::vector<DeliverySituation>& situations = deliverySituations();
    for (std::size_t i = 0; i < situations.size(); ++i)
        QTest::newRow(situations[i].name.c_str()) << static_cast<int>(i);
}

// Each read that completes accepted frames refreshes the view once, however many it completes;
// a read that completes none leaves the view alone. Each accepted frame is logged with its bytes
// and kept in its type's history.
void LiveFramesTest::framesAreDecoded() {
    QFETCH(int, situation);
    const DeliverySituation& delivery =
        deliverySituations().at(static_cast<std::size_t>(situation));
    LiveRig& rig = *m_rig;

    std::size_t largestPartial = 0;
    QObject::connect(&rig.winsock(), &QTcpSocket::readyRead, &rig.winsock(), [&] {
        largestPartial = std::max(largestPartial, rig.pipeline->deframer().pendingBytes());
    });
    rig.connectPeer();
    int logLines = 0;
    int refreshes = 0;
    for (const ServerRead& read : delivery.reads) {
        const std::string rxBefore = rig.context.rxTimestamp;
        rig.send(toQByteArray(read.bytes));
        // A frame that was not accepted leaves the reception time as it was.
        if (read.framesAccepted == 0) QCOMPARE(rig.context.rxTimestamp, rxBefore);
        logLines += static_cast<int>(read.framesAccepted);
        refreshes += read.framesAccepted > 0 ? 1 : 0;
        QCOMPARE(rig.window->logLineCount(), logLines);
        QCOMPARE(rig.refreshes(), refreshes);
    }

    const std::vector<AcceptedFrame> accepted = delivery.acceptedFrames();
    const QStringList lines = rig.window->debugLog->toPlainText().split(QLatin1Char('\n'));
    std::map<FrameType, std::size_t> decoded;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        QVERIFY2(lines[static_cast<qsizetype>(i)].endsWith(QStringLiteral(" | ") +
                                                           hexOf(accepted[i].ax25)),
                 qPrintable(QStringLiteral("frame %1").arg(i)));
        if (accepted[i].decodedAs) ++decoded[*accepted[i].decodedAs];
    }
    for (const FrameType type : {FrameType::Obc, FrameType::Eps, FrameType::Adb, FrameType::Comms})
        QCOMPARE(rig.context.history.count(type), decoded[type]);
    QCOMPARE(rig.context.rxTimestamp.size(), accepted.empty() ? std::size_t{0} : std::size_t{23});
    QVERIFY(largestPartial <= takahe::acquisition::MaxKissFrameBytes);
}

void LiveFramesTest::frameOfNoTelemetryTypeRefreshesTheView_data() {
    QTest::addColumn<int>("typeByte");
    for (const int typeByte : {0, 5, 255}) QTest::addRow("type %d", typeByte) << typeByte;
}

// Logged and kept in no history, yet shown: the view is refreshed for it.
void LiveFramesTest::frameOfNoTelemetryTypeRefreshesTheView() {
    QFETCH(int, typeByte);
    LiveRig& rig = *m_rig;
    rig.connectPeer();
    rig.send(kissBytes(ax25Bytes(static_cast<std::uint8_t>(typeByte), 60)));
    QCOMPARE(rig.window->logLineCount(), 1);
    QCOMPARE(rig.refreshes(), 1);
    for (const FrameType type : {FrameType::Obc, FrameType::Eps, FrameType::Adb, FrameType::Comms})
        QCOMPARE(rig.context.history.count(type), std::size_t{0});
}

void LiveFramesTest::partialFrameDoesNotOutliveItsConnection() {
    LiveRig& rig = *m_rig;
    const QByteArray bytes = kissBytes(ax25Bytes(1, 60));
    const qsizetype headLength = 30; // holds the FrameType byte
    rig.connectPeer();
    rig.send(bytes.first(headLength));

    rig.window->connectBox->click();
    rig.connectPeer();
    QCOMPARE(rig.pipeline->deframer().pendingBytes(), std::size_t{0});
    // Joined to the head left over, the tail would make a whole frame.
    rig.send(bytes.sliced(headLength));
    QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{0});
    QCOMPARE(rig.window->logLineCount(), 0);

    rig.send(bytes);
    QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{1});
}

// A server that sends faster than the window decodes is held back by TCP: the client never
// takes more than a bounded chunk at once, whatever the server has sent, and loses nothing.
void LiveFramesTest::floodIsReadInBoundedChunks() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    std::size_t largestChunk = 0;
    std::size_t received = 0;
    acquisition::TcpKissClient client({"127.0.0.1", server.serverPort()},
                                      [&](std::span<const std::uint8_t> chunk) {
                                          largestChunk = std::max(largestChunk, chunk.size());
                                          received += chunk.size();
                                      });
    QVERIFY(client.open());
    QVERIFY(server.waitForNewConnection(SocketWaitMs));
    QTcpSocket& peer = *server.nextPendingConnection();
    const QByteArray flood(16 * 1024 * 1024, '\x42');
    peer.write(flood);
    QTRY_COMPARE_WITH_TIMEOUT(received, static_cast<std::size_t>(flood.size()), SocketWaitMs);
    QVERIFY2(largestChunk <= 256 * 1024, qPrintable(QString::number(largestChunk)));
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::LiveFramesTest)
#include "live_frames_test.moc"
