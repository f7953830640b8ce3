// Frames from a real loopback KISS server through the real socket: joined, split, garbage,
// oversized, too short, and what a new connection forgets.
#include "acquisition/kiss_deframer.h"
#include "live_test_rig.h"

#include <QByteArrayList>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <cstddef>

namespace takahe::test {

using takahe::decoding::FrameType;

namespace {

// A complete OBC frame: 45 AX.25 bytes, its last field ending at byte 45. The OBC fields hold
// FEND and FESC bytes, so splits fall inside escape sequences too.
QByteArray escapedObcFrame() {
    QByteArray frame = ax25Bytes(1, 45);
    frame[40] = static_cast<char>(0xC0); // byte 41: channel 7, one byte
    frame[41] = static_cast<char>(0xDB); // bytes 42-43: channel 8, thousandths
    frame[42] = static_cast<char>(0xDD);
    frame[43] = static_cast<char>(0xDB); // bytes 44-45: channel 9
    frame[44] = static_cast<char>(0xDC);
    return frame;
}

QByteArray framesOf(std::initializer_list<QByteArray> ax25Frames) {
    QByteArray bytes;
    for (const QByteArray& frame : ax25Frames) bytes += kissBytes(frame);
    return bytes;
}

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

class LiveFramesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_rig = std::make_unique<LiveRig>(); }
    void cleanup() { m_rig.reset(); }

    void framesAreDecoded_data();
    void framesAreDecoded();
    void splitFrameIsJoined_data();
    void splitFrameIsJoined();
    void partialFrameDoesNotOutliveItsConnection();

private:
    std::unique_ptr<LiveRig> m_rig;
};

void LiveFramesTest::framesAreDecoded_data() {
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<int>("obc");
    QTest::addColumn<int>("eps");
    QTest::addColumn<int>("adb");
    QTest::addColumn<int>("comms");
    QTest::addColumn<int>("logLines");
    QTest::addColumn<int>("refreshes");

    const QByteArray obc = ax25Bytes(1, 60, 1);
    const QByteArray eps = ax25Bytes(2, 120, 2);
    const QByteArray adb = ax25Bytes(3, 60, 3);
    const QByteArray comms = ax25Bytes(4, 80, 4);

    QTest::newRow("one frame per write")
        << QByteArrayList{kissBytes(obc), kissBytes(eps), kissBytes(adb), kissBytes(comms)} << 1
        << 1 << 1 << 1 << 4 << 4;
    QTest::newRow("several frames in one write cost one refresh")
        << QByteArrayList{framesOf({obc, eps, adb, comms, obc, escapedObcFrame()})} << 3 << 1 << 1
        << 1 << 6 << 1;
    QTest::newRow("server without opening FENDs")
        << QByteArrayList{QByteArray(1, '\0') + obc + Fend + QByteArray(1, '\0') + eps + Fend} << 1
        << 1 << 0 << 0 << 2 << 1;
    QTest::newRow("44 AX.25 bytes leave no trace")
        << QByteArrayList{kissBytes(ax25Bytes(1, 44))} << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("complete OBC frame of 45 AX.25 bytes")
        << QByteArrayList{kissBytes(ax25Bytes(1, 45))} << 1 << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("type 0 refreshes the view")
        << QByteArrayList{kissBytes(ax25Bytes(0, 60))} << 0 << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("type 5 refreshes the view")
        << QByteArrayList{kissBytes(ax25Bytes(5, 60))} << 0 << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("type 255 refreshes the view")
        << QByteArrayList{kissBytes(ax25Bytes(255, 60))} << 0 << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("short garbage between FENDs, then a frame")
        << QByteArrayList{QByteArray(1, Fend) + noise(20) + Fend + Fend + noise(7) + Fend + "\xDB" +
                              Fend + "\xDB\xDC\xDB" + Fend,
                          kissBytes(eps)}
        << 0 << 1 << 0 << 0 << 1 << 1;
    QTest::newRow("garbage before the first FEND, then a frame")
        << QByteArrayList{noise(30), kissBytes(adb)} << 0 << 0 << 1 << 0 << 1 << 1;
    QTest::newRow("unterminated frame past the size limit, then a frame")
        << QByteArrayList{QByteArray(1, Fend) + QByteArray(1, '\0') + noise(20000), noise(20000),
                          noise(5000), kissBytes(comms)}
        << 0 << 0 << 0 << 1 << 1 << 1;
}

void LiveFramesTest::framesAreDecoded() {
    QFETCH(QByteArrayList, writes);
    QFETCH(int, obc);
    QFETCH(int, eps);
    QFETCH(int, adb);
    QFETCH(int, comms);
    QFETCH(int, logLines);
    QFETCH(int, refreshes);
    LiveRig& rig = *m_rig;

    std::size_t largestPartial = 0;
    QObject::connect(&rig.winsock(), &QTcpSocket::readyRead, &rig.winsock(), [&] {
        largestPartial = std::max(largestPartial, rig.pipeline->deframer().pendingBytes());
    });
    rig.connectPeer();
    for (const QByteArray& bytes : writes) rig.send(bytes);

    const auto& history = rig.context.history;
    QCOMPARE(history.count(FrameType::Obc), static_cast<std::size_t>(obc));
    QCOMPARE(history.count(FrameType::Eps), static_cast<std::size_t>(eps));
    QCOMPARE(history.count(FrameType::Adb), static_cast<std::size_t>(adb));
    QCOMPARE(history.count(FrameType::Comms), static_cast<std::size_t>(comms));
    QCOMPARE(rig.window->logLineCount(), logLines);
    QCOMPARE(rig.refreshes(), refreshes);
    // A frame that was not accepted leaves the reception time as it was.
    QCOMPARE(rig.context.rxTimestamp.empty(), logLines == 0);
    QVERIFY(largestPartial <= takahe::acquisition::MaxKissFrameBytes);
}

void LiveFramesTest::splitFrameIsJoined_data() {
    QTest::addColumn<int>("splitAt");
    const qsizetype length = kissBytes(escapedObcFrame()).size();
    for (int splitAt = 1; splitAt < length; ++splitAt)
        QTest::addRow("split after byte %d", splitAt) << splitAt;
}

void LiveFramesTest::splitFrameIsJoined() {
    QFETCH(int, splitAt);
    LiveRig& rig = *m_rig;
    const QByteArray ax25 = escapedObcFrame();
    const QByteArray bytes = kissBytes(ax25);

    rig.connectPeer();
    rig.send(bytes.first(splitAt));
    QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{0});
    QCOMPARE(rig.window->logLineCount(), 0);
    QCOMPARE(rig.refreshes(), 0);

    rig.send(bytes.sliced(splitAt));
    QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{1});
    QCOMPARE(rig.refreshes(), 1);
    const auto* record = rig.context.history.find(FrameType::Obc, 1);
    QVERIFY(record != nullptr);
    QCOMPARE(record->values[7], 192.0);
    QCOMPARE(record->values[8], 56.285);
    QCOMPARE(record->values[9], 56284.0);
    QCOMPARE(record->rxTimestamp.size(), std::size_t{23});
    const QString rxTimestamp = QString::fromStdString(rig.context.rxTimestamp);
    QCOMPARE(rig.window->debugLog->toPlainText(), rxTimestamp + " | " + hexOf(ax25));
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

} // namespace takahe::test

QTEST_MAIN(takahe::test::LiveFramesTest)
#include "live_frames_test.moc"
