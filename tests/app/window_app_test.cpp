// The window program as main() assembles it: its command line, the settings it finds, the files
// it imports at start, what it remembers between runs, and frames from a loopback KISS server
// reaching the value boxes and the chart.
#include "app/window_app.h"
#include "app/window_command_line.h"
#include "support/import_names.h"
#include "support/kiss_frames.h"
#include "support/qt_bytes.h"
#include "view/trend_chart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace takahe::test {
namespace {

using app::WindowApp;
using app::WindowLaunch;
using decoding::FrameType;

// A ceiling, not a delay: the QTRY macros that use it return as soon as their condition holds.
constexpr int SocketWaitMs = 5000; // generous: loopback events come in far less

// What a program printed: nothing when expectedStart is empty, else text beginning with it.
bool isPrintedAsExpected(const QString& printed, const QString& expectedStart) {
    // An empty expectedStart fails on any printed text at all. Usage: takahe7 accepts the whole
    // help text that begins with it.
    return expectedStart.isEmpty() ? printed.isEmpty() : printed.startsWith(expectedStart);
}

// Finds a descendant by its objectName. When none matches, qFatal ends the whole run, so a renamed
// control stops with its name instead of a null dereference.
template <typename Control> Control& control(QWidget& window, const QString& objectName) {
    auto* found = window.findChild<Control*>(objectName);
    if (found == nullptr) qFatal("no control named %s", qPrintable(objectName));
    return *found;
}

// The About box, a window of its own beside the main window.
QDialog& aboutBox() {
    // Searches every top-level widget and returns the first QDialog named Info; qFatal when none
    // matches.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(widget);
            box != nullptr && box->objectName() == QStringLiteral("Info"))
            return *box;
    qFatal("no About box open");
}

} // namespace

// Qt Test runs each private slot as a test, with initTestCase once first and init and cleanup
// around each test. A slot ending in _data supplies the rows of the slot of the same name.
class WindowAppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void helpNamesThePlacesAndTheFileRead();
    void givenConfigIsTheOneRead();
    void programAnswersWithoutDisplay_data();
    void programAnswersWithoutDisplay();

    void startImportsNamedFilesAndReportsUnreadable();
    void namedFileIsReadByItsName_data();
    void namedFileIsReadByItsName();
    void windowShowsItsIconAndSettingsSource();
    void liveFrameReachesValueBoxesAndChart();
    void importFolderIsRememberedBetweenRuns();

private:
    // Valid only between init and cleanup, while m_scratch exists.
    [[nodiscard]] QString path(const QString& name) const { return m_scratch->filePath(name); }
    [[nodiscard]] context::ConfigPlaces places() const;
    void writeUserConfig(const QByteArray& lines) const;
    [[nodiscard]] std::string writePass(const QString& name, FrameType type, int status) const;
    [[nodiscard]] WindowLaunch launch(QStringList arguments) const;
    [[nodiscard]] app::WindowStart startWith(const QStringList& arguments) const;

    // Made anew in init and deleted in cleanup, so each test starts from an empty tree.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Process-wide settings that init changes and cleanup puts back.
    QString m_savedCurrentFolder;
    QByteArray m_savedDataHome;
};

void WindowAppTest::initTestCase() {
    app::describeApplication();
}

void WindowAppTest::init() {
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    for (const char* folder : {"bin", "home", "config", "system", "passes"})
        QVERIFY(QDir(m_scratch->path()).mkpath(QString::fromLatin1(folder)));
    m_savedCurrentFolder = QDir::currentPath();
    // Relative names given on the command line resolve here, which is why commandLine expects each
    // file under passes/. The data folder is not made here; liveFrameReachesValueBoxesAndChart
    // expects the program to hold its recording under it.
    QVERIFY(QDir::setCurrent(path(QStringLiteral("passes"))));
    // Live connections are recorded in the user's data folder: here, the scratch tree's.
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
}

void WindowAppTest::cleanup() {
    // qgetenv gives a null array for an unset variable, so an unset XDG_DATA_HOME is unset again
    // rather than left set to empty.
    if (m_savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    // The process leaves passes/ before the scratch tree under it is deleted.
    QDir::setCurrent(m_savedCurrentFolder);
    m_scratch.reset();
}

// A program folder, home and configuration folders of the scratch tree only: never the user's.
context::ConfigPlaces WindowAppTest::places() const {
    // The program folder first, then the configuration, system and home folders. The help text
    // shows conf.ini sought in bin/, then config/takahe7/, then system/takahe7/.
    return {path(QStringLiteral("bin")).toStdString(),
            {path(QStringLiteral("config")).toStdString(),
             path(QStringLiteral("system")).toStdString(),
             path(QStringLiteral("home")).toStdString()}};
}

// Writes the user's conf.ini, the file help names after Settings when no --config is given. A
// failing QVERIFY returns from this helper only; the calling test records the failure and goes on.
void WindowAppTest::writeUserConfig(const QByteArray& lines) const {
    QVERIFY(QDir(path(QStringLiteral("config"))).mkpath(QStringLiteral("takahe7")));
    QVERIFY(writeBytes(path(QStringLiteral("config/takahe7/conf.ini")), lines));
}

// Writes a one-record KISS pass under passes/ and returns its full path. The status given comes
// back as the record's first value. qFatal is used because QVERIFY cannot return from a function
// that returns a value.
std::string WindowAppTest::writePass(const QString& name, FrameType type, int status) const {
    const QString file = path(QStringLiteral("passes/") + name);
    if (!writeBytes(file, kissFileBytes(passParts({{type, 1, status, 0}}))))
        qFatal("cannot write %s", qPrintable(file));
    return file.toStdString();
}

WindowLaunch WindowAppTest::launch(QStringList arguments) const {
    // The program name goes first, as in argv, and parsing uses the scratch places.
    arguments.prepend(QStringLiteral("takahe7"));
    return app::readWindowCommandLine(arguments, places());
}

app::WindowStart WindowAppTest::startWith(const QStringList& arguments) const {
    WindowLaunch launched = launch(arguments);
    // For rows that must open a window; the parser's error text shows when none opens.
    if (!launched.start) qFatal("no window: %s", qPrintable(launched.standardError));
    return *launched.start;
}

// Each row gives the arguments, the exit code, and the start of standard output and of standard
// error. It also gives the files the window would import. When a window starts, no exit code is
// compared.
void WindowAppTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: a window opens
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("errorStart");
    QTest::addColumn<QStringList>("files"); // below the current folder, passes/

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: takahe7 [--config FILE]"
                          << "" << QStringList{};
    // A help option after a file name still gives help and no window.
    QTest::newRow("short help with files") << QStringList{"a.kss", "-h"} << 0 << "Usage: takahe7"
                                           << "" << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << 0 << "takahe7 0.2\n"
                             << "" << QStringList{};
    QTest::newRow("short version") << QStringList{"-v"} << 0 << "takahe7 0.2\n"
                                   << "" << QStringList{};
    // The output starts with the usage text, not with the version.
    QTest::newRow("help wins over version")
        << QStringList{"--version", "--help"} << 0 << "Usage: takahe7"
        << "" << QStringList{};
    QTest::newRow("missing config")
        << QStringList{"--config", "/nonexistent/station.ini", "a.kss"} << 2 << ""
        << "takahe7: could not read /nonexistent/station.ini: No such file or directory\n"
        << QStringList{};
    // --config as the last argument has no value to take.
    QTest::newRow("config without file")
        << QStringList{"a.kss", "--config"} << 2 << ""
        << "takahe7: Missing value after '--config'." << QStringList{};
    // An empty value after = gets its own message, apart from a missing value.
    QTest::newRow("empty config") << QStringList{"--config="} << 2 << ""
                                  << "takahe7: --config needs a file" << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--csv", "a.kss"} << 2 << ""
                                    << "takahe7: Unknown option 'csv'." << QStringList{};
    QTest::newRow("files in the order given") << QStringList{"b.kss", "night/a.kss"} << -1 << ""
                                              << "" << QStringList{"b.kss", "night/a.kss"};
    // Qt's own options and their values, offscreen and fusion here, are left out of the files, and
    // only a.kss remains.
    QTest::newRow("Qt's options are not files")
        << QStringList{"-platform", "offscreen", "a.kss", "-style", "fusion", "-reverse"} << -1
        << ""
        << "" << QStringList{"a.kss"};
    // After --, names that look like options are files: -v.kss and --help are imported, not
    // obeyed.
    QTest::newRow("dashes end the options") << QStringList{"--", "-v.kss", "--help"} << -1 << ""
                                            << "" << QStringList{"-v.kss", "--help"};
    QTest::newRow("no files") << QStringList{} << -1 << ""
                              << "" << QStringList{};
}

// Without a start, only the exit code is checked. With one, each file must come back absolute
// under passes/ in the given order. The import folder's settings file must be takahe7.conf in the
// user configuration folder.
void WindowAppTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, errorStart);
    QFETCH(QStringList, files);

    const WindowLaunch launched = launch(arguments);

    QCOMPARE(launched.start.has_value(), exitCode < 0);
    QVERIFY2(isPrintedAsExpected(launched.standardOutput, outputStart),
             qPrintable(launched.standardOutput));
    QVERIFY2(isPrintedAsExpected(launched.standardError, errorStart),
             qPrintable(launched.standardError));
    if (!launched.start) {
        QCOMPARE(launched.exitCode, exitCode);
        return;
    }
    std::vector<std::string> expected;
    for (const QString& file : files)
        expected.push_back(path(QStringLiteral("passes/") + file).toStdString());
    QCOMPARE(launched.start->files, expected);
    QCOMPARE(launched.start->importFolderSettingsFile,
             path(QStringLiteral("config/takahe7/takahe7.conf")));
}

// No --config is given and bin/conf.ini does not exist, so help lists the places in the order
// sought. It then names config/takahe7/conf.ini as the file found.
void WindowAppTest::helpNamesThePlacesAndTheFileRead() {
    writeUserConfig("TCP_PORT=73\n");
    const WindowLaunch launched = launch({QStringLiteral("--help")});
    QCOMPARE(launched.exitCode, 0);
    const QString expectedEnd =
        QStringLiteral("Without --config, conf.ini is read from the first of these that exists:\n"
                       "  %1/bin/conf.ini\n"
                       "  %1/config/takahe7/conf.ini\n"
                       "  %1/system/takahe7/conf.ini\n"
                       "Settings: %1/config/takahe7/conf.ini\n")
            .arg(m_scratch->path());
    QVERIFY2(launched.standardOutput.endsWith(expectedEnd), qPrintable(launched.standardOutput));
}

// The given name has a space and is relative, so it resolves under passes/. Its TCP_PORT 8001 wins
// over the user's 73, and isGiven marks it as coming from --config.
void WindowAppTest::givenConfigIsTheOneRead() {
    writeUserConfig("TCP_PORT=73\n");
    QVERIFY(writeBytes(path(QStringLiteral("passes/station b.ini")), "TCP_PORT=8001\n"));
    const app::WindowStart start = startWith({"--config", "station b.ini"});
    QCOMPARE(QString::fromStdString(start.config.path.string()),
             path(QStringLiteral("passes/station b.ini")));
    QVERIFY(start.config.isGiven);
    QCOMPARE(start.config.settings.tcpPort, 8001);
}

// The real program, without any display: the text options never need one.
void WindowAppTest::programAnswersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputStart");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: takahe7"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "takahe7 0.2\n"
                             << "";
    QTest::newRow("missing config")
        << QStringList{"--config", "/nonexistent/station.ini"} << 2 << ""
        << "takahe7: could not read /nonexistent/station.ini: No such file or directory\n";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "takahe7: Unknown option 'bogus'.\nTry 'takahe7 --help'.\n";
}

// Runs the built executable with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed, with
// XDG_CONFIG_HOME pointing at the scratch config folder. A run longer than 30 s fails.
void WindowAppTest::programAnswersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outputStart);
    QFETCH(QString, errorStart);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAKAHE7_EXE), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(isPrintedAsExpected(output, outputStart), qPrintable(output));
    QVERIFY2(isPrintedAsExpected(errors, errorStart), qPrintable(errors));
}

void WindowAppTest::startImportsNamedFilesAndReportsUnreadable() {
    (void)writePass(QStringLiteral("a.kss"), FrameType::Obc, 1);
    (void)writePass(QStringLiteral("c.kss"), FrameType::Obc, 3);
    WindowApp app(startWith({"c.kss", "gone.kss", "a.kss"}));
    QWidget& window = app.window();

    QVERIFY(window.isVisible());
    const context::Context& context = app.context();
    QCOMPARE(context.history.count(FrameType::Obc), std::size_t{2});
    QCOMPARE(context.history.find(FrameType::Obc, 1)->values[0], 1.0);
    QCOMPARE(context.history.find(FrameType::Obc, 2)->values[0], 3.0);
    QCOMPARE(control<QLineEdit>(window, QStringLiteral("Text4")).text(),
             QStringLiteral("could not read %1: No such file or directory")
                 .arg(path(QStringLiteral("passes/gone.kss"))));
    QCOMPARE(control<QLineEdit>(window, QStringLiteral("Text1(0)")).text(), QStringLiteral("1"));
}

// One row per ImportNames entry. isExport is set for the SatNOGS export kind, so each file is
// written in the form its name calls for.
void WindowAppTest::namedFileIsReadByItsName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isExport");
    for (const ImportName& name : ImportNames)
        QTest::newRow(name.testName.data())
            << QString::fromLatin1(name.fileName.data(),
                                   static_cast<qsizetype>(name.fileName.size()))
            << (name.kind == NamedKind::SatnogsExport);
}

// ".csv" in any case is a SatNOGS export, any other name a KISS file. The file holds its
// record as its name says: read the other way, it gives none.
void WindowAppTest::namedFileIsReadByItsName() {
    QFETCH(QString, fileName);
    QFETCH(bool, isExport);
    // The same OBC record, first value 7, goes in as export lines or as KISS bytes. Finding one
    // record of value 7 proves the reader chosen by the name, and Text4 then holds the file's full
    // path.
    const std::vector<PassRecords> pass{{FrameType::Obc, 1, 7, 5}};
    QVERIFY(writeBytes(path(QStringLiteral("passes/") + fileName),
                       isExport ? QByteArray::fromStdString(exportLines(pass))
                                : kissFileBytes(passParts(pass))));
    WindowApp app(startWith({fileName}));

    const context::Context& context = app.context();
    QCOMPARE(context.history.count(FrameType::Obc), std::size_t{1});
    QCOMPARE(context.history.find(FrameType::Obc, 1)->values[0], 7.0);
    QCOMPARE(control<QLineEdit>(app.window(), QStringLiteral("Text4")).text(),
             path(QStringLiteral("passes/") + fileName));
}

// Each icon size from 16 to 256 must be offered, and a missing one fails with its size. With
// SCREENSHOT=NO in the user config, Command1 is expected hidden, and the About box names that
// conf.ini.
void WindowAppTest::windowShowsItsIconAndSettingsSource() {
    writeUserConfig("SCREENSHOT=NO\n");
    WindowApp app(startWith({}));
    QWidget& window = app.window();

    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(control<QWidget>(window, QStringLiteral("Command1")).isHidden());

    control<QAction>(window, QStringLiteral("MnuInfo")).trigger();
    QCOMPARE(control<QLabel>(aboutBox(), QStringLiteral("SettingsSource")).text(),
             QStringLiteral("Settings: ") + path(QStringLiteral("config/takahe7/conf.ini")));
}

// The server the settings name; the frame it sends shows in the EPS channel selected and in
// that channel's chart, as the window's own refresh after each read puts it there, and is
// recorded in the user's data folder.
void WindowAppTest::liveFrameReachesValueBoxesAndChart() {
    QTcpServer server;
    // Without a port, listen picks a free one, which is written into the user config. Label2 shows
    // that endpoint in brackets before any connection.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    writeUserConfig(
        QStringLiteral("TCP_SERVER=127.0.0.1\nTCP_PORT=%1\n").arg(server.serverPort()).toLatin1());
    WindowApp app(startWith({}));
    QWidget& window = app.window();
    QCOMPARE(control<QLabel>(window, QStringLiteral("Label2")).text(),
             QStringLiteral("[127.0.0.1:%1]").arg(server.serverPort()));

    // Clicking Check5 makes the window connect. The server then sees a pending connection, and the
    // window's socket Winsock1 reaches ConnectedState.
    control<QCheckBox>(window, QStringLiteral("Check5")).click();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), SocketWaitMs);
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(control<QTcpSocket>(window, QStringLiteral("Winsock1")).state(),
                              QAbstractSocket::ConnectedState, SocketWaitMs);
    // On the EPS tab, which is not on show: a click as the keyboard or a screen reader gives it.
    control<QRadioButton>(window, QStringLiteral("Option1(40)")).click();
    auto& chart = control<view::TrendChart>(window, QStringLiteral("MSChart1"));
    QLineEdit& status = control<QLineEdit>(window, QStringLiteral("Text1(40)"));
    QCOMPARE(status.text(), QString());
    QCOMPARE(chart.pointCount(), 0);

    // Value 77 reaches both the value box and the chart's point (0, 0). The second frame adds the
    // point at index 1 and moves the box to 78.
    peer->write(kissFileBytes({telemetryPart(FrameType::Eps, 77)}));
    QTRY_COMPARE_WITH_TIMEOUT(status.text(), QStringLiteral("77"), SocketWaitMs);
    QCOMPARE(chart.pointCount(), 1);
    QCOMPARE(chart.value(0, 0), 77.0);

    peer->write(kissFileBytes({telemetryPart(FrameType::Eps, 78)}));
    QTRY_COMPARE_WITH_TIMEOUT(chart.pointCount(), 2, SocketWaitMs);
    QCOMPARE(chart.value(0, 1), 78.0);
    QCOMPARE(status.text(), QStringLiteral("78")); // the browser follows the newest record
    // One connection gives one takahe7-*.kss file under the data folder's takahe7/recordings.
    QCOMPARE(QDir(path(QStringLiteral("data/takahe7/recordings")))
                 .entryList({QStringLiteral("takahe7-*.kss")}, QDir::Files)
                 .size(),
             1);
}

// The first window imports a file from passes/night 2 and is destroyed at the end of its block.
// The second, started without files, must open its KISS file chooser there. The chooser is
// replaced by a callback that only notes the folder and returns no files. If it is never called,
// startFolder keeps (no dialog).
void WindowAppTest::importFolderIsRememberedBetweenRuns() {
    QVERIFY(QDir(path(QStringLiteral("passes"))).mkpath(QStringLiteral("night 2")));
    const std::string a = writePass(QStringLiteral("night 2/a.kss"), FrameType::Obc, 1);
    { const WindowApp first(startWith({QString::fromStdString(a)})); }
    QString startFolder = QStringLiteral("(no dialog)");
    view::UserInputs inputs;
    inputs.chooseKissFiles = [&startFolder](QWidget*, const QString& folder) {
        startFolder = folder;
        return std::optional<std::vector<std::string>>();
    };
    WindowApp second(startWith({}), inputs);
    control<QAction>(second.window(), QStringLiteral("MnuOpenKISSFile")).trigger();
    QCOMPARE(startFolder, path(QStringLiteral("passes/night 2")));
}

} // namespace takahe::test

// QTEST_MAIN builds the QApplication and runs the slots. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(takahe::test::WindowAppTest)
#include "window_app_test.moc"
