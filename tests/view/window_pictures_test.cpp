// Pictures of the window for a person to check by eye, left in the build folder's screenshots/;
// they check nothing about the window. Both tabs with long values, the sample pass, the window
// under a dark desktop palette, the About box beside the main window, and, each under its own
// CTest entry, the window on a 1366 x 768 laptop screen and at 200 %.
#include "dark_desktop_palette.h"
#include "widest_values.h"
#include "window_rig.h"
#include "window_shots.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace takahe::test {

using decoding::FrameType;

class WindowPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = std::make_unique<WindowRig>(); }
    void cleanup() {
        m_rig.reset();
        QApplication::setPalette(QPalette());
    }

    void bothTabsWithLongValues() {
        showWidestValues();
        QVERIFY(saveShot(QStringLiteral("tab1-long-values"), windowPicture(m_rig->window)));
        m_rig->control<QTabWidget>(QStringLiteral("SSTab1")).setCurrentIndex(1);
        QVERIFY(saveShot(QStringLiteral("tab2-long-values"), windowPicture(m_rig->window)));
    }

    void samplePass() {
        showWindow();
        m_rig->window.importFiles({std::string(TAKAHE_SAMPLES_DIR) + "/pass-2026-11-03.kss"});
        m_rig->window.Option1_Click(47);
        QVERIFY(saveShot(QStringLiteral("sample-pass"), windowPicture(m_rig->window)));
    }

    void underADarkDesktopPalette() {
        m_rig.reset();
        QApplication::setPalette(darkDesktopPalette());
        m_rig = std::make_unique<WindowRig>();
        showWidestValues();
        m_rig->window.showAboutBox();
        QWidget* about = aboutBox();
        QVERIFY(about != nullptr);
        QVERIFY(saveShot(QStringLiteral("dark-palette"),
                         sideBySide(windowPicture(m_rig->window), windowPicture(*about))));
    }

    void aboutBoxBesideTheMainWindow() {
        showWindow();
        m_rig->control<QAction>(QStringLiteral("MnuInfo")).trigger();
        QWidget* about = aboutBox();
        QVERIFY(about != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QVERIFY(saveShot(QStringLiteral("about-beside-main"),
                         sideBySide(windowPicture(m_rig->window), windowPicture(*about))));
    }

    // window_pictures_laptop_tests gives the offscreen platform a laptop's screen.
    void onALaptopScreen() {
        if (QGuiApplication::primaryScreen()->availableGeometry().size() != QSize(1366, 768))
            QSKIP("needs the 1366 x 768 screen of CTest's window_pictures_laptop_tests");
        showWindow();
        QVERIFY(saveShot(QStringLiteral("screen-1366x768"), windowPicture(m_rig->window)));
    }

    // window_pictures_scaled_tests sets the scale.
    void atTwiceThePixels() {
        if (qgetenv("QT_SCALE_FACTOR") != "2")
            QSKIP("needs the 200 % scale of CTest's window_pictures_scaled_tests");
        showWindow();
        m_rig->feed(passParts({{FrameType::Eps, 60, 1, 0}}));
        m_rig->window.Option1_Click(55);
        QVERIFY(saveShot(QStringLiteral("scale-200"), windowPicture(m_rig->window)));
    }

private:
    void showWindow() {
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }

    // Every field at its widest, dated, with Total Uptime selected.
    void showWidestValues() {
        showWindow();
        const QFont font = m_rig->control<QWidget>(QStringLiteral("Text1(0)")).font();
        for (const FrameType type :
             {FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps}) {
            m_rig->feed(
                {timestampPart(timestampText(static_cast<int>(type))), widestPart(type, font)});
        }
        m_rig->window.Option1_Click(4);
        QCoreApplication::processEvents();
    }

    static QWidget* aboutBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("Info") && widget->isVisible())
                return widget;
        return nullptr;
    }

    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowPicturesTest)
#include "window_pictures_test.moc"
