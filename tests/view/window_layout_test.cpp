// The window as the form lays it out: the fixed controls, the channel grid, the channel table
// in the captions, the menus and the initial states.
#include "view/trend_chart.h"
#include "view/window_geometry.h"
#include "window_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace takahe::test {

// Each slot, and each data row of a data-driven slot, gets a WindowRig that init builds and shows
// and cleanup destroys. Nothing one slot changes, such as the current tab, a label's text or a
// dialog answer, reaches the next. The slots whose names end in _data only fill rows for the slot
// of the same name without the suffix.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // The rig is made here rather than once per class so that every slot starts from the form's
    // initial state. Waiting for exposure means the geometries compared below are the ones the
    // window has after it is shown, not before any layout ran.
    void init() {
        m_rig = std::make_unique<WindowRig>();
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }
    // Resetting destroys the window and its context before the next init builds new ones.
    void cleanup() { m_rig.reset(); }

    // On a screen with room the client area has the form's size and the user cannot resize it.
    void clientAreaIsFixed() {
        QCOMPARE(m_rig->control<QWidget>(QStringLiteral("Form1")).size(), QSize(735, 873));
        // Equal minimum and maximum sizes are how the window refuses resizing; a change to either
        // bound breaks this check even if the client area keeps 735 x 873.
        QCOMPARE(m_rig->window.minimumSize(), m_rig->window.maximumSize());
        QCOMPARE(m_rig->window.windowTitle(), QStringLiteral("TAKAHE-7 Telemetry Decoder (ZZ9ZZ)"));
        // The maximize button is checked separately because a fixed-size window could still offer
        // it.
        QVERIFY(!m_rig->window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The rectangles are in the coordinates of each control's own parent, since geometry() is
    // relative to the parent. MSChart1's (8, 16) therefore describes its place within its parent,
    // not within Form1.
    void fixedControlsStandAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("Check5") << "Check5" << QRect(8, 8, 81, 17);
        QTest::newRow("Shape10") << "Shape10" << QRect(104, 12, 17, 9);
        QTest::newRow("Label2") << "Label2" << QRect(128, 8, 281, 17);
        QTest::newRow("Label5") << "Label5" << QRect(400, 8, 297, 17);
        QTest::newRow("SSTab1") << "SSTab1" << QRect(8, 32, 721, 401);
        QTest::newRow("SpanLabel") << "SpanLabel" << QRect(8, 440, 33, 17);
        QTest::newRow("SpanChooser") << "SpanChooser" << QRect(45, 437, 160, 22);
        QTest::newRow("Label4") << "Label4" << QRect(416, 440, 305, 17);
        QTest::newRow("Frame1") << "Frame1" << QRect(8, 464, 721, 329);
        QTest::newRow("MSChart1") << "MSChart1" << QRect(8, 16, 705, 305);
        QTest::newRow("ArchiveLine") << "ArchiveLine" << QRect(8, 796, 721, 17);
        QTest::newRow("Command1") << "Command1" << QRect(8, 818, 33, 21);
        QTest::newRow("Text4") << "Text4" << QRect(48, 818, 505, 19);
        QTest::newRow("Text2") << "Text2" << QRect(568, 818, 65, 19);
        QTest::newRow("HScroll1") << "HScroll1" << QRect(640, 818, 89, 25);
        QTest::newRow("StationStatus") << "StationStatus" << QRect(8, 846, 721, 21);
    }
    void fixedControlsStandAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        // Comparing whole rectangles checks position and size together, so a control that keeps
        // its place but changes width still fails.
        QCOMPARE(m_rig->control<QWidget>(name).geometry(), pixels);
    }

    // The box grows to the right as far as its "B" needs, and stays inside the chart frame.
    void barStyleBoxStandsAtItsPlace() {
        auto& box = m_rig->control<QCheckBox>(QStringLiteral("Check1"));
        QCOMPARE(box.pos(), QPoint(672, 304));
        QCOMPARE(box.height(), 17);
        // Only lower bounds are put on the width. The box may widen past 25 when the platform font
        // needs more room for its "B", as long as sizeHint fits.
        QVERIFY(box.width() >= 25);
        QVERIFY(box.width() >= box.sizeHint().width());
        // right() is x + width - 1, so at width 25 the box's last column is 696, and it must be
        // less than the parent's width to stay fully inside.
        QVERIFY(box.geometry().right() < box.parentWidget()->width());
    }

    // Measured from the tab control, tab headers included; a control the form put within
    // the headers' height starts at the top of its page.
    void tabControlsStandAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tab");
        // Each row names the tab index whose page must directly own the control.
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("Frame2") << "Frame2" << 0 << QRect(8, 32, 697, 105);
        QTest::newRow("Frame3") << "Frame3" << 0 << QRect(8, 144, 697, 105);
        QTest::newRow("COMM") << "COMM" << 0 << QRect(8, 256, 697, 137);
        QTest::newRow("Frame4") << "Frame4" << 1 << QRect(8, 32, 697, 361);
        QTest::newRow("Text5") << "Text5" << 2 << QRect(8, 24, 705, 369);
    }
    void tabControlsStandAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(int, tab);
        QFETCH(QRect, pixels);
        auto& tabs = m_rig->control<QTabWidget>(QStringLiteral("SSTab1"));
        // The tab is made current before measuring so that the page is the one the user sees when
        // that tab is opened.
        tabs.setCurrentIndex(tab);
        QWidget& control = m_rig->control<QWidget>(name);
        // The control must be a direct child of that page, not of a frame placed on it.
        QCOMPARE(control.parentWidget(), tabs.widget(tab));
        QCOMPARE(control.size(), pixels.size());
        // Mapping to SSTab1 makes the position include the tab headers, matching the numbers in
        // the rows.
        const QPoint topLeft = control.mapTo(&tabs, QPoint(0, 0));
        const int pageTop = control.parentWidget()->mapTo(&tabs, QPoint(0, 0)).y();
        QCOMPARE(topLeft.x(), pixels.x());
        // If the headers push the page top to 27, Text5's expected y of 24 becomes 27, while
        // Frame2's 32 stays 32.
        QCOMPARE(topLeft.y(), std::max(pixels.y(), pageTop));
        // bottom() is the last pixel row, so the control must end inside its page's height.
        QVERIFY(control.geometry().bottom() < control.parentWidget()->height());
    }

    void channelRowsFollowTheGrid_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("frame");
        // The three points are in the frame's coordinates. The value box stands 128 pixels right
        // of its option and the unit label 184 pixels right of it. The columns of options start at
        // x 8, 240 and 472, 232 apart.
        QTest::addColumn<QPoint>("optionAt");
        QTest::addColumn<QPoint>("valueBoxAt");
        QTest::addColumn<QPoint>("unitLabelAt");
        // twips / 15: channel 46 is slot 6 of the EPS frame, line 2 column 0
        QTest::newRow("46 first line with the extra gap")
            << 46 << "Frame4" << QPoint(8, 64) << QPoint(136, 64) << QPoint(192, 64);
        QTest::newRow("39 last slot of COMMS")
            << 39 << "COMM" << QPoint(472, 112) << QPoint(600, 112) << QPoint(656, 112);
        QTest::newRow("10 middle of the last OBC line")
            << 10 << "Frame2" << QPoint(240, 80) << QPoint(368, 80) << QPoint(424, 80);
        QTest::newRow("0 first slot")
            << 0 << "Frame2" << QPoint(8, 24) << QPoint(136, 24) << QPoint(192, 24);
        QTest::newRow("93 last EPS slot")
            << 93 << "Frame4" << QPoint(472, 304) << QPoint(600, 304) << QPoint(656, 304);
    }
    // A channel's three controls are found by indexed object names. All three must belong to the
    // frame of the row and keep the fixed sizes 121 x 17, 49 x 19 and 33 x 17.
    void channelRowsFollowTheGrid() {
        QFETCH(int, channel);
        QFETCH(QString, frame);
        QFETCH(QPoint, optionAt);
        QFETCH(QPoint, valueBoxAt);
        QFETCH(QPoint, unitLabelAt);
        auto& option = m_rig->control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
        auto& valueBox = m_rig->control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel));
        auto& unitLabel = m_rig->control<QLabel>(QStringLiteral("Label1(%1)").arg(channel));
        QCOMPARE(option.parentWidget()->objectName(), frame);
        QCOMPARE(valueBox.parentWidget()->objectName(), frame);
        QCOMPARE(unitLabel.parentWidget()->objectName(), frame);
        QCOMPARE(option.geometry(), QRect(optionAt, QSize(121, 17)));
        QCOMPARE(valueBox.geometry(), QRect(valueBoxAt, QSize(49, 19)));
        QCOMPARE(unitLabel.geometry(), QRect(unitLabelAt, QSize(33, 17)));
    }

    // Frame2's eleven options, in columns at x 8, 240 and 472, fill three lines and two places of
    // a fourth. The loop checks that no option stands in that line's third column at (472, 80).
    void lastObcLineLeavesItsThirdPlaceEmpty() {
        auto& frame = m_rig->control<QGroupBox>(QStringLiteral("Frame2"));
        const QList<QRadioButton*> options =
            frame.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        // FindDirectChildrenOnly keeps options nested deeper out of the count of 11.
        QCOMPARE(options.size(), 11);
        for (const QRadioButton* option : options)
            QVERIFY(!(option->y() == 80 && option->x() == 472));
    }

    // An empty unit means the label shows no text, as for channels 0 and 49.
    void channelTableFillsCaptionsAndUnits_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("unit");
        QTest::newRow("0") << 0 << "Status"
                           << "";
        QTest::newRow("32 COMMS with an ADB name") << 32 << "ADB Temp"
                                                   << "C";
        QTest::newRow("33") << 33 << "Receiver RSSI"
                            << "dBm";
        QTest::newRow("49 without unit") << 49 << "int INA Voltage"
                                         << "";
        QTest::newRow("51") << 51 << "unreg INA Volt"
                            << "V";
        QTest::newRow("55") << 55 << "Batt GG Capacity"
                            << "mAh";
        QTest::newRow("93") << 93 << "Cell X- Volt"
                            << "V";
    }
    void channelTableFillsCaptionsAndUnits() {
        QFETCH(int, channel);
        QFETCH(QString, caption);
        QFETCH(QString, unit);
        QCOMPARE(m_rig->control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel)).text(),
                 caption);
        // The unit is read from the label with the same index as the option, so a table row
        // shifted by one channel fails here.
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label1(%1)").arg(channel)).text(), unit);
    }

    // Runs over every channel rather than sampled rows, because any one long caption could be
    // clipped.
    void captionsFitTheirButtons() {
        for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel) {
            auto& option = m_rig->control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
            // sizeHint is the width the caption needs in the current font; the failure message
            // names the caption that does not fit.
            QVERIFY2(option.sizeHint().width() <= option.width(), qPrintable(option.text()));
        }
    }

    // The import applies the table again: a unit label of a channel without a unit is
    // not written, and a second application changes nothing.
    void channelTableLeavesLabelsWithoutUnit() {
        auto& noUnit = m_rig->control<QLabel>(QStringLiteral("Label1(49)"));
        // A marker text that the table must leave in place, since channel 49 has no unit.
        noUnit.setText(QStringLiteral("kept"));
        // The stubbed dialog answers with a cancel, so no file has to exist. Calling twice covers
        // the second application the comment above speaks of.
        m_rig->nextChoice = std::nullopt;
        m_rig->window.openKissFiles();
        m_rig->window.openKissFiles();
        QCOMPARE(noUnit.text(), QStringLiteral("kept"));
        // Channel 51, which has a unit, still reads "V" after both calls.
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label1(51)")).text(), QStringLiteral("V"));
        QCOMPARE(m_rig->control<QRadioButton>(QStringLiteral("Option1(49)")).text(),
                 QStringLiteral("int INA Voltage"));
    }

    // Checks the state right after construction, before any frame or import changes it.
    void controlsStartAsTheFormSets() {
        auto& tabs = m_rig->control<QTabWidget>(QStringLiteral("SSTab1"));
        QCOMPARE(tabs.count(), 3);
        QCOMPARE(tabs.tabText(0), QStringLiteral("OBC / ADB / COMMS"));
        QCOMPARE(tabs.tabText(1), QStringLiteral("EPS"));
        QCOMPARE(tabs.tabText(2), QStringLiteral("debug"));
        QCOMPARE(tabs.currentIndex(), 0);
        QVERIFY(m_rig->control<QRadioButton>(QStringLiteral("Option1(0)")).isChecked());
        QVERIFY(m_rig->control<QCheckBox>(QStringLiteral("Check1")).isChecked());
        QCOMPARE(m_rig->control<QCheckBox>(QStringLiteral("Check1")).text(), QStringLiteral("B"));
        QVERIFY(!m_rig->control<QCheckBox>(QStringLiteral("Check5")).isChecked());
        QCOMPARE(m_rig->control<QCheckBox>(QStringLiteral("Check5")).text(),
                 QStringLiteral("TCP client"));
        auto& scroll = m_rig->control<QScrollBar>(QStringLiteral("HScroll1"));
        // Both the minimum and the starting value are 1, not 0.
        QCOMPARE(scroll.minimum(), 1);
        QCOMPARE(scroll.value(), 1);
        for (const char* name : {"Text2", "Text4"})
            QVERIFY(m_rig->control<QLineEdit>(QString::fromLatin1(name)).text().isEmpty());
        for (const char* name : {"Label2", "Label4", "Label5"})
            QVERIFY(m_rig->control<QLabel>(QString::fromLatin1(name)).text().isEmpty());
        QVERIFY(m_rig->control<QGroupBox>(QStringLiteral("Frame1")).title().isEmpty());
        QVERIFY(m_rig->control<QPushButton>(QStringLiteral("Command1")).isVisible());
        QCOMPARE(m_rig->control<QPushButton>(QStringLiteral("Command1")).text(),
                 QStringLiteral("S"));
        QCOMPARE(m_rig->control<QWidget>(QStringLiteral("MSChart1")).toolTip(),
                 QStringLiteral("graphical value"));
        QVERIFY(m_rig->control<QLineEdit>(QStringLiteral("Text4")).isReadOnly());
        // The status line Text4 is read-only while the value boxes stay editable.
        QVERIFY(!m_rig->control<QLineEdit>(QStringLiteral("Text1(0)")).isReadOnly());
    }

    void controlsCarryTheFormColours_data() {
        QTest::addColumn<QString>("name");
        // The role travels as an int and is cast back to QPalette::ColorRole in the test.
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("window") << "Form1" << int(QPalette::Window) << QColor(240, 240, 240);
        QTest::newRow("lamp") << "Shape10" << int(QPalette::Window) << QColor(192, 192, 192);
        // The form's grey, darkened to 4.5 : 1 on the window's background.
        QTest::newRow("connection label")
            << "Label2" << int(QPalette::WindowText) << QColor(96, 96, 96);
        QTest::newRow("address label")
            << "Label5" << int(QPalette::WindowText) << QColor(0, 0, 255);
        QTest::newRow("status line text") << "Text4" << int(QPalette::Text) << QColor(96, 96, 96);
        // Text4 is checked under two roles: its text colour and its background.
        QTest::newRow("status line") << "Text4" << int(QPalette::Base) << QColor(240, 240, 240);
        QTest::newRow("counter") << "Text2" << int(QPalette::Base) << QColor(240, 240, 240);
        QTest::newRow("value box") << "Text1(7)" << int(QPalette::Base) << QColor(255, 255, 255);
    }
    void controlsCarryTheFormColours() {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QColor, colour);
        // The colour is read from the control's palette as resolved, so one inherited from a
        // parent also counts.
        QCOMPARE(m_rig->control<QWidget>(name).palette().color(QPalette::ColorRole(role)), colour);
    }

    void fontsFollowTheForm() {
        QVERIFY(m_rig->control<QGroupBox>(QStringLiteral("Frame2")).font().bold());
        QVERIFY(!m_rig->control<QGroupBox>(QStringLiteral("Frame4")).font().bold());
        QVERIFY(!m_rig->control<QRadioButton>(QStringLiteral("Option1(3)")).font().bold());
        QVERIFY(m_rig->control<QLabel>(QStringLiteral("Label4")).font().bold());
        QVERIFY(m_rig->control<QLabel>(QStringLiteral("Label5")).font().bold());
        QCOMPARE(m_rig->control<QLabel>(QStringLiteral("Label5")).alignment() & Qt::AlignRight,
                 Qt::AlignRight);
        const QFont chartCaption = m_rig->control<QGroupBox>(QStringLiteral("Frame1")).font();
        QVERIFY(chartCaption.bold());
        // Point sizes are compared exactly, so the fonts must be set with these fractional sizes
        // rather than rounded ones.
        QCOMPARE(chartCaption.pointSizeF(), 9.75);
        QCOMPARE(m_rig->control<QRadioButton>(QStringLiteral("Option1(3)")).font().pointSizeF(),
                 8.25);
        // QFontInfo describes the font actually matched on this system, so this checks that Text5
        // gets a fixed-pitch font, not only that one was asked for.
        QVERIFY(
            QFontInfo(m_rig->control<QPlainTextEdit>(QStringLiteral("Text5")).font()).fixedPitch());
    }

    // Menu entries are checked by position, so their order in the bar and in each menu is part of
    // what is tested.
    void menusAreTheForms() {
        QMenuBar& bar = *m_rig->window.menuBar();
        const QList<QAction*> top = bar.actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]->text(), QStringLiteral("File"));
        QCOMPARE(top[0]->menu()->objectName(), QStringLiteral("MnuFile"));
        QCOMPARE(top[1]->text(), QStringLiteral("TLM File"));
        QCOMPARE(top[1]->menu()->objectName(), QStringLiteral("MnuSettings"));
        QCOMPARE(top[2]->text(), QStringLiteral("Info"));
        QCOMPARE(top[2]->objectName(), QStringLiteral("MnuInfo"));
        // Info is a plain action with no menu, so choosing it acts at once.
        QVERIFY(top[2]->menu() == nullptr);

        const QList<QAction*> file = top[0]->menu()->actions();
        QCOMPARE(file.size(), 5);
        QCOMPARE(file[0]->objectName(), QStringLiteral("MnuOpenKISSFile"));
        QCOMPARE(file[0]->text(), QStringLiteral("Open KISS File"));
        QCOMPARE(file[1]->objectName(), QStringLiteral("MnuOpenServerLog"));
        QCOMPARE(file[1]->text(), QStringLiteral("Open SatNOGS CSV"));
        // Only the SatNOGS CSV entry is checked for being enabled.
        QVERIFY(file[1]->isEnabled());
        QCOMPARE(file[2]->objectName(), QStringLiteral("MnuOpenAudio"));
        QCOMPARE(file[2]->text(), QStringLiteral("Open Audio..."));
        QCOMPARE(file[3]->objectName(), QStringLiteral("MnuFetchSatnogsDb"));
        QCOMPARE(file[3]->text(), QStringLiteral("Fetch from SatNOGS DB..."));
        QCOMPARE(file[4]->objectName(), QStringLiteral("MenuFileExit"));
        QCOMPARE(file[4]->text(), QStringLiteral("Exit"));

        const QList<QAction*> tlm = top[1]->menu()->actions();
        QCOMPARE(tlm.size(), 2);
        QCOMPARE(tlm[0]->objectName(), QStringLiteral("WriteCSVFile"));
        QCOMPARE(tlm[0]->text(), QStringLiteral("Write CSV File"));
        QCOMPARE(tlm[1]->objectName(), QStringLiteral("WriteTLMFile"));
        QCOMPARE(tlm[1]->text(), QStringLiteral("Write TLM File"));
    }

    // Nothing in the window sits on top of another control, apart from Check1 on the chart.
    void controlsDoNotOverlap() {
        // Only the direct children of Form1 are compared, so controls nested inside a frame or a
        // tab page are not checked against each other here.
        QWidget& client = m_rig->control<QWidget>(QStringLiteral("Form1"));
        const QList<QWidget*> direct = client.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Each pair is visited in both orders. Hidden controls are skipped, since they take no
        // room on the screen.
        for (const QWidget* a : direct)
            for (const QWidget* b : direct) {
                if (a == b || a->isHidden() || b->isHidden()) continue;
                // The address label starts over the end of the connection label, as on the form.
                const QStringList pair{a->objectName(), b->objectName()};
                // Label2 ends at column 408 (128 + 281 - 1) and Label5 starts at 400, so the two
                // share 9 columns. That pair is the one exception.
                if (pair.contains(QStringLiteral("Label2")) &&
                    pair.contains(QStringLiteral("Label5")))
                    continue;
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " / " + b->objectName()));
            }
    }

private:
    // Owned for one slot at a time; null between cleanup and the next init.
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

// QTEST_MAIN creates the application object and runs the slots in declaration order. The moc
// include supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(takahe::test::WindowLayoutTest)
#include "window_layout_test.moc"
