// The export commands as the window runs them: the channel texts read, Text4 written, files on
// disk and their modes, the screenshot with the converter found on PATH (and however it ends)
// or without it, and where it goes.
#include "context/context.h"
#include "decoding/frame_type.h"
#include "export/screenshot.h"
#include "export_fake_window.h"
#include "support/files.h"
#include "view/export_actions.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace takahe::test {

using takahe::decoding::FrameType;
using takahe::view::ExportActions;

namespace {

// One message the actions would have shown. The presenter installed in init records it instead of
// opening a dialog.
struct PresentedMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Returns empty bytes when the file cannot be opened, so a missing file fails the comparison that
// follows rather than this helper.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A failing QVERIFY or QCOMPARE here returns only from this helper. Callers that go on, such as
// the screenshot tests, check QTest::currentTestFailed afterwards.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The lines of a file whose every line ends in CR LF.
QList<QByteArray> crlfLines(QByteArray bytes) {
    QList<QByteArray> lines;
    // The buffer is consumed from the front. A file ending in CR LF gives no empty last line, and
    // "a\r\nb" gives "a" and "b".
    for (qsizetype end = bytes.indexOf("\r\n"); end >= 0; end = bytes.indexOf("\r\n")) {
        lines.append(bytes.left(end));
        bytes.remove(0, end + 2);
    }
    if (!bytes.isEmpty()) lines.append(bytes);
    return lines;
}

// A stand-in converter in folder: it writes its arguments, one per line, beside itself, then
// runs its last line ("exit 3", "kill -SEGV $$").
void installConverter(const QString& folder, const QByteArray& lastLine) {
    // Named nconvert in a folder that prepareScreenshot makes the whole PATH, so it is the only
    // converter the actions can find.
    const QString path = folder + QStringLiteral("/nconvert");
    // No core file from a converter that kills itself.
    writeFile(path,
              QByteArrayLiteral("#!/bin/sh\nulimit -c 0\nprintf '%s\\n' \"$@\" > \"$0.args\"\n") +
                  lastLine + '\n');
    // Owner read, write and execute only, so the script can be run.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void installConverter(const QString& folder, int exitCode) {
    // Builds the last line "exit N", so the script ends with that exit code.
    installConverter(folder, QByteArrayLiteral("exit ") + QByteArray::number(exitCode));
}

// Pure red, the fill of the two controls that the screenshot must leave out.
const QColor Marker(255, 0, 0);

} // namespace

// Each test gets a new scratch folder, context and window. init saves PATH, HOME, XDG_CONFIG_HOME,
// the current folder and the umask, and cleanup puts them back, since tests below change all of
// them.
class ExportActionsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void csvTakesCaptionsFromTheWindowAsLatin1();
    void csvUsesTheLocaleSeparator_data();
    void csvUsesTheLocaleSeparator();
    void csvWithoutInputFile();
    void csvIntoMissingFolderIsReported();
    void reportHoldsTheTextsOnShow();
    void reportWithoutInputFileUsesMartenAndCsvFollows();

    void screenshotIsTheClientAreaWithoutTheTwoControls_data();
    void screenshotIsTheClientAreaWithoutTheTwoControls();
    void screenshotStartsTheConverter_data();
    void screenshotStartsTheConverter();
    void screenshotWithConverterThatCannotStartShowsMessage();
    void screenshotNeverWritesTheImportedFile_data();
    void screenshotNeverWritesTheImportedFile();
    void screenshotFailures_data();
    void screenshotFailures();
    void defaultScreenshotFolder_data();
    void defaultScreenshotFolder();
    void screenshotMakesTheMissingPicturesFolder();

    void writtenFilesFollowTheUmask_data();
    void writtenFilesFollowTheUmask();

private:
    [[nodiscard]] QString path(const QString& name) const { return m_folder->filePath(name); }
    [[nodiscard]] QString importedPath() const {
        return path(QStringLiteral("passes/orbit12.kss"));
    }
    [[nodiscard]] QString bitmapPath() const {
        // The bitmap for the converter takes the imported file's own name, inside the screenshot
        // folder.
        return path(QStringLiteral("my shots/orbit12.kss"));
    }
    [[nodiscard]] QString pngPath() const { return path(QStringLiteral("my shots/orbit12.png")); }
    [[nodiscard]] bool isConverterStarted() const {
        // The converter counts as running while the actions have a QProcess child. The tests wait
        // for the list to empty before they read its results.
        return !m_actions->findChildren<QProcess*>().isEmpty();
    }
    void prepareScreenshot();
    void expectControlsShown();

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<takahe::context::Context> m_context;
    std::unique_ptr<ExportFakeWindow> m_window;
    ExportActions* m_actions = nullptr; // child of the window
    std::vector<PresentedMessage> m_messages;
    QByteArray m_savedPathVariable;
    QByteArray m_savedHome;
    QByteArray m_savedConfigHome;
    QString m_savedCurrentFolder;
    mode_t m_savedUmask = 022;
};

void ExportActionsTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_context = std::make_unique<takahe::context::Context>();
    m_window = std::make_unique<ExportFakeWindow>();
    // The actions get the context, the window and the window's export controls; as a child they
    // are deleted with the window.
    m_actions = new ExportActions(*m_context, *m_window,
                                  m_window->exportControls()); // owned by the window
    m_messages.clear();
    // Every message goes to m_messages, so no modal box can block a test.
    m_actions->setMessagePresenter(
        [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            m_messages.push_back({icon, title, text});
        });
    m_savedPathVariable = qgetenv("PATH");
    m_savedHome = qgetenv("HOME");
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    m_savedCurrentFolder = QDir::currentPath();
    // The usual mask, under which a file the user writes is 0644.
    m_savedUmask = ::umask(022);
}

void ExportActionsTest::cleanup() {
    // The window, and with it the actions built on the context, goes before the context.
    m_window.reset();
    m_context.reset();
    qputenv("PATH", m_savedPathVariable);
    qputenv("HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
    ::umask(m_savedUmask);
    QDir::setCurrent(m_savedCurrentFolder);
    // Undoes the default locale that csvUsesTheLocaleSeparator sets.
    QLocale::setDefault(QLocale::system());
    // The scratch folder is removed last, after every file written into it has been closed.
    m_folder.reset();
}

void ExportActionsTest::csvTakesCaptionsFromTheWindowAsLatin1() {
    m_context->inputPath = path(QStringLiteral("pass.kss")).toStdString();
    // Option 5 is the sixth channel; behind the time field its caption lands in header field 6.
    m_window->option(5).setText(QStringLiteral("Temp\u00e9rature"));
    QVERIFY(m_context->history.appendRecord(FrameType::Obc, "2024-01-02 03:04:05.678"));

    m_actions->WriteCSVFile_Click();

    const QString csvPath = path(QStringLiteral("pass.csv"));
    QCOMPARE(m_window->statusText(), csvPath + QStringLiteral(" has been written"));
    const QList<QByteArray> lines = crlfLines(readFile(csvPath));
    QCOMPARE(lines.size(), 2);
    const QList<QByteArray> header = lines[0].split(';');
    QCOMPARE(header.size(), 96); // 95 fields, each followed by ";"
    QCOMPARE(header[0], QByteArray("time"));
    QCOMPARE(header[1], QByteArray("Status"));
    // The caption is written in Latin-1: the accented letter is the single byte 0xE9, not its two
    // UTF-8 bytes.
    QCOMPARE(header[6], QByteArray("Temp\xe9rature"));
    QVERIFY(lines[1].startsWith("2024-01-02 03:04:05.678;"));
}

void ExportActionsTest::csvUsesTheLocaleSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("decimal point") << QLocale::c() << QByteArray("3.3");
    QTest::newRow("decimal comma")
        << QLocale(QLocale::German, QLocale::Germany) << QByteArray("3,3");
}

void ExportActionsTest::csvUsesTheLocaleSeparator() {
    QFETCH(QLocale, locale);
    QFETCH(QByteArray, expected);
    // The separator follows QLocale's default locale, set here for each row.
    QLocale::setDefault(locale);
    m_context->inputPath = path(QStringLiteral("pass.kss")).toStdString();
    takahe::decoding::TelemetryRecord* record =
        m_context->history.appendRecord(FrameType::Obc, "t");
    QVERIFY(record);
    // Channel 8's value is field 9 of the row, since the time comes first.
    record->values[8] = 3.3;

    m_actions->WriteCSVFile_Click();

    const QList<QByteArray> row =
        crlfLines(readFile(path(QStringLiteral("pass.csv"))))[1].split(';');
    QCOMPARE(row.size(), 96);
    QCOMPARE(row[9], expected);
}

void ExportActionsTest::csvWithoutInputFile() {
    m_actions->WriteCSVFile_Click();
    QCOMPARE(m_window->statusText(), QStringLiteral("no input file"));
    // Without an input path nothing at all is written into the folder.
    QVERIFY(QDir(m_folder->path()).isEmpty());
}

void ExportActionsTest::csvIntoMissingFolderIsReported() {
    m_context->inputPath = path(QStringLiteral("gone/pass.kss")).toStdString();
    m_actions->WriteCSVFile_Click();
    const QString text = m_window->statusText();
    // The status names the CSV path, then ": " and a reason the test does not pin down.
    QVERIFY2(text.startsWith(QStringLiteral("could not write ") +
                             path(QStringLiteral("gone/pass.csv")) + QStringLiteral(": ")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("has been written")));
}

void ExportActionsTest::reportHoldsTheTextsOnShow() {
    m_context->inputPath = path(QStringLiteral("pass.kss")).toStdString();
    m_window->valueBox(0).setText(QStringLiteral("1"));
    m_window->valueBox(8).setText(QStringLiteral("3.3"));
    m_window->valueBox(10).setText(QStringLiteral(" typed 12,5"));

    m_actions->WriteTLMFile_Click();

    const QString reportPath = path(QStringLiteral("pass.tlm"));
    QCOMPARE(m_window->statusText(), reportPath + QStringLiteral(" has been written"));
    const QByteArray bytes = readFile(reportPath);
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = crlfLines(bytes);
    // A title line, a line of 54 "=", an empty line, then one line per channel: 3 + 94 = 97.
    QCOMPARE(lines.size(), 97);
    QCOMPARE(lines[1], QByteArray(54, '='));
    QCOMPARE(lines[2], QByteArray());
    // Each line is "caption: text unit". A channel without a unit still gets the space before it,
    // hence "Status: 1 ".
    QCOMPARE(lines[3], QByteArray("Status: 1 "));
    QCOMPARE(lines[3 + 1], QByteArray("Boot Counter:  "));
    QCOMPARE(lines[3 + 8], QByteArray("Bus Voltage: 3.3 V"));
    // The box text is copied as it stands, leading space and comma included, with no parsing.
    QCOMPARE(lines[3 + 10], QByteArray("Board Temp:  typed 12,5 C"));
}

void ExportActionsTest::reportWithoutInputFileUsesMartenAndCsvFollows() {
    QVERIFY(QDir::setCurrent(m_folder->path()));

    // With no input path the report is written as marten.tlm in the current folder, and inputPath
    // is set to it.
    m_actions->WriteTLMFile_Click();
    QCOMPARE(m_window->statusText(), QStringLiteral("marten.tlm has been written"));
    QCOMPARE(QString::fromStdString(m_context->inputPath), QStringLiteral("marten.tlm"));
    QCOMPARE(crlfLines(readFile(path(QStringLiteral("marten.tlm")))).size(), 97);

    m_actions->WriteCSVFile_Click();
    // The CSV then takes its name from that path, marten.tlm becoming marten.csv.
    QCOMPARE(m_window->statusText(), QStringLiteral("marten.csv has been written"));
    QVERIFY(QFile::exists(path(QStringLiteral("marten.csv"))));
}

void ExportActionsTest::prepareScreenshot() {
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("passes")));
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("my shots")));
    // Gives the screenshot tests an imported file on disk whose bytes they can later check are
    // unchanged.
    writeFile(importedPath(), QByteArrayLiteral("\xc0\x00KISS\xc0"));
    m_context->inputPath = importedPath().toStdString();
    // Kept with a trailing slash, as the expected statuses join the picture name to it directly.
    m_context->screenshotFolder = path(QStringLiteral("my shots/")).toStdString();
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("bin")));
    // PATH holds only the scratch bin folder, so a test that installs no converter runs without
    // one.
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("bin"))));
    // The window must be on screen for its client area to be grabbed.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void ExportActionsTest::expectControlsShown() {
    // The two controls left out of the picture must be visible again afterwards.
    QVERIFY(m_window->barStyleBox->isVisible());
    QVERIFY(m_window->screenshotButton->isVisible());
}

// With the converter the bitmap waits for it beside its PNG's place; without it the PNG is
// written at once and no bitmap is ever made. Either file is the client area as shown.
void ExportActionsTest::screenshotIsTheClientAreaWithoutTheTwoControls_data() {
    QTest::addColumn<bool>("isConverterInstalled");
    QTest::addColumn<QString>("pictureName");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("bitmap for the converter")
        << true << QStringLiteral("orbit12.kss") << QByteArray("BMP");
    QTest::newRow("PNG without converter")
        << false << QStringLiteral("orbit12.png") << QByteArray("PNG");
}

void ExportActionsTest::screenshotIsTheClientAreaWithoutTheTwoControls() {
    QFETCH(bool, isConverterInstalled);
    QFETCH(QString, pictureName);
    QFETCH(QByteArray, format);
    prepareScreenshot();
    // A failure inside prepareScreenshot returns only from it, so the test stops here.
    if (QTest::currentTestFailed()) return;
    if (isConverterInstalled) installConverter(path(QStringLiteral("bin")), 0);
    QWidget& clientArea = *m_window->centralWidget();
    // A border-less marker fill, probed off the centre where the caption is drawn.
    const QString markerStyle =
        QStringLiteral("background-color: %1; border: none;").arg(Marker.name());
    const std::array<QWidget*, 2> marked{m_window->barStyleBox, m_window->screenshotButton};
    for (QWidget* control : marked) control->setStyleSheet(markerStyle);
    QCoreApplication::processEvents(); // the new style may move the controls
    std::vector<QPoint> markedPoints;
    for (const QWidget* control : marked)
        markedPoints.push_back(control->geometry().topLeft() + QPoint(2, 2));
    const QImage withControls = clientArea.grab().toImage();
    // Proves the probes hit the controls, so finding no marker in the saved picture means the
    // controls were hidden.
    for (const QPoint& point : markedPoints) QCOMPARE(withControls.pixelColor(point), Marker);

    m_actions->Command1_Click();

    const QString picturePath = path(QStringLiteral("my shots/") + pictureName);
    QCOMPARE(m_window->statusText(), picturePath + QStringLiteral(" saved"));
    const QImage picture(picturePath, format.constData());
    QVERIFY(!picture.isNull());
    // The picture is in device pixels: at a ratio of 2, a 400 by 300 client area gives 800 by 600.
    QCOMPARE(picture.size(), clientArea.size() * clientArea.devicePixelRatio());
    for (const QPoint& point : markedPoints) QVERIFY(picture.pixelColor(point) != Marker);
    // Exactly one file: the converter installed here writes no PNG, and without a converter no
    // bitmap is made.
    QCOMPARE(QDir(path(QStringLiteral("my shots"))).entryList(QDir::Files),
             QStringList{pictureName});
    const std::filesystem::perms mode =
        std::filesystem::status(picturePath.toStdString()).permissions();
    QCOMPARE(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                       std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    expectControlsShown();
    QVERIFY(m_messages.empty());
    // The process must end before the window and its child QProcess are destroyed.
    QTRY_VERIFY(!isConverterStarted()); // let the stand-in end before the window goes
}

void ExportActionsTest::screenshotStartsTheConverter_data() {
    QTest::addColumn<QByteArray>("converterEnd");
    QTest::addColumn<QString>("expectedStatus"); // %1 stands for the screenshot folder
    QTest::newRow("succeeds") << QByteArray("exit 0")
                              << QStringLiteral("%1orbit12.png converted and saved");
    QTest::newRow("fails") << QByteArray("exit 3")
                           << QStringLiteral("nconvert failed with exit code 3 on %1orbit12.kss");
    // A converter ended by a signal has no exit code to give, and converted nothing.
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$")
                             << QStringLiteral("nconvert stopped abnormally on %1orbit12.kss");
    QTest::newRow("killed") << QByteArray("kill -KILL $$")
                            << QStringLiteral("nconvert stopped abnormally on %1orbit12.kss");
}

void ExportActionsTest::screenshotStartsTheConverter() {
    QFETCH(QByteArray, converterEnd);
    QFETCH(QString, expectedStatus);
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    installConverter(path(QStringLiteral("bin")), converterEnd);

    m_actions->Command1_Click();

    // The status and the arguments file are only final once the process has ended.
    QTRY_VERIFY(!isConverterStarted());
    QCOMPARE(m_window->statusText(), expectedStatus.arg(path(QStringLiteral("my shots/"))));
    const QStringList arguments =
        QString::fromUtf8(readFile(path(QStringLiteral("bin/nconvert.args")))).split(u'\n');
    const QStringList expected{QStringLiteral("-out"),
                               QStringLiteral("png"),
                               QStringLiteral("-colors"),
                               QStringLiteral("256"),
                               QStringLiteral("-quiet"),
                               QStringLiteral("-D"),
                               bitmapPath(),
                               QString()};
    QCOMPARE(arguments, expected);
    QVERIFY(m_messages.empty());
}

// A converter on PATH that fails to start keeps the original's message and the bitmap.
void ExportActionsTest::screenshotWithConverterThatCannotStartShowsMessage() {
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    const QString converter = path(QStringLiteral("bin/nconvert"));
    // An interpreter path that does not exist, so the converter is found on PATH but cannot start.
    writeFile(converter, QByteArrayLiteral("#!/nonexistent/interpreter\n"));
    QVERIFY(QFile::setPermissions(converter, QFile::ReadOwner | QFile::ExeOwner));

    m_actions->Command1_Click();

    // Waits, as the start failure may arrive through the event loop rather than inside
    // Command1_Click.
    QTRY_COMPARE(m_messages.size(), std::size_t{1});
    QCOMPARE(m_messages[0].icon, QMessageBox::Information);
    QCOMPARE(m_messages[0].title, QStringLiteral("Error"));
    // One Information message titled "Error" with the text "nconvert.exe not found"; the bitmap
    // stays and no PNG is made.
    QCOMPARE(m_messages[0].text, QStringLiteral("nconvert.exe not found"));
    QCOMPARE(m_window->statusText(), bitmapPath() + QStringLiteral(" saved"));
    QVERIFY(QFile::exists(bitmapPath()));
    QVERIFY(!QFile::exists(pngPath()));
    expectControlsShown();
}

void ExportActionsTest::screenshotNeverWritesTheImportedFile_data() {
    QTest::addColumn<QString>("importedName");
    QTest::addColumn<bool>("isConverterInstalled");
    // With the screenshot folder set to the import's own folder, a bitmap or a PNG written there
    // would replace the imported file.
    QTest::newRow("bitmap name, converter") << QStringLiteral("orbit12.kss") << true;
    QTest::newRow("bitmap name, no converter") << QStringLiteral("orbit12.kss") << false;
    QTest::newRow("PNG name, no converter") << QStringLiteral("orbit12.png") << false;
}

void ExportActionsTest::screenshotNeverWritesTheImportedFile() {
    QFETCH(QString, importedName);
    QFETCH(bool, isConverterInstalled);
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    if (isConverterInstalled) installConverter(path(QStringLiteral("bin")), 0);
    const QString imported = path(QStringLiteral("passes/") + importedName);
    // Renames the import only when the row asks for a different name.
    if (imported != importedPath()) QVERIFY(QFile::rename(importedPath(), imported));
    m_context->inputPath = imported.toStdString();
    m_context->screenshotFolder = path(QStringLiteral("passes/")).toStdString();
    const QByteArray kiss = readFile(imported);

    m_actions->Command1_Click();

    const QString text = m_window->statusText();
    QVERIFY2(text.contains(imported) && text.contains(QStringLiteral("imported file")),
             qPrintable(text));
    QCOMPARE(readFile(imported), kiss);
    // The folder still holds only the import, so nothing was written beside it either.
    QCOMPARE(QDir(path(QStringLiteral("passes"))).entryList(QDir::Files),
             QStringList{importedName});
    QVERIFY(!isConverterStarted());
    expectControlsShown();
}

void ExportActionsTest::screenshotFailures_data() {
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("screenshotFolder");
    QTest::addColumn<bool>("isConverterInstalled");
    QTest::addColumn<QString>("expectedStart");
    QTest::newRow("no input file")
        << QString() << QStringLiteral("my shots/") << true << QStringLiteral("no input file");
    QTest::newRow("missing folder")
        << QStringLiteral("passes/orbit12.kss") << QStringLiteral("gone/") << true
        << QStringLiteral("could not write ");
    QTest::newRow("no input file, no converter")
        << QString() << QStringLiteral("my shots/") << false << QStringLiteral("no input file");
    QTest::newRow("missing folder, no converter")
        << QStringLiteral("passes/orbit12.kss") << QStringLiteral("gone/") << false
        << QStringLiteral("could not write ");
}

void ExportActionsTest::screenshotFailures() {
    QFETCH(QString, inputPath);
    QFETCH(QString, screenshotFolder);
    QFETCH(bool, isConverterInstalled);
    QFETCH(QString, expectedStart);
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    if (isConverterInstalled) installConverter(path(QStringLiteral("bin")), 0);
    // An empty input path stays empty; path("") would instead name the scratch folder itself.
    m_context->inputPath = inputPath.isEmpty() ? std::string() : path(inputPath).toStdString();
    m_context->screenshotFolder = path(screenshotFolder).toStdString();

    m_actions->Command1_Click();

    const QString text = m_window->statusText();
    QVERIFY2(text.startsWith(expectedStart), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("saved")));
    QVERIFY(!isConverterStarted());
    // No picture of any kind was left in the usual shots folder.
    QVERIFY(QDir(path(QStringLiteral("my shots"))).isEmpty());
    expectControlsShown();
}

// Without IMAGE_PATH: the program's folder when the user may write there, otherwise the
// pictures folder of the user's desktop (xdg-user-dirs), ~/Pictures unless it names another.
void ExportActionsTest::defaultScreenshotFolder_data() {
    QTest::addColumn<QString>("programFolder");   // below the scratch folder
    QTest::addColumn<QByteArray>("userDirsLine"); // in $XDG_CONFIG_HOME/user-dirs.dirs
    QTest::addColumn<QString>("expected");        // below the scratch folder
    // bin is created by the test, so the folder can be written and is used as it is.
    QTest::newRow("writable program folder")
        << QStringLiteral("bin") << QByteArray() << QStringLiteral("bin/");
    // gone is never created, so the default falls back to $HOME/Pictures; home is not created
    // either, since only the path is compared.
    QTest::newRow("missing program folder")
        << QStringLiteral("gone") << QByteArray() << QStringLiteral("home/Pictures/");
    QTest::newRow("pictures folder named by the desktop")
        << QStringLiteral("gone") << QByteArray("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n")
        << QStringLiteral("home/Bilder/");
}

void ExportActionsTest::defaultScreenshotFolder() {
    QFETCH(QString, programFolder);
    QFETCH(QByteArray, userDirsLine);
    QFETCH(QString, expected);
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("config")));
    // HOME and XDG_CONFIG_HOME point into the scratch folder, so the account's real settings
    // cannot affect the result.
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    // Without a line no user-dirs.dirs file exists at all.
    if (!userDirsLine.isEmpty())
        writeFile(path(QStringLiteral("config/user-dirs.dirs")), userDirsLine);

    // The result is compared with a trailing slash, like the expected paths in the rows.
    QCOMPARE(takahe::exporting::defaultScreenshotFolder(path(programFolder)), path(expected));
}

// A fresh account may have no pictures folder yet: the default folder is made for the picture.
void ExportActionsTest::screenshotMakesTheMissingPicturesFolder() {
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    // home/Pictures/ does not exist yet, and with no converter on PATH the PNG has to be written
    // straight into it.
    m_context->screenshotFolder =
        takahe::exporting::defaultScreenshotFolder(path(QStringLiteral("gone"))).toStdString();
    const QString picture = path(QStringLiteral("home/Pictures/orbit12.png"));

    m_actions->Command1_Click();

    QCOMPARE(m_window->statusText(), picture + QStringLiteral(" saved"));
    QVERIFY(QFile::exists(picture));
}

void ExportActionsTest::writtenFilesFollowTheUmask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expectedMode");
    // The mode is 0666 with the mask's bits cleared: 0666 & ~022 = 0644 and 0666 & ~077 = 0600.
    QTest::newRow("usual 022") << 022 << 0644;
    QTest::newRow("private 077") << 077 << 0600;
}

// The CSV file, the report and the bitmap are readable as the user's umask allows, like any
// other file the user writes.
void ExportActionsTest::writtenFilesFollowTheUmask() {
    QFETCH(int, mask);
    QFETCH(int, expectedMode);
    prepareScreenshot();
    if (QTest::currentTestFailed()) return;
    // With the converter installed the screenshot is the bitmap, and it stays, since the script
    // writes no PNG.
    installConverter(path(QStringLiteral("bin")), 0);
    {
        // The block also waits for the converter to end, so every write in it, the converter's run
        // included, happens under the tested mask.
        const UmaskWhileAlive umaskForTheTest(static_cast<mode_t>(mask));
        m_actions->WriteCSVFile_Click();
        QVERIFY(m_window->statusText().endsWith(QStringLiteral(" has been written")));
        m_actions->WriteTLMFile_Click();
        QVERIFY(m_window->statusText().endsWith(QStringLiteral(" has been written")));
        m_actions->Command1_Click();
        QVERIFY(m_window->statusText().endsWith(QStringLiteral(" saved")));
        QTRY_VERIFY(!isConverterStarted());
    }
    // The CSV and the report take their names from the imported path passes/orbit12.kss.
    for (const QString& name : {QStringLiteral("passes/orbit12.csv"),
                                QStringLiteral("passes/orbit12.tlm"), bitmapPath()}) {
        const std::filesystem::path file =
            QFile::encodeName(QDir(m_folder->path()).filePath(name)).toStdString();
        // Compares permission bits so that a mismatch names the file.
        QVERIFY2(permissionBits(file) == expectedMode, qPrintable(name));
    }
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::ExportActionsTest)
#include "export_actions_test.moc"
