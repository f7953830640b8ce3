// The window with SIDS_SUBMIT=YES: frames from a loopback KISS server reach a loopback HTTP
// server, imported files do not, the status line shows counts and refusals, and settings that
// are missing or wrong send nothing at all.
#include "support/loopback_http_server.h"
#include "support/qt_bytes.h"
#include "view/live_reception.h"
#include "view/live_submission.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace takahe::test {
namespace {

constexpr int SocketWaitMs = 5000;
// The status line is refreshed once a second.
constexpr int StatusWaitMs = 5000;

// Keys that pass every check the settings test exercises: the URL of the loopback HTTP server, a
// callsign, a latitude and a longitude within range, with isSubmitWanted turning submission on.
// The tests spoil single fields of this set to provoke each complaint.
context::SidsKeys stationKeys(const LoopbackHttpServer& http) {
    context::SidsKeys keys;
    keys.url = http.url();
    keys.noradId = "43880";
    keys.callsign = "ZL1ABC";
    keys.latitude = "-36.8485";
    keys.longitude = "174.7633";
    keys.isSubmitWanted = true;
    return keys;
}

// Cuts the frame field out of each form-encoded request body, in arrival order. The field is the
// text after "&frame=" (7 characters) up to the next '&'. When no '&' follows, end is npos, and
// substr clamps the huge length to the rest of the body.
std::vector<std::string> submittedFrames(const LoopbackHttpServer& http) {
    std::vector<std::string> frames;
    for (const HttpRequest& request : http.requests()) {
        const auto start = request.body.find("&frame=");
        const auto end = request.body.find('&', start + 1);
        frames.push_back(request.body.substr(start + 7, end - start - 7));
    }
    return frames;
}

// A window configured for a loopback KISS server and the given SiDS keys; its recordings stay in
// a folder of the test's own.
class SubmissionRig {
public:
    // The KISS server listens before the configuration is built, so that serverPort() gives the
    // bound port. The configuration is applied before live reception starts, and the reception
    // pointer it returns stays owned by the window.
    explicit SubmissionRig(const context::SidsKeys& keys) {
        kiss.listen(QHostAddress::LocalHost);
        context::ConfigIni config;
        config.tcpServer = "127.0.0.1";
        config.tcpPort = kiss.serverPort();
        config.recordPath = recordings.path().toStdString();
        config.sids = keys;
        windowRig->window.applyConfiguration(config);
        reception = &windowRig->window.startLiveReception();
    }

    // Clicking Check5 makes the window connect. The test then waits for the server to see the
    // connection and keeps the accepted socket as the peer it writes through.
    void connectPeer() {
        windowRig->control<QCheckBox>(QStringLiteral("Check5")).click();
        QTRY_VERIFY_WITH_TIMEOUT(kiss.hasPendingConnections(), SocketWaitMs);
        peer = kiss.nextPendingConnection();
    }

    // One write of the server; returns when the window has read all of it.
    void send(const Bytes& bytes) {
        QVERIFY(peer);
        peer->write(toQByteArray(bytes));
        peer->flush();
        // written is the running total the window must have read. Comparing it with bytesReceived
        // makes each send wait for its own bytes on top of every earlier one.
        written += bytes.size();
        QTRY_COMPARE_WITH_TIMEOUT(reception->client().bytesReceived(), written, SocketWaitMs);
    }

    [[nodiscard]] QString statusLine() {
        return windowRig->control<QLineEdit>(QStringLiteral("Text4")).text();
    }

    // Declared first so it is destroyed last, after the window in windowRig that records into it.
    QTemporaryDir recordings;
    QTcpServer kiss;
    QPointer<QTcpSocket> peer; // owned by the server
    std::uint64_t written = 0;
    // Held by pointer so that a test can destroy the window early, as the closing test does with
    // reset().
    std::unique_ptr<WindowRig> windowRig = std::make_unique<WindowRig>();
    view::LiveReception* reception = nullptr; // owned by the window
};

} // namespace

class LiveSubmissionTest : public QObject {
    Q_OBJECT
private slots:
    void liveTelemetryFramesAreSubmittedAndCounted();
    void importedFilesAreNotSubmitted();
    void refusalIsShownWithTheServersReason();
    void settingsProblemsAreNamedAndNothingIsSent_data();
    void settingsProblemsAreNamedAndNothingIsSent();
    void closingWithTheServerAwayDropsTheQueue();
    void statusText_data();
    void statusText();
};

// Of the three frames in the first write, only the first reaches the HTTP server: the type-7 frame
// and the 44-byte type-1 frame are not submitted. With the EPS frame, that makes exactly two
// requests, in order, each carrying its frame as hex text.
void LiveSubmissionTest::liveTelemetryFramesAreSubmittedAndCounted() {
    LoopbackHttpServer http;
    SubmissionRig rig(stationKeys(http));
    rig.connectPeer();
    const Bytes obc = ax25Frame(1, 60, 1);
    const Bytes eps = ax25Frame(2, 140, 2);
    rig.send(concat({kissFrame(obc), kissFrame(ax25Frame(7, 60)), kissFrame(ax25Frame(1, 44))}));
    rig.send(kissFrame(eps));
    QVERIFY(http.waitForRequests(2));
    QCOMPARE(submittedFrames(http), (std::vector<std::string>{hexText(obc), hexText(eps)}));
    // The counts appear only after the status refresh, so the comparison retries until
    // StatusWaitMs.
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusLine(), QStringLiteral("SiDS: 2 sent, 0 failed, 0 queued"),
                              StatusWaitMs);
}

void LiveSubmissionTest::importedFilesAreNotSubmitted() {
    LoopbackHttpServer http;
    SubmissionRig rig(stationKeys(http));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pass.kss"));
    // A pass file of three OBC records, imported while no socket is connected yet.
    QVERIFY(writeBytes(path, kissFileBytes(passParts({{decoding::FrameType::Obc, 3}}))));
    rig.windowRig->window.importFiles({path.toStdString()});

    // The live frame goes after anything the import could have queued.
    rig.connectPeer();
    const Bytes live = ax25Frame(3, 60, 5);
    rig.send(kissFrame(live));
    QVERIFY(http.waitForRequests(1));
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusLine(), QStringLiteral("SiDS: 1 sent, 0 failed, 0 queued"),
                              StatusWaitMs);
    // Exactly one request, holding the live frame, so none of the three imported records was
    // submitted.
    QCOMPARE(submittedFrames(http), std::vector<std::string>{hexText(live)});
}

void LiveSubmissionTest::refusalIsShownWithTheServersReason() {
    LoopbackHttpServer http;
    // Every request gets this 400 answer. The status line is expected to carry only the first line
    // of the body, without "more".
    http.setDefaultAnswer({400, "Bad Request", "frame: not a TAKAHE-7 frame\nmore", {}});
    SubmissionRig rig(stationKeys(http));
    rig.connectPeer();
    rig.send(concat({kissFrame(ax25Frame(1, 60, 1)), kissFrame(ax25Frame(1, 60, 2))}));
    QVERIFY(http.waitForRequests(2));
    // The refusal text shows first. The following comparison then expects both frames counted as
    // failed, with none left queued.
    QTRY_COMPARE_WITH_TIMEOUT(
        rig.statusLine(),
        QStringLiteral(
            "SiDS: server refused a frame: 400 Bad Request: frame: not a TAKAHE-7 frame"),
        StatusWaitMs);
    // Once said, the reason gives way to the counts.
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusLine(), QStringLiteral("SiDS: 0 sent, 2 failed, 0 queued"),
                              StatusWaitMs);
}

// broken picks which settings to spoil. The expected line is empty when submission is simply not
// asked for. Otherwise it lists each bad key with its complaint, joined by "; ".
void LiveSubmissionTest::settingsProblemsAreNamedAndNothingIsSent_data() {
    QTest::addColumn<int>("broken");
    QTest::addColumn<QString>("statusLine");
    QTest::newRow("submission not asked for") << 0 << QString();
    QTest::newRow("latitude no number")
        << 1 << QStringLiteral("SiDS submission off: SIDS_LATITUDE: not a number from -90 to 90");
    QTest::newRow("url and callsign missing")
        << 2 << QStringLiteral("SiDS submission off: SIDS_URL: missing; SIDS_CALLSIGN: missing");
}

void LiveSubmissionTest::settingsProblemsAreNamedAndNothingIsSent() {
    QFETCH(int, broken);
    QFETCH(QString, statusLine);
    LoopbackHttpServer http;
    context::SidsKeys keys = stationKeys(http);
    if (broken == 0) keys.isSubmitWanted = false;
    if (broken == 1) keys.latitude = "north";
    if (broken == 2) {
        keys.url.reset();
        keys.callsign.reset();
    }
    SubmissionRig rig(keys);
    // Checked before any frame arrives: the complaint is already shown once reception has started.
    QCOMPARE(rig.statusLine(), statusLine);
    rig.connectPeer();
    rig.send(kissFrame(ax25Frame(1, 60, 1)));
    // Decoded: the record counter names the one record.
    QVERIFY(rig.windowRig->control<QLineEdit>(QStringLiteral("Text2"))
                .text()
                .endsWith(QStringLiteral(" / 1")));
    // No submitter exists that could send it later, nor counts in the status line.
    QVERIFY(http.requests().empty());
    // QVERIFY2 prints the actual status line when the check fails.
    QVERIFY2(!rig.statusLine().startsWith(QStringLiteral("SiDS: ")), qPrintable(rig.statusLine()));
}

// The window's end waits for the queue a few seconds at most, then drops what is left.
void LiveSubmissionTest::closingWithTheServerAwayDropsTheQueue() {
    LoopbackHttpServer http;
    // Stopping the server before the rig takes its URL leaves requests with nowhere to go. The
    // frame therefore stays queued, and the status line names a waiting reason.
    http.stop();
    SubmissionRig rig(stationKeys(http));
    rig.connectPeer();
    rig.send(kissFrame(ax25Frame(1, 60, 1)));
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.statusLine().startsWith(QStringLiteral("SiDS: 0 sent, 0 failed, 1 queued (waiting: ")),
        StatusWaitMs);
    // Destroys the window while one frame is still queued. The stopped server must have received
    // no request.
    rig.windowRig.reset();
    QVERIFY(http.requests().empty());
}

void LiveSubmissionTest::statusText_data() {
    QTest::addColumn<quint64>("sent");
    QTest::addColumn<quint64>("refused");
    QTest::addColumn<quint64>("queueFull");
    QTest::addColumn<quint64>("queued");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    // failed is refused plus queueFull: 1 + 2 = 3 here. The reason is empty, so nothing follows
    // the counts.
    QTest::newRow("counts") << quint64{12} << quint64{1} << quint64{2} << quint64{3} << QString()
                            << QStringLiteral("SiDS: 12 sent, 3 failed, 3 queued");
    QTest::newRow("waiting") << quint64{0} << quint64{0} << quint64{0} << quint64{4}
                             << QStringLiteral("503 Service Unavailable")
                             << QStringLiteral(
                                    "SiDS: 0 sent, 0 failed, 4 queued (waiting: 503 Service "
                                    "Unavailable)");
    // With 0 queued, the reason "timeout" is left out of the text, though it is passed in.
    QTest::newRow("reason of an empty queue is old")
        << quint64{5} << quint64{0} << quint64{0} << quint64{0} << QStringLiteral("timeout")
        << QStringLiteral("SiDS: 5 sent, 0 failed, 0 queued");
}

void LiveSubmissionTest::statusText() {
    QFETCH(quint64, sent);
    QFETCH(quint64, refused);
    QFETCH(quint64, queueFull);
    QFETCH(quint64, queued);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    // Designated initializers tie each column to its counter by name rather than by position.
    const uplink::SidsCounts counts{
        .sent = sent, .refused = refused, .queueFull = queueFull, .queued = queued};
    QCOMPARE(view::submissionStatusText(counts, reason.toStdString()), text);
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::LiveSubmissionTest)
#include "live_submission_test.moc"
