// Every message readable: the status bar's fields say the connection, the recording, SiDS and
// the archive at once, each turning the warning colour while it fails; the status line's
// messages stay readable in a list with their UTC times; the debug log keeps its newest lines.
#include "live_window_rig.h"
#include "view/chart_span_control.h"
#include "view/debug_log.h"
#include "view/span_chart.h"
#include "view/status_bar.h"

#include <QAccessible>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

namespace takahe::test {

using decoding::FrameType;

class StationStatusTest : public QObject {
    Q_OBJECT

private slots:
    void bothMessagesOfASettingsProblemAndAConnectionCanBeRead();
    void fieldsFollowTheConnectionAndTheRecording();
    void messageListKeepsTheNewestWithTheirTimes();
    void debugLogKeepsItsNewestLinesAndSaysSo();
    void everyStatusTextIsReadByAssistiveTools();

private:
    static QLabel& field(WindowRig& rig, const char* name) {
        return rig.control<QLabel>(QString::fromLatin1(name));
    }
    static bool isWarning(const QLabel& label) {
        return label.palette().color(QPalette::Window) == QColor(view::WarningGround);
    }
};

// The connection's line replaces the SiDS problem in the status line, yet both stay readable:
// in the message list, and as the SiDS field's warning beside the connection's field.
void StationStatusTest::bothMessagesOfASettingsProblemAndAConnectionCanBeRead() {
    LiveWindowRig live(StandardConf + "SIDS_SUBMIT=YES\r\nSIDS_URL=ftp://nowhere/\r\n");
    live.connectPeer();
    QVERIFY(live.status().startsWith(QStringLiteral("Connected to ")));

    live.rig.control<QLineEdit>(QStringLiteral("Text4")).setFocus();
    QTest::mouseClick(&live.statusLine(), Qt::LeftButton);
    auto* list = live.rig.window.statusHistory().messageList();
    QVERIFY(list != nullptr);
    QCOMPARE(list->accessibleDescription(), QStringLiteral("Messages"));
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts.append(list->item(row)->text());
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("SiDS submission off: SIDS_URL: ")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Connected to ") + live.serverText()), qPrintable(all));

    QLabel& sids = field(live.rig, "SidsStatus");
    QTRY_COMPARE(sids.text(), QStringLiteral("SiDS off: settings invalid"));
    QVERIFY(isWarning(sids));
    QTRY_VERIFY(field(live.rig, "ConnectionStatus").text().contains(QStringLiteral("Connected")));
    QVERIFY(!isWarning(field(live.rig, "ConnectionStatus")));
}

void StationStatusTest::fieldsFollowTheConnectionAndTheRecording() {
    LiveWindowRig live;
    live.connectPeer();
    live.send(liveFrame(FrameType::Eps, 1));
    live.send(liveFrame(FrameType::Obc, 2));
    QTRY_COMPARE(field(live.rig, "ConnectionStatus").text(),
                 QStringLiteral("%1: Connected, 2 frames").arg(live.serverText()));
    QTRY_VERIFY(
        field(live.rig, "RecordingStatus").text().startsWith(QStringLiteral("Recording takahe7-")));
    QVERIFY(!isWarning(field(live.rig, "RecordingStatus")));

    live.peer->abort();
    QTRY_VERIFY(field(live.rig, "RecordingStatus").text() == QStringLiteral("Not recording"));
    // The server goes away: the next attempt is refused, and the field warns.
    live.box().click();
    live.server.close();
    live.box().click();
    QTRY_VERIFY_WITH_TIMEOUT(isWarning(field(live.rig, "ConnectionStatus")), LiveWaitMs);
    QVERIFY(field(live.rig, "ConnectionStatus").text().endsWith(QStringLiteral(": Error")));
}

void StationStatusTest::messageListKeepsTheNewestWithTheirTimes() {
    view::MessageLog log;
    for (std::size_t i = 0; i < view::MessageLog::Capacity + 5; ++i)
        log.add(QStringLiteral("message %1").arg(i));
    log.add(QString()); // a cleared line is no message
    QCOMPARE(log.lines().size(), view::MessageLog::Capacity);
    QVERIFY(log.lines().front().endsWith(QStringLiteral("  message 5")));
    const QRegularExpression stamped(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC  message 204$)"));
    QVERIFY2(stamped.match(log.lines().back()).hasMatch(), qPrintable(log.lines().back()));
}

// The newest lines stay, in order, under one line that counts the dropped ones.
void StationStatusTest::debugLogKeepsItsNewestLinesAndSaysSo() {
    QPlainTextEdit box;
    view::DebugLog log(box, 3);
    for (int i = 1; i <= 4; ++i) log.appendLine("line " + std::to_string(i));
    log.flush();
    QCOMPARE(box.toPlainText(),
             view::droppedLinesNote(1) + QStringLiteral("\nline 2\nline 3\nline 4"));
    for (int i = 5; i <= 9; ++i) log.appendLine("line " + std::to_string(i));
    log.flush();
    QCOMPARE(box.toPlainText(),
             view::droppedLinesNote(6) + QStringLiteral("\nline 7\nline 8\nline 9"));
    QCOMPARE(log.droppedLines(), std::uint64_t{6});
    QVERIFY(!box.document()->isUndoAvailable());
    log.clear();
    log.appendLine("fresh");
    log.flush();
    QCOMPARE(box.toPlainText(), QStringLiteral("fresh"));
}

// Read as a screen reader reads them, over the accessibility interface: each field's and each
// line's name is the text it shows, its description what it is about; a chart that shows
// nothing says so.
void StationStatusTest::everyStatusTextIsReadByAssistiveTools() {
    LiveWindowRig live("RECORD=NO\r\n");
    QLabel& connection = field(live.rig, "ConnectionStatus");
    QTRY_COMPARE(connection.text(), QStringLiteral("No KISS server configured"));
    const auto read = [](QWidget& widget, QAccessible::Text what) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
        return face != nullptr ? face->text(what) : QStringLiteral("<no interface>");
    };
    const std::pair<const char*, const char*> fields[] = {{"ConnectionStatus", "Connection"},
                                                          {"RecordingStatus", "Recording"},
                                                          {"SidsStatus", "SiDS"},
                                                          {"ArchiveStatus", "Archive frames"}};
    for (const auto& [name, about] : fields) {
        QLabel& label = field(live.rig, name);
        if (label.text().isEmpty()) continue;
        QCOMPARE(read(label, QAccessible::Name), label.text());
        QCOMPARE(read(label, QAccessible::Description), QString::fromLatin1(about));
    }
    auto& archiveLine = live.rig.control<QLabel>(QStringLiteral("ArchiveLine"));
    archiveLine.setText(QStringLiteral("Archive: 1000000 frames, 2026-03-01 to 2026-04-03"));
    QCOMPARE(read(archiveLine, QAccessible::Name), archiveLine.text());
    QCOMPARE(read(archiveLine, QAccessible::Description), QStringLiteral("Archive"));
    QLineEdit& statusLine = live.statusLine();
    statusLine.setText(QStringLiteral("No KISS server to connect to"));
    QCOMPARE(read(statusLine, QAccessible::Value), statusLine.text());
    QCOMPARE(read(live.rig.window.spanControl().spanChart(), QAccessible::Description),
             QStringLiteral("Nothing charted"));
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::StationStatusTest)
#include "station_status_test.moc"
