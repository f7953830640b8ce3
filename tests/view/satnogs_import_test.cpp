// "Open SatNOGS CSV" and the ".csv" files of the command line and drops: the same import as
// for KISS files, each file by its kind, one summary of skipped lines in the status line, and
// no export over the imported file.
#include "window_rig.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

namespace {

// "2022-01-22 10:MM:SS|HEX" of the telemetry frame r of the group, as its timestamp dates it
// in a KISS recording.
QByteArray exportLines(const std::vector<PassRecords>& groups) {
    QByteArray text;
    for (const PassRecords& group : groups) {
        for (int r = 0; r < group.count; ++r) {
            const Bytes part =
                telemetryPart(group.type, static_cast<std::uint8_t>((group.statusBase + r) % 256));
            const std::string time = timestampText(group.firstSecond + r).substr(0, 19);
            text += QByteArray::fromStdString(time) + '|' +
                    QByteArray(reinterpret_cast<const char*>(part.data()) + 1,
                               static_cast<qsizetype>(part.size()) - 1)
                        .toHex()
                        .toUpper() +
                    "\r\n";
        }
    }
    return text;
}

const QByteArray BadTimeLine = "2022-02-29 10:00:00|0102\n";

} // namespace

class SatnogsImportTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() { m_rig.reset(); }

    void menuEntryIsEnabledAndImportsChosenExportsInSortedOrder() {
        const std::string a = writeFile("a.csv", exportLines({{FrameType::Obc, 1, 1, 5}}));
        const std::string b = writeFile("b.csv", exportLines({{FrameType::Obc, 1, 2, 10}}));
        m_rig->nextChoice = std::vector<std::string>{b, a};
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);

        QAction& entry = m_rig->control<QAction>(QStringLiteral("MnuOpenServerLog"));
        QVERIFY(entry.isEnabled());
        entry.trigger();

        QCOMPARE(m_rig->satnogsDialogCount, 1);
        QCOMPARE(m_rig->dialogCount, 0);
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 1)->rxTimestamp,
                 std::string("2022-01-22 10:00:05.000 UTC"));
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
        QCOMPARE(m_rig->context.inputPath, b);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(b));
        QCOMPARE(m_rig->context.selectedChannel, 0);
        QVERIFY(m_rig->option(0).isChecked());
        QCOMPARE(m_rig->valueBox(0).text(), QStringLiteral("1"));
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label5")).text(),
                 QStringLiteral("TK7->CQ"));
        const QStringList lines = m_rig->logLines();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral(" | len:  | 140"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("2022-01-22 10:00:05.000 UTC | 86A2")),
                 qPrintable(lines[1]));
    }

    // The menu entry names the kind, whatever the chosen file is called.
    void menuEntryReadsEveryChosenFileAsAnExport() {
        const std::string notes = writeFile("frames.txt", exportLines({{FrameType::Eps, 2, 1, 0}}));
        m_rig->nextChoice = std::vector<std::string>{notes};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});
    }

    void theSameFramesShowAsFromTheKissRecording() {
        const std::vector<PassRecords> pass{{FrameType::Eps, 3, 11, 0}, {FrameType::Adb, 2, 4, 9}};
        const std::string kiss = writeFile("pass.kss", kissFileBytes(passParts(pass)));
        const std::string exported = writeFile("pass.csv", exportLines(pass));
        m_rig->window.importFiles({kiss});
        const QString kissLog =
            m_rig->control<QPlainTextEdit>(QStringLiteral("Text5")).toPlainText();
        m_rig->window.Option1_Click(40);
        const QString kissValue = m_rig->valueBox(40).text();

        m_rig->nextChoice = std::vector<std::string>{exported};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->control<QPlainTextEdit>(QStringLiteral("Text5")).toPlainText(), kissLog);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{3});
        QCOMPARE(m_rig->context.history.count(FrameType::Adb), std::size_t{2});
        m_rig->window.Option1_Click(40);
        QCOMPARE(m_rig->valueBox(40).text(), kissValue);
    }

    void skippedLinesAreSummedUpInTheStatusLine_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("expectedStatus"); // {a} and {b}: the two files' paths
        QTest::addColumn<int>("obcRecords");
        const QByteArray good = exportLines({{FrameType::Obc, 1, 1, 5}});
        QTest::newRow("none skipped") << good << good << QStringLiteral("{b}") << 2;
        QTest::newRow("one skipped")
            << good + BadTimeLine << good
            << QStringLiteral("1 line skipped; first: {a}:2: bad time (not a valid UTC "
                              "YYYY-MM-DD HH:MM:SS)")
            << 2;
        QTest::newRow("first reason of the first file")
            << good + "\n" + "no bar\n" + BadTimeLine << QByteArray("0102|\n") + good
            << QStringLiteral("3 lines skipped; first: {a}:3: no \"|\" after the time") << 2;
        QTest::newRow("only the second file") << good << good + good + "2022-01-22 10:00:00|ABC"
                                              << QStringLiteral("1 line skipped; first: {b}:3: odd "
                                                                "number of hex digits")
                                              << 3;
    }
    void skippedLinesAreSummedUpInTheStatusLine() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, expectedStatus);
        QFETCH(int, obcRecords);
        const std::string a = writeFile("a.csv", first);
        const std::string b = writeFile("b.csv", second);
        m_rig->nextChoice = std::vector<std::string>{a, b};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 expectedStatus.replace(QStringLiteral("{a}"), QString::fromStdString(a))
                     .replace(QStringLiteral("{b}"), QString::fromStdString(b)));
        QCOMPARE(m_rig->context.history.count(FrameType::Obc),
                 static_cast<std::size_t>(obcRecords));
        QCOMPARE(m_rig->context.selectedChannel, 0);
    }

    // A new import starts from an empty status: no summary of an earlier import is left over.
    void summaryBelongsToItsImport() {
        const std::string bad = writeFile("bad.csv", BadTimeLine);
        const std::string good = writeFile("good.csv", exportLines({{FrameType::Obc, 1, 1, 5}}));
        m_rig->window.importFiles({bad});
        QVERIFY(m_rig->text(QStringLiteral("Text4")).startsWith(QStringLiteral("1 line skipped")));
        m_rig->window.importFiles({good});
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(good));
    }

    void unreadableExportIsSkippedWithoutAMessage() {
        const std::string missing =
            QDir::toNativeSeparators(m_folder.filePath(QStringLiteral("gone.csv"))).toStdString();
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);
        m_rig->nextChoice = std::vector<std::string>{missing};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(missing));
        QCOMPARE(m_rig->context.selectedChannel, 0);
        QVERIFY(m_rig->logLines().isEmpty());
    }

    // A named export that cannot be read is named beside the summary of the others' lines.
    void namedUnreadableExportIsReportedWithTheSkippedLines() {
        const std::string bad =
            writeFile("b.csv", exportLines({{FrameType::Obc, 1, 1, 5}}) + BadTimeLine);
        const std::string gone =
            QDir::toNativeSeparators(m_folder.filePath(QStringLiteral("a-gone.csv"))).toStdString();
        m_rig->window.importFiles({bad, gone});
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QStringLiteral("could not read %1: No such file or directory; 1 line skipped; "
                                "first: %2:2: bad time (not a valid UTC YYYY-MM-DD HH:MM:SS)")
                     .arg(QString::fromStdString(gone), QString::fromStdString(bad)));
    }

    void satnogsDialogStartsInTheFolderOfTheLastImport() {
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("network")));
        const std::string exported =
            writeFile("network/frames.csv", exportLines({{FrameType::Obc, 1, 1, 5}}));
        m_rig->window.importFiles({exported});
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->satnogsDialogCount, 1);
        QCOMPARE(m_rig->dialogStartFolder, m_folder.filePath(QStringLiteral("network")));
    }

    // Either dialog cancelled imports the last chosen files again, each as it was read.
    void cancelImportsTheLastSelectionAgain() {
        const std::string a = writeFile("a.csv", exportLines({{FrameType::Eps, 2, 11, 5}}));
        m_rig->nextChoice = std::vector<std::string>{a};
        m_rig->window.openSatnogsFiles();
        m_rig->nextChoice = std::nullopt;
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogCount, 1);
        QCOMPARE(m_rig->satnogsDialogCount, 2);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});
        QCOMPARE(m_rig->logLines().size(), 4);
        QCOMPARE(m_rig->context.inputPath, a);
    }

    // Command line: one import over all files in sorted order, ".csv" in any case an export.
    void namedFilesAreReadEachByItsKind() {
        const std::string kiss =
            writeFile("a.kss", kissFileBytes(passParts({{FrameType::Obc, 1, 1, 5}})));
        const std::string exported = writeFile("b.CSV", exportLines({{FrameType::Obc, 1, 2, 10}}));
        const std::string exportedToo =
            writeFile("c.csv", exportLines({{FrameType::Obc, 1, 3, 20}}));
        m_rig->window.importFiles({exportedToo, kiss, exported});
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{3});
        for (std::size_t record = 1; record <= 3; ++record)
            QCOMPARE(history.find(FrameType::Obc, record)->values[0], static_cast<double>(record));
        QCOMPARE(m_rig->context.inputPath, exportedToo);
        QCOMPARE(m_rig->dialogCount + m_rig->satnogsDialogCount, 0);
    }

    void droppedExportsAreImported() {
        const std::string kiss =
            writeFile("a.kss", kissFileBytes(passParts({{FrameType::Obc, 1, 1, 5}})));
        const std::string exported = writeFile("b.csv", exportLines({{FrameType::Obc, 1, 2, 10}}));
        const std::string other = writeFile("notes.txt", exportLines({{FrameType::Obc, 1, 9, 0}}));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(exported), QString::fromStdString(other),
                                  QString::fromStdString(kiss)}));
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
    }

    void dragOfAnExportAloneIsAccepted() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("frames.csv")))});
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&m_rig->window, &enter);
        QVERIFY(enter.isAccepted());
    }

    // The CSV file is named after the InputPath with ".csv": for an export, the export itself.
    void writeCsvFileRefusesToReplaceTheImportedExport() {
        const QByteArray lines = exportLines({{FrameType::Obc, 2, 1, 5}});
        const std::string exported = writeFile("frames.csv", lines);
        m_rig->nextChoice = std::vector<std::string>{exported};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{2});
        const QStringList filesBefore = QDir(m_folder.path()).entryList(QDir::Files);

        m_rig->control<QAction>(QStringLiteral("WriteCSVFile")).trigger();

        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QString::fromStdString(exported) +
                     QStringLiteral(" is the imported file; CSV file not written"));
        QFile file(QString::fromStdString(exported));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), lines);
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), filesBefore);
    }

private:
    std::string writeFile(const char* name, const QByteArray& bytes) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        if (!writeBytes(path, bytes)) qFatal("cannot write %s", qPrintable(path));
        return QDir::toNativeSeparators(path).toStdString();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::SatnogsImportTest)
#include "satnogs_import_test.moc"
