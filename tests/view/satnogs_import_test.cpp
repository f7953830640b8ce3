// What only SatNOGS exports bring to the window's imports: the same frames as from a KISS
// recording, one summary of skipped lines in the status line, lists of both kinds, and no
// export over the imported file. What both kinds share is window_import_test's.
#include "import_files.h"
#include "window_rig.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

namespace {

const QByteArray BadTimeLine = "2022-02-29 10:00:00|0102\n";

} // namespace

// The folder is one member for the whole test object, so files from earlier test functions stay in
// it; names like b.csv are rewritten, and checks on the folder's contents compare against a
// snapshot.
class SatnogsImportTest : public QObject {
    Q_OBJECT

private slots:
    // A failed QVERIFY returns at once, so no rig is built when the temporary folder could not be
    // made; each test function gets its own fresh rig.
    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() { m_rig.reset(); }

    // The same pass written both ways must give the same log text and the same value in box 40
    // once channel 40 is selected.
    void theSameFramesShowAsFromTheKissRecording() {
        const std::vector<PassRecords> pass{{FrameType::Eps, 3, 11, 0}, {FrameType::Adb, 2, 4, 9}};
        const std::string kiss = writeFile("pass.kss", kissFileBytes(passParts(pass)));
        const std::string exported = writeFile("pass.csv", exportBytes(pass));
        m_rig->window.importFiles({kiss});
        // The KISS import's log is taken now, since the export's import replaces what is on show:
        // the counts after it are the pass's own 3 and 2, not doubled.
        const QString kissLog =
            m_rig->control<QPlainTextEdit>(QStringLiteral("Text5")).toPlainText();
        m_rig->window.Option1_Click(40);
        const QString kissValue = m_rig->valueBox(40).text();

        // The scripted answer of the file dialog that openSatnogsFiles opens.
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
        const QByteArray good = exportBytes({{FrameType::Obc, 1, 1, 5}});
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
    // The placeholders become the native paths that writeFile returned, because the status line
    // names files that way.
    void skippedLinesAreSummedUpInTheStatusLine() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, expectedStatus);
        QFETCH(int, obcRecords);
        // Both files are written to the shared folder, so each row overwrites the previous row's
        // a.csv and b.csv.
        const std::string a = writeFile("a.csv", first);
        const std::string b = writeFile("b.csv", second);
        m_rig->nextChoice = std::vector<std::string>{a, b};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 expectedStatus.replace(QStringLiteral("{a}"), QString::fromStdString(a))
                     .replace(QStringLiteral("{b}"), QString::fromStdString(b)));
        QCOMPARE(m_rig->context.history.count(FrameType::Obc),
                 static_cast<std::size_t>(obcRecords));
        // After the import, channel 0 is the selected one.
        QCOMPARE(m_rig->context.selectedChannel, 0);
    }

    // A new import starts from an empty status: no summary of an earlier import is left over.
    void summaryBelongsToItsImport() {
        // A .csv path given to importFiles is read as an export, so this file adds one skipped
        // line and no record.
        const std::string bad = writeFile("bad.csv", BadTimeLine);
        const std::string good = writeFile("good.csv", exportBytes({{FrameType::Obc, 1, 1, 5}}));
        m_rig->window.importFiles({bad});
        QVERIFY(m_rig->text(QStringLiteral("Text4")).startsWith(QStringLiteral("1 line skipped")));
        m_rig->window.importFiles({good});
        // With nothing skipped, the status is only the file's path, as in the "none skipped" row.
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(good));
    }

    // A named export that cannot be read is named beside the summary of the others' lines.
    void namedUnreadableExportIsReportedWithTheSkippedLines() {
        const std::string bad =
            writeFile("b.csv", exportBytes({{FrameType::Obc, 1, 1, 5}}) + BadTimeLine);
        // Never written, so reading it fails; the status names it ahead of b.csv's summary.
        const std::string gone =
            QDir::toNativeSeparators(m_folder.filePath(QStringLiteral("a-gone.csv"))).toStdString();
        m_rig->window.importFiles({bad, gone});
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QStringLiteral("could not read %1: No such file or directory; 1 line skipped; "
                                "first: %2:2: bad time (not a valid UTC YYYY-MM-DD HH:MM:SS)")
                     .arg(QString::fromStdString(gone), QString::fromStdString(bad)));
    }

    // Command line: a list of both kinds is one import in sorted order, each file by its kind.
    void namedFilesAreReadEachByItsKind() {
        const std::string kiss =
            writeFile("a.kss", kissFileBytes(passParts({{FrameType::Obc, 1, 1, 5}})));
        // The upper-case extension is still taken as an export.
        const std::string exported = writeFile("b.CSV", exportBytes({{FrameType::Obc, 1, 2, 10}}));
        const std::string exportedToo =
            writeFile("c.csv", exportBytes({{FrameType::Obc, 1, 3, 20}}));
        // Given in the order c, a, b, yet the records' first values 1, 2, 3 show the files were
        // read a, b, c.
        m_rig->window.importFiles({exportedToo, kiss, exported});
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{3});
        for (std::size_t record = 1; record <= 3; ++record)
            QCOMPARE(history.find(FrameType::Obc, record)->values[0], static_cast<double>(record));
        // The input path is the first file as given, not the first in sorted order.
        QCOMPARE(m_rig->context.inputPath, exportedToo);
        // Named files open no dialog of either kind.
        QCOMPARE(m_rig->dialogCount + m_rig->satnogsDialogCount, 0);
    }

    // A drop of both kinds is one import, in sorted order, each file by its kind.
    void droppedKissFilesAndExportsAreOneImport() {
        const std::string kiss =
            writeFile("a.kss", kissFileBytes(passParts({{FrameType::Obc, 1, 1, 5}})));
        const std::string exported = writeFile("b.csv", exportBytes({{FrameType::Obc, 1, 2, 10}}));
        // Export content under a .txt name: it is left out, so only two records arrive.
        const std::string other = writeFile("notes.txt", exportBytes({{FrameType::Obc, 1, 9, 0}}));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(exported), QString::fromStdString(other),
                                  QString::fromStdString(kiss)}));
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
    }

    // The CSV file is named after the InputPath with ".csv": for an export, the export itself.
    void writeCsvFileRefusesToReplaceTheImportedExport() {
        // Two OBC records in one export, written as the file whose name the CSV file would also
        // take.
        const QByteArray lines = exportBytes({{FrameType::Obc, 2, 1, 5}});
        const std::string exported = writeFile("frames.csv", lines);
        m_rig->nextChoice = std::vector<std::string>{exported};
        m_rig->window.openSatnogsFiles();
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{2});
        // Taken after the import, so any file the action writes would show up as a difference.
        const QStringList filesBefore = QDir(m_folder.path()).entryList(QDir::Files);

        // Triggering the menu action runs the CSV write as a user's click would.
        m_rig->control<QAction>(QStringLiteral("WriteCSVFile")).trigger();

        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QString::fromStdString(exported) +
                     QStringLiteral(" is the imported file; CSV file not written"));
        // The export's bytes must be exactly as written, proving it was not replaced.
        QFile file(QString::fromStdString(exported));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), lines);
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), filesBefore);
    }

private:
    // Writes into the shared folder; a write failure ends the whole run through qFatal, and the
    // path comes back with native separators to match the status texts.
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
