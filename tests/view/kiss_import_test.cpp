// "Open KISS File" and its relatives (command line, drop): empty views, clear, then each
// chosen file in sorted order, each ending with channel 0 selected; files that cannot be read,
// and the folder the dialog starts in.
#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

// Each slot gets a fresh WindowRig from init, while one temporary folder serves every slot, so
// file names such as "a.kss" recur across slots and rows.
class KissImportTest : public QObject {
    Q_OBJECT

private slots:
    // Fails the slot if the temporary folder could not be made; the new rig gives the slot a
    // window with no history, log or selection left by an earlier slot.
    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
    }
    // Drops the rig after each slot, so the window is gone before the next init builds another.
    void cleanup() { m_rig.reset(); }

    // The dialog hands back b before a, yet the import runs in sorted order: a is read first and b
    // last, so b ends up as the input path and the status text.
    void chosenFilesAreImportedInSortedOrder() {
        const std::string a = writePass("a.kss", {{FrameType::Obc, 1, 1, 5}});
        const std::string b = writePass("b.kss", {{FrameType::Obc, 1, 2, 10}});
        m_rig->nextChoice = std::vector<std::string>{b, a};
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogCount, 1);
        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
        QCOMPARE(m_rig->context.inputPath, b);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(b));
    }

    // A nullopt choice stands for a cancelled dialog; here it follows a real selection, so the
    // window reads a again and keeps it as the input path after two dialogs.
    void cancelImportsTheLastSelectionAgain() {
        const std::string a = writePass("a.kss", {{FrameType::Eps, 2, 11, 5}});
        m_rig->nextChoice = std::vector<std::string>{a};
        m_rig->window.openKissFiles();
        m_rig->nextChoice = std::nullopt;
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogCount, 2);
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{2});
        QCOMPARE(m_rig->logLines().size(), 4);
        QCOMPARE(m_rig->context.inputPath, a);
    }

    // Fills the views from live frames first, so emptying them on cancel is observable.
    void cancelWithoutSelectionEmptiesAndImportsNothing() {
        m_rig->feed(passParts({{FrameType::Eps, 3, 11, 0}}));
        m_rig->window.Option1_Click(40);
        // Without running pending events the log would still be empty, and the later emptiness
        // check would prove nothing.
        QCoreApplication::processEvents(); // the log shows what arrived once events run
        QVERIFY(!m_rig->valueBox(40).text().isEmpty());
        QVERIFY(!m_rig->logLines().isEmpty());

        // With no earlier selection to repeat, cancelling clears the history, every value box and
        // the log, and imports nothing.
        m_rig->nextChoice = std::nullopt;
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{0});
        for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel)
            QVERIFY(m_rig->valueBox(channel).text().isEmpty());
        QVERIFY(m_rig->logLines().isEmpty());
        QVERIFY(m_rig->context.inputPath.empty());
    }

    // The first four rows hold nothing that yields a frame, whether the file is empty, absent, or
    // has no FEND or just one; only the last row yields records.
    void everyFileEndsWithChannelZeroSelected_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isWritten");
        QTest::addColumn<int>("epsRecords");
        QTest::newRow("empty file") << QByteArray() << true << 0;
        QTest::newRow("unreadable file") << QByteArray() << false << 0;
        QTest::newRow("no FEND") << QByteArray("\x00\x41\x42", 3) << true << 0;
        QTest::newRow("one FEND only") << QByteArray("\x41\xC0\x42", 3) << true << 0;
        QTest::newRow("frames") << kissFileBytes(passParts({{FrameType::Eps, 3, 11, 0}})) << true
                                << 3;
    }
    // Channel 50 is selected first so that the reset to channel 0, with its frame title, highlight
    // colour and record counter, shows after every kind of file.
    void everyFileEndsWithChannelZeroSelected() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isWritten);
        QFETCH(int, epsRecords);
        const QString path = m_folder.filePath(QStringLiteral("pass.kss"));
        // The folder outlives each row, so a file written by an earlier row is removed first;
        // otherwise the "unreadable file" row would find a readable one.
        QFile::remove(path);
        if (isWritten) QVERIFY(writeBytes(path, bytes));
        QTest::mouseClick(&m_rig->option(50), Qt::LeftButton);
        QCOMPARE(m_rig->context.selectedChannel, 50);

        m_rig->window.importFiles({QDir::toNativeSeparators(path).toStdString()});
        QCOMPARE(m_rig->context.selectedChannel, 0);
        QVERIFY(m_rig->option(0).isChecked());
        QVERIFY(!m_rig->option(50).isChecked());
        QCOMPARE(m_rig->control<QGroupBox>(QStringLiteral("Frame1")).title(),
                 QStringLiteral("Status"));
        // A selected channel's value box takes this base colour, so it confirms the highlight
        // moved to channel 0.
        QCOMPARE(m_rig->valueBox(0).palette().color(QPalette::Base), QColor(255, 255, 192));
        QCOMPARE(m_rig->context.history.count(FrameType::Eps),
                 static_cast<std::size_t>(epsRecords));
        QCOMPARE(m_rig->text(QStringLiteral("Text2")), QStringLiteral("#1 / 0")); // no OBC record
        // An unread file gives no error text when it merely held no frames; only the file that was
        // never written reports the reason.
        const QString expectedStatus =
            isWritten ? path
                      : QStringLiteral("could not read %1: No such file or directory").arg(path);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), expectedStatus);
    }

    // Files named on the command line: the ones that can be read are imported, the others are
    // named with the reason once the import is over, so the last path cannot hide them.
    void namedFilesThatCannotBeReadAreReported_data() {
        // The failures are listed as the window reports them: in sorted name order, each prefixed
        // "could not read " and joined with "; ".
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("obcRecords");
        QTest::addColumn<QStringList>("expectedFailures"); // "name: reason"; empty: none
        QTest::newRow("missing between good ones")
            << QStringList{"c.kss", "missing.kss", "a.kss"} << 2
            << QStringList{"missing.kss: No such file or directory"};
        QTest::newRow("folder and missing file")
            << QStringList{"missing.kss", "a.kss", "folder.kss"} << 1
            << QStringList{"folder.kss: Is a directory", "missing.kss: No such file or directory"};
        QTest::newRow("all readable") << QStringList{"c.kss", "a.kss"} << 2 << QStringList{};
    }
    void namedFilesThatCannotBeReadAreReported() {
        QFETCH(QStringList, names);
        QFETCH(int, obcRecords);
        QFETCH(QStringList, expectedFailures);
        (void)writePass("a.kss", {{FrameType::Obc, 1, 1, 5}});
        (void)writePass("c.kss", {{FrameType::Obc, 1, 3, 10}});
        // A folder with a ".kss" name makes the reading fail with a reason other than a missing
        // file.
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("folder.kss")));
        std::vector<std::string> paths;
        for (const QString& name : names) paths.push_back(pathOf(name));

        m_rig->window.importFiles(paths);

        QCOMPARE(m_rig->context.history.count(FrameType::Obc),
                 static_cast<std::size_t>(obcRecords));
        QStringList expected;
        for (const QString& failure : expectedFailures)
            expected.append(QStringLiteral("could not read ") + m_folder.filePath(failure));
        // Without a failure the status line shows the file imported last, as ever.
        const QString lastImported = QString::fromStdString(m_rig->context.inputPath);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 expected.isEmpty() ? lastImported : expected.join(QStringLiteral("; ")));
        // The input path is the largest of the given paths whether or not that file could be read.
        QCOMPARE(lastImported,
                 QString::fromStdString(*std::max_element(paths.begin(), paths.end())));
    }

    // The missing file is dropped first and a is imported after it, yet the status line still ends
    // with the failure rather than a's path.
    void droppedFileThatCannotBeReadIsReported() {
        const std::string a = writePass("a.kss", {{FrameType::Obc, 1, 1, 5}});
        const std::string gone = pathOf(QStringLiteral("gone.kss"));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(gone), QString::fromStdString(a)}));
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QStringLiteral("could not read %1: No such file or directory")
                     .arg(QString::fromStdString(gone)));
    }

    // The open dialog's own choice keeps the quiet of the original: the path stays shown.
    void dialogChoiceGoneBeforeImportIsSkippedQuietly() {
        // The path is never written, so it points at nothing when the window tries to read it.
        const std::string gone = pathOf(QStringLiteral("gone.kss"));
        m_rig->nextChoice = std::vector<std::string>{gone};
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->text(QStringLiteral("Text4")), QString::fromStdString(gone));
    }

    // Before any import the dialog gets an empty start folder; after one it starts in the folder
    // of the file imported, not in the temporary folder itself.
    void dialogStartsInTheFolderOfTheLastImport() {
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogStartFolder, QString());
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("passes")));
        const std::string a = writePass("passes/a.kss", {{FrameType::Obc, 1, 1, 5}});
        m_rig->window.importFiles({a});
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogStartFolder, m_folder.filePath(QStringLiteral("passes")));
    }

    // The folder outlives the window only in the settings file it was given, which may not
    // exist yet; a window without one starts afresh.
    void importFolderIsKeptAcrossRuns() {
        // The settings path sits in folders that do not exist yet, so the window must create them
        // to write the file.
        const QString settingsFile =
            m_folder.filePath(QStringLiteral("config/takahe7/takahe7.conf"));
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("night 1")));
        const std::string a = writePass("night 1/a.kss", {{FrameType::Obc, 1, 1, 5}});
        // The settings file is named before the import, since the import is what records the
        // folder.
        m_rig->window.keepImportFolderIn(settingsFile);
        m_rig->window.importFiles({a});
        QVERIFY(QFile::exists(settingsFile));

        m_rig = std::make_unique<WindowRig>();
        m_rig->window.keepImportFolderIn(settingsFile);
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogStartFolder, m_folder.filePath(QStringLiteral("night 1")));

        // A rig that is never given the settings file falls back to an empty start folder.
        m_rig = std::make_unique<WindowRig>();
        m_rig->window.openKissFiles();
        QCOMPARE(m_rig->dialogStartFolder, QString());
    }

    // Unlike the other slots, this one opens the real file dialog, not the rig's canned choice.
    void openDialogShowsTheStartFolder() {
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("passes")));
        const QString start = m_folder.filePath(QStringLiteral("passes"));
        QString shownFolder;
        QTimer probe;
        // Polls every 10 ms until the modal dialog is up, reads the folder it shows, then stops
        // polling and rejects it so the blocking call returns.
        QObject::connect(&probe, &QTimer::timeout, [&probe, &shownFolder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            probe.stop();
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        probe.start(10);
        const auto chosen = takahe::view::chooseKissFilesInDialog(&m_rig->window, start);
        // The rejected dialog yields no choice.
        QVERIFY(!chosen);
        QCOMPARE(shownFolder, start);
    }

    // One frame gives two log lines: a fixed first line and one beginning with the frame's UTC
    // time.
    void importLogsEveryFrameAndShowsTheAddress() {
        const std::string a = writePass("a.kss", {{FrameType::Obc, 1, 1, 5}});
        m_rig->window.importFiles({a});
        const QStringList lines = m_rig->logLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral(" | len:  | 140"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("2022-01-22 10:00:05.000 UTC | 86A2")),
                 qPrintable(lines[1]));
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label5")).text(),
                 QStringLiteral("TK7->CQ"));
        QCOMPARE(m_rig->valueBox(0).text(), QStringLiteral("1"));
    }

    // notes.txt holds valid KISS frames with a third value, so its record appearing would prove a
    // wrongly accepted name; only a and b count, in sorted order, with no dialog.
    void droppedKissFilesAreImportedInSortedOrder() {
        const std::string a = writePass("a.kss", {{FrameType::Obc, 1, 1, 5}});
        const std::string b = writePass("b.kss", {{FrameType::Obc, 1, 2, 10}});
        const QString other = m_folder.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeBytes(other, kissFileBytes(passParts({{FrameType::Obc, 1, 9, 0}}))));
        QVERIFY(m_rig->dropFiles({QString::fromStdString(b), other, QString::fromStdString(a)}));

        const auto& history = m_rig->context.history;
        QCOMPARE(history.count(FrameType::Obc), std::size_t{2});
        QCOMPARE(history.find(FrameType::Obc, 1)->values[0], 1.0);
        QCOMPARE(history.find(FrameType::Obc, 2)->values[0], 2.0);
        QCOMPARE(m_rig->dialogCount, 0);
    }

    // The event is ignored beforehand so that an accepted state can only come from the window's
    // own handler.
    void dragOfOtherFilesIsRefused() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("notes.txt")))});
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&m_rig->window, &enter);
        QVERIFY(!enter.isAccepted());
    }

private:
    // Native separators match the form the window stores and shows; no file is created.
    std::string pathOf(const QString& name) const {
        return QDir::toNativeSeparators(m_folder.filePath(name)).toStdString();
    }
    // A helper returning a value cannot use QVERIFY, so a write failure aborts the whole run
    // instead.
    std::string writePass(const char* name, const std::vector<PassRecords>& groups) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        if (!writeBytes(path, kissFileBytes(passParts(groups))))
            qFatal("cannot write %s", qPrintable(path));
        return QDir::toNativeSeparators(path).toStdString();
    }

    // Shared by every slot and removed, with its contents, when the test object is destroyed.
    QTemporaryDir m_folder;
    // Replaced mid-slot when a test needs a second window, as the settings test does.
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

// Builds the application that the window, the dialog and the event loop need.
QTEST_MAIN(takahe::test::KissImportTest)
#include "kiss_import_test.moc"
