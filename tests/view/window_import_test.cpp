// The window's imports of either kind, "Open KISS File" and KISS files named or dropped as
// "Open SatNOGS CSV" and exports: empty views, clear, then each chosen file in sorted order,
// each ending with channel 0 selected; the last selection again on a cancel; files that cannot
// be read; and the folder the dialogs start in.
#include "import_files.h"
#include "window_rig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace takahe::test {

using station::ImportKind;
using takahe::decoding::FrameType;

namespace {

// Lets a test check that the other kind's dialog stays unopened, or that cancelling it imports
// nothing new.
ImportKind otherKind(ImportKind kind) {
    return kind == ImportKind::Kiss ? ImportKind::SatnogsExport : ImportKind::Kiss;
}

// One row per kind, for the behaviours both imports share.
void addKindRows() {
    // Each row runs the whole test once with its kind in the kind column.
    QTest::addColumn<ImportKind>("kind");
    QTest::newRow("KISS") << ImportKind::Kiss;
    QTest::newRow("SatNOGS") << ImportKind::SatnogsExport;
}

} // namespace

class WindowImportTest : public QObject {
    Q_OBJECT

private slots:
    // m_folder lives as long as the test object, so files written by one test or row stay for the
    // next. Only the window is rebuilt here.
    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() { m_rig.reset(); }

    // The menu entry of the kind opens that kind's dialog only; the chosen files are read in
    // sorted order, logged, and end on channel 0 with the address shown.
    void chosenFilesAreImportedInSortedOrder_data() { addKindRows(); }
    // File a holds one OBC record with Status 1 dated second 5, and b one with Status 2 dated
    // second 10. The dialog returns them as b, a, yet record 1 carries a's Status and 10:00:05
    // timestamp, so a was read first. inputPath ends on b, the last file read. History is kept
    // across the files of one import, giving a count of two.
    void chosenFilesAreImportedInSortedOrder() {
        QFETCH(ImportKind, kind);
        const std::string a = writePass(QStringLiteral("a"), kind, {{FrameType::Obc, 1, 1, 5}});
        const std::string b = writePass(QStringLiteral("b"), kind, {{FrameType::Obc, 1, 2, 10}});
        // The rig's dialog returns this choice instead of showing a real dialog.
        m_rig->nextChoice = std::vector<std::string>{b, a};
        // Channel 50 is selected first, so ending on channel 0 is a visible change.
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);

        // The menu entry is triggered, not the slot called, so the action's enabled state and its
        // wiring are covered too.
        QAction& entry = m_rig->control<QAction>(menuEntryOf(kind));
        QVERIFY(entry.isEnabled());
        entry.trigger();

        QCOMPARE(dialogCount(kind), 1);
        QCOMPARE(dialogCount(otherKind(kind)), 0);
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
        // 140 is the telemetry part's length: one command byte plus the 139 AX.25 bytes.
        QCOMPARE(lines[0], QStringLiteral(" | len:  | 140"));
        // 86A2 are the first two address bytes, 'C' and 'Q' shifted left by one as telemetryPart
        // writes them.
        QVERIFY2(lines[1].startsWith(QStringLiteral("2022-01-22 10:00:05.000 UTC | 86A2")),
                 qPrintable(lines[1]));
    }

    // Either dialog cancelled imports the last chosen files again, each as it was read.
    void cancelImportsTheLastSelectionAgain_data() { addKindRows(); }
    // The EPS group has two records, and each import clears before reading, so the count stays at
    // 2 after every re-import. Cancelling the other kind's dialog re-reads a, still as the kind it
    // was chosen as, and gives the same two records, four log lines and the same inputPath.
    void cancelImportsTheLastSelectionAgain() {
        QFETCH(ImportKind, kind);
        const std::string a = writePass(QStringLiteral("a"), kind, {{FrameType::Eps, 2, 11, 5}});
        m_rig->nextChoice = std::vector<std::string>{a};
        open(kind);
        m_rig->nextChoice = std::nullopt;
        open(kind);
        QCOMPARE(dialogCount(kind), 2);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});

        open(otherKind(kind));
        QCOMPARE(dialogCount(otherKind(kind)), 1);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});
        QCOMPARE(m_rig->logLines().size(), 4);
        QCOMPARE(m_rig->context.inputPath, a);
    }

    void cancelWithoutSelectionEmptiesAndImportsNothing_data() { addKindRows(); }
    // Three live EPS records and a selection on channel 40 fill the views first. A cancel with no
    // earlier selection must still clear all of it, including the log and the input path.
    void cancelWithoutSelectionEmptiesAndImportsNothing() {
        QFETCH(ImportKind, kind);
        m_rig->feed(passParts({{FrameType::Eps, 3, 11, 0}}));
        m_rig->window.Option1_Click(40);
        QCoreApplication::processEvents(); // the log shows what arrived once events run
        QVERIFY(!m_rig->valueBox(40).text().isEmpty());
        QVERIFY(!m_rig->logLines().isEmpty());

        m_rig->nextChoice = std::nullopt;
        open(kind);
        QCOMPARE(dialogCount(kind), 1);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{0});
        for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel)
            QVERIFY(m_rig->valueBox(channel).text().isEmpty());
        QVERIFY(m_rig->logLines().isEmpty());
        QVERIFY(m_rig->context.inputPath.empty());
    }

    // Whatever a file holds, or when it cannot be read, its import ends on channel 0.
    void everyFileEndsWithChannelZeroSelected_data() {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isWritten");
        QTest::addColumn<int>("epsRecords");
        QTest::addColumn<QString>("expectedStatus"); // {path}: the file's
        // Three EPS records, which the frames rows expect to be counted as 3.
        const std::vector<PassRecords> frames{{FrameType::Eps, 3, 11, 0}};
        for (const ImportKind kind : {ImportKind::Kiss, ImportKind::SatnogsExport}) {
            const char* const kindName = kind == ImportKind::Kiss ? "KISS" : "SatNOGS";
            // The empty file is written, so it is read and shows its bare path. The unreadable row
            // writes nothing, so the file is absent.
            QTest::addRow("%s: empty file", kindName)
                << kind << QByteArray() << true << 0 << QStringLiteral("{path}");
            QTest::addRow("%s: unreadable file", kindName)
                << kind << QByteArray() << false << 0
                << QStringLiteral("could not read {path}: No such file or directory");
            QTest::addRow("%s: frames", kindName)
                << kind << importBytes(kind, frames) << true << 3 << QStringLiteral("{path}");
        }
        // Without a 0xC0 byte, or with a single one, no frame is closed, so nothing is imported
        // and the status is the bare path.
        QTest::newRow("KISS: no FEND") << ImportKind::Kiss << QByteArray("\x00\x41\x42", 3) << true
                                       << 0 << QStringLiteral("{path}");
        QTest::newRow("KISS: one FEND only") << ImportKind::Kiss << QByteArray("\x41\xC0\x42", 3)
                                             << true << 0 << QStringLiteral("{path}");
        // A line with no '|' after the time is skipped, and the status counts the skipped lines
        // and quotes the first with its line number 1.
        QTest::newRow("SatNOGS: no line to read")
            << ImportKind::SatnogsExport << QByteArray("no bar\n") << true << 0
            << QStringLiteral("1 line skipped; first: {path}:1: no \"|\" after the time");
    }
    void everyFileEndsWithChannelZeroSelected() {
        QFETCH(ImportKind, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isWritten);
        QFETCH(int, epsRecords);
        QFETCH(QString, expectedStatus);
        // Every row of a kind uses the same file name in the shared folder, so it is removed
        // first; otherwise the unreadable row would find a file left by an earlier row.
        const QString path = m_folder.filePath(QStringLiteral("pass") + extensionOf(kind));
        QFile::remove(path);
        if (isWritten) QVERIFY(writeBytes(path, bytes));
        // Channel 50 is selected first, so the switch to channel 0 is something the import did.
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);
        QCOMPARE(m_rig->context.selectedChannel, 50);

        m_rig->window.importFiles({QDir::toNativeSeparators(path).toStdString()});
        QCOMPARE(m_rig->context.selectedChannel, 0);
        QVERIFY(m_rig->option(0).isChecked());
        QVERIFY(!m_rig->option(50).isChecked());
        QCOMPARE(m_rig->control<QGroupBox>(QStringLiteral("Frame1")).title(),
                 QStringLiteral("Status"));
        QCOMPARE(m_rig->valueBox(0).palette().color(QPalette::Base), QColor(255, 255, 192));
        QCOMPARE(m_rig->context.history.count(FrameType::Eps),
                 static_cast<std::size_t>(epsRecords));
        QCOMPARE(m_rig->text(QStringLiteral("Text2")), QStringLiteral("#1 / 0")); // no OBC record
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 expectedStatus.replace(QStringLiteral("{path}"), path));
    }

    // Files named on the command line: the ones that can be read are imported, the others are
    // named with the reason once the import is over, so the last path cannot hide them.
    void namedFilesThatCannotBeReadAreReported_data() {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QStringList>("names"); // without their extension
        QTest::addColumn<int>("obcRecords");
        QTest::addColumn<QStringList>("expectedFailures"); // "name{ext}: reason"; empty: none
        for (const ImportKind kind : {ImportKind::Kiss, ImportKind::SatnogsExport}) {
            const char* const kindName = kind == ImportKind::Kiss ? "KISS" : "SatNOGS";
            QTest::addRow("%s: missing between good ones", kindName)
                << kind << QStringList{"c", "missing", "a"} << 2
                << QStringList{"missing{ext}: No such file or directory"};
            QTest::addRow("%s: folder and missing file", kindName)
                << kind << QStringList{"missing", "a", "folder"} << 1
                << QStringList{"folder{ext}: Is a directory",
                               "missing{ext}: No such file or directory"};
            QTest::addRow("%s: all readable", kindName)
                << kind << QStringList{"c", "a"} << 2 << QStringList{};
        }
    }
    // File a holds Status 1 and c holds Status 3, so obcRecords counts how many of the two were
    // read.
    void namedFilesThatCannotBeReadAreReported() {
        QFETCH(ImportKind, kind);
        QFETCH(QStringList, names);
        QFETCH(int, obcRecords);
        QFETCH(QStringList, expectedFailures);
        (void)writePass(QStringLiteral("a"), kind, {{FrameType::Obc, 1, 1, 5}});
        (void)writePass(QStringLiteral("c"), kind, {{FrameType::Obc, 1, 3, 10}});
        // A directory with the kind's extension makes a name that exists but fails with "Is a
        // directory".
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("folder") + extensionOf(kind)));
        std::vector<std::string> paths;
        // Paths go in the order given, unsorted, so the window's own sorting decides the order of
        // failures: folder comes before missing in the second row.
        for (const QString& name : names) paths.push_back(pathOf(name + extensionOf(kind)));

        m_rig->window.importFiles(paths);

        QCOMPARE(m_rig->context.history.count(FrameType::Obc),
                 static_cast<std::size_t>(obcRecords));
        // Each failure becomes "could not read <path>: reason", and several are joined by "; ".
        QStringList expected;
        for (QString failure : expectedFailures)
            expected.append(
                QStringLiteral("could not read ") +
                m_folder.filePath(failure.replace(QStringLiteral("{ext}"), extensionOf(kind))));
        // Without a failure the status line shows the file imported last, as ever.
        const QString lastImported = QString::fromStdString(m_rig->context.inputPath);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 expected.isEmpty() ? lastImported : expected.join(QStringLiteral("; ")));
        // The greatest path is the last one tried, even if it failed. In the first two rows that
        // is the missing file, so inputPath names a file never read, which is why failures replace
        // the path on the status line.
        QCOMPARE(lastImported,
                 QString::fromStdString(*std::max_element(paths.begin(), paths.end())));
    }

    void droppedFilesAreImportedInSortedOrder_data() { addKindRows(); }
    // notes.txt holds well-formed records of the kind with Status 9, yet the count stays at the
    // two from a and b, so it is not imported. A drop opens neither dialog.
    void droppedFilesAreImportedInSortedOrder() {
        QFETCH(ImportKind, kind);
        const std::string a = writePass(QStringLiteral("a"), kind, {{FrameType::Obc, 1, 1, 5}});
        const std::string b = writePass(QStringLiteral("b"), kind, {{FrameType::Obc, 1, 2, 10}});
        const QString other = m_folder.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeBytes(other, importBytes(kind, {{FrameType::Obc, 1, 9, 0}})));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(b), other, QString::fromStdString(a)}));

        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
        QCOMPARE(m_rig->dialogCount + m_rig->satnogsDialogCount, 0);
    }

    void droppedFileThatCannotBeReadIsReported_data() { addKindRows(); }
    // Both files are dropped: a is still imported, and the status reports gone's failure instead
    // of a path.
    void droppedFileThatCannotBeReadIsReported() {
        QFETCH(ImportKind, kind);
        const std::string a = writePass(QStringLiteral("a"), kind, {{FrameType::Obc, 1, 1, 5}});
        const std::string gone = pathOf(QStringLiteral("gone") + extensionOf(kind));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(gone), QString::fromStdString(a)}));
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QStringLiteral("could not read %1: No such file or directory")
                     .arg(QString::fromStdString(gone)));
    }

    // The open dialogs' own choice keeps the quiet of the original: the path stays shown.
    void dialogChoiceGoneBeforeImportIsSkippedQuietly_data() { addKindRows(); }
    // Unlike named or dropped files, a missing dialog choice leaves the bare path as the status
    // and logs nothing. Selection still returns from 50 to 0, so the import ran.
    void dialogChoiceGoneBeforeImportIsSkippedQuietly() {
        QFETCH(ImportKind, kind);
        const std::string gone = pathOf(QStringLiteral("gone") + extensionOf(kind));
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);
        m_rig->nextChoice = std::vector<std::string>{gone};
        open(kind);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(gone));
        QCOMPARE(m_rig->context.selectedChannel, 0);
        QVERIFY(m_rig->logLines().isEmpty());
    }

    // Both dialogs start where the last import of either kind was.
    void dialogStartsInTheFolderOfTheLastImport_data() {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<ImportKind>("importedKind");
        QTest::newRow("KISS after KISS") << ImportKind::Kiss << ImportKind::Kiss;
        QTest::newRow("KISS after SatNOGS") << ImportKind::Kiss << ImportKind::SatnogsExport;
        QTest::newRow("SatNOGS after SatNOGS")
            << ImportKind::SatnogsExport << ImportKind::SatnogsExport;
        QTest::newRow("SatNOGS after KISS") << ImportKind::SatnogsExport << ImportKind::Kiss;
    }
    // Before any import the start folder is empty. After importing a file from passes, by either
    // kind, both dialogs start there, so one folder is shared by both kinds.
    void dialogStartsInTheFolderOfTheLastImport() {
        QFETCH(ImportKind, kind);
        QFETCH(ImportKind, importedKind);
        open(kind);
        QCOMPARE(m_rig->dialogStartFolder, QString());
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("passes")));
        const std::string a =
            writePass(QStringLiteral("passes/a"), importedKind, {{FrameType::Obc, 1, 1, 5}});
        m_rig->window.importFiles({a});
        open(kind);
        QCOMPARE(dialogCount(kind), 2);
        QCOMPARE(m_rig->dialogStartFolder, m_folder.filePath(QStringLiteral("passes")));
    }

    // The folder outlives the window only in the settings file it was given, which may not
    // exist yet; a window without one starts afresh.
    void importFolderIsKeptAcrossRuns_data() { addKindRows(); }
    // The settings file sits in folders that do not exist yet, so keeping the folder must create
    // them. The space in "night 1" is kept intact. The third window is given no settings file and
    // starts empty, so the folder is not held in any state shared across windows.
    void importFolderIsKeptAcrossRuns() {
        QFETCH(ImportKind, kind);
        const QString settingsFile =
            m_folder.filePath(QStringLiteral("config/takahe7/takahe7.conf"));
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("night 1")));
        const std::string a =
            writePass(QStringLiteral("night 1/a"), kind, {{FrameType::Obc, 1, 1, 5}});
        m_rig->window.keepImportFolderIn(settingsFile);
        m_rig->window.importFiles({a});
        QVERIFY(QFile::exists(settingsFile));

        m_rig = std::make_unique<WindowRig>();
        m_rig->window.keepImportFolderIn(settingsFile);
        open(kind);
        QCOMPARE(m_rig->dialogStartFolder, m_folder.filePath(QStringLiteral("night 1")));

        m_rig = std::make_unique<WindowRig>();
        open(kind);
        QCOMPARE(m_rig->dialogStartFolder, QString());
    }

    // The real dialogs: opened in the start folder, offering the kind's files first.
    void openDialogShowsTheStartFolder_data() {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("KISS") << ImportKind::Kiss
                              << QStringList{"KISS Files (*.kss)", "All Files (*)"};
        QTest::newRow("SatNOGS") << ImportKind::SatnogsExport
                                 << QStringList{"SatNOGS CSV (*.csv)", "All Files (*)"};
    }
    // The choose functions block in the modal dialog's event loop, so a 10 ms timer polls for it.
    // Once found, it records the folder and filters and rejects, which makes the result empty.
    void openDialogShowsTheStartFolder() {
        QFETCH(ImportKind, kind);
        QFETCH(QStringList, filters);
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("passes")));
        const QString start = m_folder.filePath(QStringLiteral("passes"));
        QString shownFolder;
        QStringList shownFilters;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&probe, &shownFolder, &shownFilters] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Until the dialog is shown no modal widget is active, so the timer keeps firing.
            if (dialog == nullptr) return;
            // Stopped before reject so that no later tick probes again.
            probe.stop();
            shownFolder = dialog->directory().absolutePath();
            shownFilters = dialog->nameFilters();
            dialog->reject();
        });
        probe.start(10);
        const auto chosen = kind == ImportKind::Kiss
                                ? takahe::view::chooseKissFilesInDialog(&m_rig->window, start)
                                : takahe::view::chooseSatnogsFilesInDialog(&m_rig->window, start);
        QVERIFY(!chosen);
        QCOMPARE(shownFolder, start);
        QCOMPARE(shownFilters, filters);
    }

private:
    // Calls the window's slots directly, skipping the menu entries.
    void open(ImportKind kind) {
        if (kind == ImportKind::Kiss)
            m_rig->window.openKissFiles();
        else
            m_rig->window.openSatnogsFiles();
    }
    // The rig counts how often each kind's dialog was asked for.
    [[nodiscard]] int dialogCount(ImportKind kind) const {
        return kind == ImportKind::Kiss ? m_rig->dialogCount : m_rig->satnogsDialogCount;
    }
    // The SatNOGS import's menu entry is named MnuOpenServerLog.
    [[nodiscard]] static QString menuEntryOf(ImportKind kind) {
        return kind == ImportKind::Kiss ? QStringLiteral("MnuOpenKISSFile")
                                        : QStringLiteral("MnuOpenServerLog");
    }
    // Only builds the path and writes no file, so it also names files that must not exist.
    [[nodiscard]] std::string pathOf(const QString& name) const {
        return QDir::toNativeSeparators(m_folder.filePath(name)).toStdString();
    }
    // baseName with the kind's extension, holding the records as that kind does.
    std::string writePass(const QString& baseName, ImportKind kind,
                          const std::vector<PassRecords>& groups) {
        // A fixture that cannot be written would make every later check meaningless, so qFatal
        // ends the run.
        const QString path = m_folder.filePath(baseName + extensionOf(kind));
        if (!writeBytes(path, importBytes(kind, groups)))
            qFatal("cannot write %s", qPrintable(path));
        return QDir::toNativeSeparators(path).toStdString();
    }

    // One temporary folder, shared by all tests and rows of this object and removed with it.
    QTemporaryDir m_folder;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowImportTest)
#include "window_import_test.moc"
