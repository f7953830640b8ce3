// What the window shows of a live pass: the newest record while the browser stands on the newest,
// the user's own position once the user scrolled back, record 1 after a file import, and the
// debug log joined line by line across batches.
#include "acquisition/kiss_unescape.h"
#include "live_window_rig.h"
#include "system/hex_text.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using takahe::decoding::FrameType;
using namespace takahe::test;

namespace {

// Renders bytes with the project's hex helper, in the same form the debug log uses after " | ".
QString hexOf(const Bytes& bytes) {
    std::string text;
    takahe::system::appendHex(text, bytes);
    return QString::fromStdString(text);
}

} // namespace

class LiveViewTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh window connected to its own loopback server. cleanup destroys it, so
    // no socket or recording carries over to the next test.
    void init() {
        m_live = std::make_unique<LiveWindowRig>();
        m_live->connectPeer();
    }
    void cleanup() { m_live.reset(); }

    void newestRecordIsShownWhileOnTheNewest_data();
    void newestRecordIsShownWhileOnTheNewest();
    void userPositionStaysUntilReturnedToTheEnd();
    void aLiveReadShowsItsRecordOnce();
    void fileImportStillEndsOnRecordOne();
    void debugLogLinesJoinAcrossSocketReads();
    void debugLogLinesJoinAcrossFiles();

private:
    [[nodiscard]] QScrollBar& scroll() const {
        return m_live->rig.control<QScrollBar>(QStringLiteral("HScroll1"));
    }
    [[nodiscard]] QString valueText(int channel) const {
        return m_live->rig.control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel)).text();
    }
    [[nodiscard]] QString counter() const {
        return m_live->rig.control<QLineEdit>(QStringLiteral("Text2")).text();
    }
    [[nodiscard]] QString timestampLine() const {
        return m_live->rig.control<QLabel>(QStringLiteral("Label4")).text();
    }
    // Looks up EPS record n in the shared history and formats it as Label4 shows it.
    [[nodiscard]] QString epsTimestamp(long long n) const {
        const auto* record = m_live->rig.context.history.find(FrameType::Eps, n);
        return QStringLiteral("RX Timestamp: ") + QString::fromStdString(record->rxTimestamp);
    }
    // Splits on newlines, so an empty log yields a list with one empty string.
    [[nodiscard]] QStringList logLines() const {
        return m_live->rig.control<QPlainTextEdit>(QStringLiteral("Text5"))
            .toPlainText()
            .split(QLatin1Char('\n'));
    }

    std::unique_ptr<LiveWindowRig> m_live;
};

// Frames of other types arrive in between: each sets the range to its own type's count on
// the way, which must not leave the browser behind.
void LiveViewTest::newestRecordIsShownWhileOnTheNewest_data() {
    QTest::addColumn<int>("channel"); // its type's Status
    QTest::addColumn<int>("typeByte");
    QTest::addColumn<int>("otherTypeByte");
    // Channel 40 shows the EPS Status and channel 0 the OBC Status, matching type bytes 2 and 1.
    QTest::newRow("EPS channel, OBC frames between") << 40 << 2 << 1;
    QTest::newRow("OBC channel, EPS frames between") << 0 << 1 << 2;
}

void LiveViewTest::newestRecordIsShownWhileOnTheNewest() {
    QFETCH(int, channel);
    QFETCH(int, typeByte);
    QFETCH(int, otherTypeByte);
    const auto type = static_cast<FrameType>(typeByte);
    const auto otherType = static_cast<FrameType>(otherTypeByte);
    m_live->rig.window.Option1_Click(channel);

    for (int n = 1; n <= 5; ++n) {
        QByteArray bytes = liveFrame(type, static_cast<std::uint8_t>(10 + n));
        // On even n, the watched frame sits between two frames of the other type in the same
        // write. For n = 2 that is other(99), type(12), other(98), and the test then expects "#2 /
        // 2" and the value 12.
        if (n % 2 == 0) bytes = liveFrame(otherType, 99) + bytes + liveFrame(otherType, 98);
        m_live->send(bytes);
        // "#position / count" with position equal to count means the browser followed the newest
        // record.
        QCOMPARE(counter(), QStringLiteral("#%1 / %1").arg(n));
        QCOMPARE(valueText(channel), QString::number(10 + n));
        if (type == FrameType::Eps) QCOMPARE(timestampLine(), epsTimestamp(n));
    }
}

void LiveViewTest::userPositionStaysUntilReturnedToTheEnd() {
    m_live->rig.window.Option1_Click(40);
    for (int n = 1; n <= 5; ++n)
        m_live->send(liveFrame(FrameType::Eps, static_cast<std::uint8_t>(n)));

    // Two steps back from record 5 leave the position at 3.
    scroll().triggerAction(QAbstractSlider::SliderSingleStepSub);
    scroll().triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(counter(), QStringLiteral("#3 / 5"));
    QCOMPARE(valueText(40), QStringLiteral("3"));

    // The OBC frame's record alone would pull the position down to 1.
    m_live->send(liveFrame(FrameType::Eps, 6) + liveFrame(FrameType::Obc, 7));
    m_live->send(liveFrame(FrameType::Eps, 8));
    // Two more EPS records make seven, while the position stays at 3 and the box keeps record 3's
    // value.
    QCOMPARE(counter(), QStringLiteral("#3 / 7"));
    QCOMPARE(valueText(40), QStringLiteral("3"));
    QCOMPARE(timestampLine(), epsTimestamp(3));

    // Moving to the maximum puts the browser on the newest again. The next frame, with status 9,
    // becomes record 8 and is followed.
    scroll().triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(counter(), QStringLiteral("#7 / 7"));
    m_live->send(liveFrame(FrameType::Eps, 9));
    QCOMPARE(counter(), QStringLiteral("#8 / 8"));
    QCOMPARE(valueText(40), QStringLiteral("9"));
    QCOMPARE(timestampLine(), epsTimestamp(8));
}

// Whatever the records of a read do to the range on the way, the boxes change once.
void LiveViewTest::aLiveReadShowsItsRecordOnce() {
    m_live->rig.window.Option1_Click(40);
    for (int n = 1; n <= 3; ++n)
        m_live->send(liveFrame(FrameType::Eps, static_cast<std::uint8_t>(n)));
    // The spy starts after the three earlier records, so it counts only the changes made by the
    // next read.
    const QSignalSpy changes(&m_live->rig.control<QLineEdit>(QStringLiteral("Text1(40)")),
                             &QLineEdit::textChanged);

    m_live->send(liveFrame(FrameType::Obc, 50) + liveFrame(FrameType::Eps, 4) +
                 liveFrame(FrameType::Obc, 51));

    // The OBC records on either side of the EPS one do not make the EPS box change more than once.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(valueText(40), QStringLiteral("4"));
}

void LiveViewTest::fileImportStillEndsOnRecordOne() {
    for (int n = 1; n <= 4; ++n)
        m_live->send(liveFrame(FrameType::Obc, static_cast<std::uint8_t>(n)));
    QCOMPARE(valueText(0), QStringLiteral("4"));
    const QString path = m_live->folder.filePath(QStringLiteral("pass.kss"));
    // The file holds three OBC records, the first of which shows 21.
    QVERIFY(writeBytes(path, kissFileBytes(passParts({{FrameType::Obc, 3, 21, 0}}))));

    m_live->rig.window.importFiles({path.toStdString()});

    // The count is 3, so the four live records are no longer counted, and the browser stands on
    // record 1 rather than on the newest.
    QCOMPARE(counter(), QStringLiteral("#1 / 3"));
    QCOMPARE(valueText(0), QStringLiteral("21"));
}

// The log takes a batch per pass of the event loop; a read's lines come in one batch, the next
// read's in another, and no two lines may run together where the batches meet.
void LiveViewTest::debugLogLinesJoinAcrossSocketReads() {
    const auto& history = m_live->rig.context.history;
    QStringList expected;
    // Builds the expected log line for record n of a type: its receive timestamp, " | ", and the
    // hex of the telemetry part without its first byte.
    const auto expectLine = [&](FrameType type, long long n, std::uint8_t status) {
        const Bytes part = telemetryPart(type, status);
        expected.append(QString::fromStdString(history.find(type, n)->rxTimestamp) +
                        QStringLiteral(" | ") + hexOf(Bytes(part.begin() + 1, part.end())));
    };

    m_live->send(liveFrame(FrameType::Eps, 1));
    expectLine(FrameType::Eps, 1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(logLines(), expected, LiveWaitMs);
    // Record numbers count per type, so this OBC frame is OBC record 1 while the EPS frame is EPS
    // record 2.
    m_live->send(liveFrame(FrameType::Obc, 2) + liveFrame(FrameType::Eps, 3));
    expectLine(FrameType::Obc, 1, 2);
    expectLine(FrameType::Eps, 2, 3);
    QTRY_COMPARE_WITH_TIMEOUT(logLines(), expected, LiveWaitMs);
    m_live->send(liveFrame(FrameType::Adb, 4));
    expectLine(FrameType::Adb, 1, 4);
    QTRY_COMPARE_WITH_TIMEOUT(logLines(), expected, LiveWaitMs);
}

void LiveViewTest::debugLogLinesJoinAcrossFiles() {
    const std::vector<PassRecords> firstFile{{FrameType::Eps, 2, 1, 0}};
    const std::vector<PassRecords> secondFile{{FrameType::Obc, 1, 3, 10},
                                              {FrameType::Adb, 1, 4, 11}};
    QStringList expected;
    std::vector<std::string> paths;
    for (const auto& [name, groups] :
         {std::pair{"a.kss", firstFile}, std::pair{"b.kss", secondFile}}) {
        const std::vector<Bytes> parts = passParts(groups);
        // The parts come in pairs: a text part followed by its data part, giving two expected log
        // lines per pair.
        for (std::size_t i = 0; i < parts.size(); i += 2) {
            const Bytes& data = parts[i + 1];
            // The first line of a pair names the data part's length in bytes. The second holds the
            // text part without its first byte, " | ", and the data's hex without its first byte.
            expected.append(QStringLiteral(" | len:  | %1").arg(data.size()));
            expected.append(QString::fromLatin1(reinterpret_cast<const char*>(parts[i].data()) + 1,
                                                static_cast<qsizetype>(parts[i].size() - 1)) +
                            QStringLiteral(" | ") + hexOf(Bytes(data.begin() + 1, data.end())));
        }
        const QString path = m_live->folder.filePath(QString::fromLatin1(name));
        QVERIFY(writeBytes(path, kissFileBytes(parts)));
        paths.push_back(path.toStdString());
    }

    // Both files go in one import, so the second file's lines must follow the first's with none
    // run together.
    m_live->rig.window.importFiles(paths);

    // Compared once, not retried: the import's lines must already be in the log when importFiles
    // returns.
    QCOMPARE(logLines(), expected);
}

QTEST_MAIN(LiveViewTest)
#include "live_view_test.moc"
#include "system/hex_text.h"
