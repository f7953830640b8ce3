// Start-up: conf.ini applied to the context and the controls, and the About box.
#include "context/config_search.h"
#include "view/about_dialog.h"
#include "window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <memory>

namespace takahe::test {

class WindowStartupTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_folder.isValid());
        // The file is removed before the rig is built so that each test starts with no conf.ini in
        // the folder. QFile::remove on a missing file only returns false, and that result is
        // ignored here.
        QFile::remove(m_folder.filePath(QStringLiteral("conf.ini")));
        // The rig is rebuilt for every test, while m_folder lives as long as the test object and
        // is shared by all the tests.
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() {
        m_rig.reset();
        // After the rig is gone, no About box may remain among the top-level widgets, because
        // later tests count boxes with aboutBoxes().
        QVERIFY(aboutBoxes().isEmpty());
    }

    // The test's own folder is writable, as a build folder is.
    void loadUsesTheProgramFolder() {
        // With no conf.ini, the screenshot folder is the program's folder in the form
        // programFolder() builds, and Label2 stays empty.
        QCOMPARE(QString::fromStdString(m_rig->context.screenshotFolder), programFolder());
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label2")).text(), QString());
    }

    // How each setting reaches the window; the parsing itself is the core's and tested there.
    void configurationIsApplied_data() {
        // Each row holds the raw bytes of conf.ini and what must follow from them: the Label2
        // text, the host and port in the context, whether Command1 shows, and the screenshot
        // folder.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("connectionLabel");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("isButtonShown");
        QTest::addColumn<QString>("imagePath"); // empty: the program folder stays
        // Keys match in any case, spaces around '=' are dropped, and values are upper-cased into
        // "[host:port]". For example, "tcp_server = localhost" with "Tcp_Port=73" gives
        // "[LOCALHOST:73]", host "LOCALHOST" and port 73.
        QTest::newRow("server and port")
            << QByteArray("tcp_server = localhost\r\nTcp_Port=73\r\n") << "[LOCALHOST:73]"
            << "LOCALHOST" << 73 << true << "";
        QTest::newRow("server only") << QByteArray("TCP_SERVER=rxhost\r\n") << "[RXHOST:]"
                                     << "RXHOST" << 0 << true << "";
        // A port that is not a number is still shown, upper-cased, but the context keeps port 0.
        QTest::newRow("invalid port") << QByteArray("TCP_PORT=seventy\r\n") << "[:SEVENTY]"
                                      << "" << 0 << true << "";
        // Absurd numbers leave port 0, shown as written, and never end the start.
        QTest::newRow("port of twenty digits")
            << QByteArray("TCP_PORT=18446744073709551616\r\n") << "[:18446744073709551616]"
            << "" << 0 << true << "";
        // Signed ports are refused: both -8001 and +8001 leave port 0 and appear in the label as
        // written.
        QTest::newRow("negative port") << QByteArray("TCP_PORT=-8001\r\n") << "[:-8001]"
                                       << "" << 0 << true << "";
        QTest::newRow("port with plus sign") << QByteArray("TCP_PORT=+8001\r\n") << "[:+8001]"
                                             << "" << 0 << true << "";
        // IMAGE_PATH is not upper-cased, and it replaces the program folder as the screenshot
        // folder.
        QTest::newRow("image path keeps its case")
            << QByteArray("IMAGE_PATH=/data/Shots/\r\n") << ""
            << "" << 0 << true << "/data/Shots/";
        QTest::newRow("screenshot yes") << QByteArray("SCREENSHOT=yes\r\n") << ""
                                        << "" << 0 << true << "";
        // "NO" hides Command1, and so does an empty value (next row); rows without SCREENSHOT
        // leave the button shown.
        QTest::newRow("screenshot no") << QByteArray("SCREENSHOT=NO\r\n") << ""
                                       << "" << 0 << false << "";
        QTest::newRow("screenshot empty") << QByteArray("SCREENSHOT=\r\n") << ""
                                          << "" << 0 << false << "";
        // A line starting with '#' is ignored, so the label stays empty and the port stays 0.
        QTest::newRow("comment") << QByteArray("# TCP_PORT=1\r\n") << ""
                                 << "" << 0 << true << "";
    }
    // Writes the row's bytes as conf.ini, loads them with loadConfig, hands the result to the
    // window, then reads back both the controls and the rig's context.
    void configurationIsApplied() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, connectionLabel);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, isButtonShown);
        QFETCH(QString, imagePath);
        const QString file = m_folder.filePath(QStringLiteral("conf.ini"));
        QVERIFY(writeBytes(file, lines));
        m_rig->window.useConfiguration(
            takahe::context::loadConfig(std::filesystem::path(file.toStdString()), {}));

        const auto& context = m_rig->context;
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label2")).text(), connectionLabel);
        QCOMPARE(QString::fromStdString(context.socket.host), host);
        QCOMPARE(context.socket.port, port);
        QCOMPARE(m_rig->control<QPushButton>(QStringLiteral("Command1")).isHidden(),
                 !isButtonShown);
        // An empty imagePath column means the program folder is expected.
        const QString folder = imagePath.isEmpty() ? programFolder() : imagePath;
        QCOMPARE(QString::fromStdString(context.screenshotFolder), folder);
    }

    void missingConfigurationKeepsTheDefaults() {
        // With no path at all, every value keeps its start state: empty Label2 and status line
        // Text4, empty host, port 0, Command1 shown, and the program folder for screenshots.
        m_rig->window.useConfiguration(takahe::context::loadConfig(std::nullopt, {}));
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label2")).text(), QString());
        QVERIFY(m_rig->context.socket.host.empty());
        QCOMPARE(m_rig->context.socket.port, 0);
        QVERIFY(!m_rig->control<QPushButton>(QStringLiteral("Command1")).isHidden());
        QCOMPARE(QString::fromStdString(m_rig->context.screenshotFolder), programFolder());
        QCOMPARE(m_rig->control<QLineEdit>(QStringLiteral("Text4")).text(), QString());
    }

    // Its own icon, whatever the application object was given: the window may be shown by
    // another assembly than the program's.
    void windowCarriesTheProgramIcon() {
        // Every listed square size must be offered; a missing size fails with that number as the
        // message.
        const QList<QSize> sizes = m_rig->window.windowIcon().availableSizes();
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void aboutBoxNamesTheSettingsRead() {
        const QString file = m_folder.filePath(QStringLiteral("conf.ini"));
        // The file ends in a bare "\n" rather than "\r\n", and the SettingsSource label must still
        // name it as "Settings: " followed by the path.
        QVERIFY(writeBytes(file, "TCP_PORT=73\n"));
        m_rig->window.useConfiguration(
            takahe::context::loadConfig(std::filesystem::path(file.toStdString()), {}));
        m_rig->window.showAboutBox();
        const auto* source =
            aboutBoxes().first()->findChild<QLabel*>(QStringLiteral("SettingsSource"));
        QVERIFY(source != nullptr);
        QCOMPARE(source->text(), QStringLiteral("Settings: ") + file);
    }

    void unreadableSettingsAreNamedInTheStatusLine() {
        const QString folder = m_folder.filePath(QStringLiteral("conf.ini"));
        QFile::remove(folder);
        // mkpath creates a directory where conf.ini is expected, so reading it fails.
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("conf.ini")));
        m_rig->window.useConfiguration(
            takahe::context::loadConfig(std::filesystem::path(folder.toStdString()), {}));
        // The directory is removed before the checks, because a failing QCOMPARE returns at once
        // and the QFile::remove in init would not delete a directory.
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(m_rig->control<QLineEdit>(QStringLiteral("Text4")).text(),
                 QStringLiteral("could not read %1: Is a directory").arg(folder));
        QCOMPARE(m_rig->context.socket.port, 0);
    }

    void infoTwiceOpensOneAboutBox() {
        // Two triggers of MnuInfo must give one visible, non-modal box titled "Info", and the main
        // window must stay enabled.
        QAction& info = m_rig->control<QAction>(QStringLiteral("MnuInfo"));
        info.trigger();
        info.trigger();
        QCOMPARE(aboutBoxes().size(), 1);
        QWidget& box = *aboutBoxes().first();
        QVERIFY(box.isVisible());
        QVERIFY(!box.isModal());
        QCOMPARE(box.windowTitle(), QStringLiteral("Info"));

        box.close();
        // QTRY_VERIFY keeps processing events until the closed box has left the top-level list,
        // then a new trigger must open exactly one box again.
        QTRY_VERIFY(aboutBoxes().isEmpty());
        info.trigger();
        QCOMPARE(aboutBoxes().size(), 1);
        QVERIFY(m_rig->window.isEnabled());
    }

    // Not a dialog and without an owner: a window manager keeps neither above the main window,
    // so either window can come in front of the other.
    void aboutBoxIsAWindowOfItsOwn() {
        // The main window must be exposed first so that raising and activating it act on a real
        // window.
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
        m_rig->window.showAboutBox();
        QWidget& box = *aboutBoxes().first();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.parentWidget(), nullptr);
        QCOMPARE(box.windowType(), Qt::Window);
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(box.windowHandle()->transientParent(), nullptr);
        QCOMPARE(box.windowModality(), Qt::NonModal);

        // Activating the main window, then the box, then the main window again proves either can
        // come to the front. Ending on the main window is what gives the check after the next
        // showAboutBox its meaning.
        for (QWidget* front :
             {static_cast<QWidget*>(&m_rig->window), &box, static_cast<QWidget*>(&m_rig->window)}) {
            front->raise();
            front->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), front);
        }
        // Info brings the open box to the front rather than opening another.
        m_rig->window.showAboutBox();
        QTRY_COMPARE(QApplication::activeWindow(), &box);
        QCOMPARE(aboutBoxes().size(), 1);
    }

    void closingTheWindowClosesTheAboutBox() {
        m_rig->window.showAboutBox();
        QVERIFY(aboutBoxes().first()->isVisible());
        QCloseEvent close;
        // sendEvent delivers the close at once, but the box is only expected to disappear after
        // further events, hence QTRY_VERIFY.
        QApplication::sendEvent(&m_rig->window, &close);
        QTRY_VERIFY(aboutBoxes().isEmpty());
    }

    void aboutBoxShowsProgramVersionDisclaimerAndPicture() {
        m_rig->window.showAboutBox();
        QWidget& box = *aboutBoxes().first();
        QCOMPARE(box.size(), QSize(570, 330));
        QCOMPARE(box.palette().color(QPalette::Window), QColor(255, 255, 255));
        QStringList texts;
        QSize pictureSize;
        // pictureSize keeps the size of the last label that holds a pixmap.
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            texts.append(label->text());
            if (!label->pixmap().isNull()) pictureSize = label->pixmap().size();
        }
        QVERIFY(texts.contains(QStringLiteral("TAKAHE-7 Telemetry Decoder")));
        QVERIFY(texts.contains(QStringLiteral("Version 0.2    (22 Jan 2022)")));
        // value(0) yields an empty string if no label mentions MERCHANTABILITY, and then the two
        // contains checks fail.
        const QString disclaimer = texts.filter(QStringLiteral("MERCHANTABILITY")).value(0);
        QVERIFY(disclaimer.contains(QStringLiteral("FITNESS")));
        QVERIFY(disclaimer.contains(QStringLiteral("DAMAGES")));
        QCOMPARE(disclaimer, disclaimer.toUpper());
        QCOMPARE(pictureSize, QSize(157, 300));
    }

private:
    static QString programFolder() {
        // applicationDirPath uses '/', so adding '/' and converting gives the native form with a
        // trailing separator; on Linux, /build/tests becomes /build/tests/.
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + '/');
    }
    // Scans every top-level widget for a QDialog named "Info" instead of keeping a pointer, so
    // boxes that should already be gone are counted too.
    static QList<QWidget*> aboutBoxes() {
        QList<QWidget*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget) && widget->objectName() == QStringLiteral("Info"))
                boxes.append(widget);
        return boxes;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowStartupTest)
#include "window_startup_test.moc"
