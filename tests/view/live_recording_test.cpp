// The window's recordings of live connections against a real loopback server: imported, a
// recording gives the records shown live at the same times; RECORD=NO; one file per connection;
// a write failure told once while reception goes on; the file's mode; the default folder.
#include "live_window_rig.h"
#include "support/files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

using takahe::decoding::FrameType;
using takahe::decoding::TelemetryRecord;
using namespace takahe::test;

namespace {

constexpr std::array AllTypes{FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps};

// Milliseconds since the epoch of "yyyy-MM-dd HH:mm:ss.fff", with or without " UTC" after it.
qint64 receptionMs(const std::string& rxTimestamp) {
    const QDateTime parsed =
        QDateTime::fromString(QString::fromLatin1(rxTimestamp.substr(0, 23).c_str()),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Every record of every history, in record order.
std::vector<std::vector<TelemetryRecord>> allRecords(const takahe::context::Context& context) {
    std::vector<std::vector<TelemetryRecord>> records;
    for (const FrameType type : AllTypes) {
        records.emplace_back();
        for (std::size_t n = 1; n <= context.history.count(type); ++n)
            records.back().push_back(*context.history.find(type, static_cast<long long>(n)));
    }
    return records;
}

// A frame with another KISS command byte: the live road takes any command byte for data.
QByteArray liveFrameWithCommand(char command, FrameType type, std::uint8_t status) {
    QByteArray frame = liveFrame(type, status);
    frame[1] = command;
    return frame;
}

// Imports earlier.kss, then receives an OBC frame live and chooses "Write CSV".
void writeCsvOfALiveSessionAfterAnImport(LiveWindowRig& live) {
    const QString imported = live.folder.filePath(QStringLiteral("earlier.kss"));
    QVERIFY(writeBytes(imported, kissFileBytes(passParts({{FrameType::Obc, 2, 7, 0}}))));
    live.rig.window.importFiles({imported.toStdString()});
    live.connectPeer();
    live.send(liveFrame(FrameType::Obc, 1));
    live.rig.control<QAction>(QStringLiteral("WriteCSVFile")).trigger();
}

} // namespace

class LiveRecordingTest : public QObject {
    Q_OBJECT
private slots:
    void recordingImportsAsTheRecordsShownLive();
    void statusLineNamesTheRecording();
    void recordNoWritesNothing();
    void eachConnectionHasItsOwnFile();
    void writeFailureIsToldOnceAndReceptionGoesOn();
    void recordingIsReadableByOthersUnderTheUsualUmask();
    void defaultFolderIsInTheUsersDataFolder();
    void exportsOfALiveSessionAreNamedAfterItsRecording();
    void exportsOfALiveSessionWithoutRecordingHaveNoInputFile();
};

void LiveRecordingTest::recordingImportsAsTheRecordsShownLive() {
    LiveWindowRig live;
    live.connectPeer();
    const QByteArray comms = liveFrame(FrameType::Comms, 5);
    live.send(liveFrame(FrameType::Obc, 1) + liveFrame(FrameType::Eps, 2));
    // Decoded live whatever its command byte; a file would take 9 for a timestamp.
    live.send(liveFrameWithCommand(9, FrameType::Adb, 3));
    live.send(kissFileBytes({Bytes(20, 0x41)})); // too short to decode, received all the same
    live.send(comms.first(60));
    live.send(comms.sliced(60) + liveFrame(FrameType::Obc, 0xC0)); // FEND as a value
    const auto shownLive = allRecords(live.rig.context);
    QCOMPARE(live.rig.context.history.count(FrameType::Obc), std::size_t{2});
    live.box().click(); // the connection ends; its recording is closed

    QCOMPARE(live.recordings().size(), 1);
    live.rig.window.importFiles({live.recordings().first().toStdString()});

    const auto imported = allRecords(live.rig.context);
    for (std::size_t slot = 0; slot < AllTypes.size(); ++slot) {
        QCOMPARE(imported[slot].size(), shownLive[slot].size());
        for (std::size_t r = 0; r < shownLive[slot].size(); ++r) {
            QCOMPARE(imported[slot][r].values, shownLive[slot][r].values);
            QCOMPARE(imported[slot][r].rxTimestamp.size(), std::size_t{27}); // "... UTC"
            QCOMPARE(receptionMs(imported[slot][r].rxTimestamp),
                     receptionMs(shownLive[slot][r].rxTimestamp));
        }
    }
}

void LiveRecordingTest::statusLineNamesTheRecording() {
    LiveWindowRig live;
    live.connectPeer();

    QCOMPARE(live.recordings().size(), 1);
    QCOMPARE(live.status(), QStringLiteral("Connected to %1, recording to %2")
                                .arg(live.serverText(), live.recordings().first()));
    QVERIFY(QFileInfo(live.recordings().first())
                .fileName()
                .contains(QRegularExpression(QStringLiteral("^takahe7-\\d{8}-\\d{6}\\.kss$"))));
    QVERIFY(live.reception->isRecording());
}

void LiveRecordingTest::recordNoWritesNothing() {
    LiveWindowRig live(StandardConf + "record = no\r\n");
    live.connectPeer();
    live.send(liveFrame(FrameType::Eps, 1) + liveFrame(FrameType::Obc, 2));

    QCOMPARE(live.status(),
             QStringLiteral("Connected to %1, not recording (RECORD=NO)").arg(live.serverText()));
    QCOMPARE(live.rig.context.history.count(FrameType::Eps), std::size_t{1});
    QVERIFY(!live.reception->isRecording());
    QVERIFY(!QFileInfo::exists(live.recordingsFolder()));
}

void LiveRecordingTest::eachConnectionHasItsOwnFile() {
    LiveWindowRig live;
    live.connectPeer();
    live.send(liveFrame(FrameType::Eps, 1));
    live.box().click();
    live.connectPeer(); // most likely within the same second: the name gets a number
    live.send(liveFrame(FrameType::Eps, 2) + liveFrame(FrameType::Eps, 3));
    live.box().click();

    const QStringList recordings = live.recordings();
    QCOMPARE(recordings.size(), 2);
    std::vector<std::size_t> counts;
    for (const QString& path : recordings) {
        live.rig.window.importFiles({path.toStdString()});
        counts.push_back(live.rig.context.history.count(FrameType::Eps));
    }
    // Sorted by name, as an import takes them, the first connection's file comes first.
    QCOMPARE(counts, (std::vector<std::size_t>{1, 2}));
}

void LiveRecordingTest::writeFailureIsToldOnceAndReceptionGoesOn() {
    LiveWindowRig live;
    live.connectPeer();
    QCOMPARE(live.recordings().size(), 1);
    const QString recording = live.recordings().first();
    const QSignalSpy statusChanges(&live.statusLine(), &QLineEdit::textChanged);
    {
        // Room for about three recorded EPS frames.
        const FileSizeLimit limit(500);
        for (int status = 1; status <= 8; ++status)
            live.send(liveFrame(FrameType::Eps, static_cast<std::uint8_t>(status)));
    }

    QCOMPARE(live.status(), QStringLiteral("Recording stopped: %1: File too large; frames are "
                                           "still decoded and shown")
                                .arg(recording));
    QCOMPARE(statusChanges.count(), 1);
    QCOMPARE(live.rig.context.history.count(FrameType::Eps), std::size_t{8});
    QVERIFY(!live.reception->isRecording());
    live.send(liveFrame(FrameType::Eps, 9));
    QCOMPARE(live.rig.context.history.count(FrameType::Eps), std::size_t{9});
    QCOMPARE(statusChanges.count(), 1);
}

void LiveRecordingTest::recordingIsReadableByOthersUnderTheUsualUmask() {
    const mode_t oldMask = ::umask(022);
    LiveWindowRig live;
    live.connectPeer();
    live.send(liveFrame(FrameType::Eps, 1));
    ::umask(oldMask);

    QCOMPARE(live.recordings().size(), 1);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(live.recordings().first()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t{0644});
}

void LiveRecordingTest::defaultFolderIsInTheUsersDataFolder() {
    // The rig points $XDG_DATA_HOME at data/ in its folder.
    LiveWindowRig live("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%PORT%\r\n");
    const QString expectedFolder = live.folder.filePath(QStringLiteral("data/takahe7/recordings/"));
    QCOMPARE(takahe::view::defaultRecordingsFolder(), expectedFolder);
    live.connectPeer();
    live.send(liveFrame(FrameType::Eps, 1));

    QVERIFY2(live.status().contains(QStringLiteral(", recording to ") + expectedFolder +
                                    QStringLiteral("takahe7-")),
             qPrintable(live.status()));
    QCOMPARE(QDir(expectedFolder).entryList(QDir::Files).size(), 1);
}

// A file imported before the connection keeps its CSV file: the live rows go beside the
// recording, which imports as them.
void LiveRecordingTest::exportsOfALiveSessionAreNamedAfterItsRecording() {
    LiveWindowRig live;
    writeCsvOfALiveSessionAfterAnImport(live);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(live.recordings().size(), 1);
    QString csvPath = live.recordings().first();
    csvPath.replace(QRegularExpression(QStringLiteral("\\.kss$")), QStringLiteral(".csv"));
    QCOMPARE(live.status(), csvPath + QStringLiteral(" has been written"));
    QVERIFY(!QFileInfo::exists(live.folder.filePath(QStringLiteral("earlier.csv"))));
}

void LiveRecordingTest::exportsOfALiveSessionWithoutRecordingHaveNoInputFile() {
    LiveWindowRig live(StandardConf + "record = no\r\n");
    writeCsvOfALiveSessionAfterAnImport(live);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(live.status(), QStringLiteral("no input file"));
    QVERIFY(!QFileInfo::exists(live.folder.filePath(QStringLiteral("earlier.csv"))));
}

QTEST_MAIN(LiveRecordingTest)
#include "live_recording_test.moc"
