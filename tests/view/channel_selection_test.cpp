// Option1_Click: the chart frame's caption, the highlight, one option across four frames, the
// browser's range, and the channel's or its group's chart by the key state.
#include "view/trend_chart.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <iterator>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;
using takahe::view::ChartStyle;
using takahe::view::TrendChart;

namespace {

// The power-system groups, written out rather than read from the window's table, so that a
// row or member the table loses or misplaces shows.
struct ExpectedGroup {
    const char* name;
    // Channels in the order their series must appear on the group chart: series i is expected to
    // hold the values of channels[i].
    QList<int> channels;
    // Parallel to channels; compared, in order, with the chart's legends after a group selection.
    QStringList legends;
};

// The twelve groups drive everyMemberChartsItsWholeGroup_data, which adds one row per member
// channel: three groups of three and nine groups of four, so 45 rows in all.
const ExpectedGroup Groups[] = {
    {"temperature", {46, 56, 57}, {"MCU Temp", "Batt GG Temp", "Batt TMP20 Temp"}},
    {"status and battery", {47, 51, 55}, {"Status", "unreg INA Volt", "Batt GG Capacity"}},
    {"INA current", {48, 50, 54}, {"int INA Current", "unreg INA Curr", "Battery INA Curr"}},
    {"bus current", {58, 59, 60, 61}, {"Bus4 Curr", "Bus3 Curr", "Bus2 Curr", "Bus1 Curr"}},
    {"bus voltage", {62, 63, 64, 65}, {"Bus4 Volt", "Bus3 Volt", "Bus2 Volt", "Bus1 Volt"}},
    {"panel current",
     {66, 67, 68, 69},
     {"Panel Y+ Curr", "Panel Y- Curr", "Panel X+ Curr", "Panel X- Curr"}},
    {"panel voltage",
     {70, 71, 72, 73},
     {"Panel Y+ Volt", "Panel Y- Volt", "Panel X+ Volt", "Panel X- Volt"}},
    {"panel temperature",
     {74, 75, 76, 77},
     {"Panel Y+ Temp", "Panel Y- Temp", "Panel X+ Temp", "Panel X- Temp"}},
    {"MPPT current",
     {78, 79, 80, 81},
     {"MPPT Y+ Curr", "MPPT Y- Curr", "MPPT X+ Curr", "MPPT X- Curr"}},
    {"MPPT voltage",
     {82, 83, 84, 85},
     {"MPPT Y+ Volt", "MPPT Y- Volt", "MPPT X+ Volt", "MPPT X- Volt"}},
    {"cell current",
     {86, 87, 88, 89},
     {"Cell Y+ Curr", "Cell Y- Curr", "Cell X+ Curr", "Cell X- Curr"}},
    {"cell voltage",
     {90, 91, 92, 93},
     {"Cell Y+ Volt", "Cell Y- Volt", "Cell X+ Volt", "Cell X- Volt"}},
};

} // namespace

// Each test starts from a new rig built in init and destroyed in cleanup, so history, held keys
// and chart state never carry over from one test to the next.
class ChannelSelectionTest : public QObject {
    Q_OBJECT

private slots:
    // 3 OBC records (Status 1..3), 10 EPS records (Status 11..20, from 10:01:40), no ADB
    // and no COMMS record.
    void init() {
        m_rig = std::make_unique<WindowRig>();
        // Feeds the pass described above before the window is shown, so the first selection
        // already finds both the OBC and the EPS history.
        m_rig->feed(passParts(
            {PassRecords{FrameType::Obc, 3, 1, 0}, PassRecords{FrameType::Eps, 10, 11, 100}}));
        m_rig->window.show();
        // The window must be exposed before QTest::mouseClick on an option can reach a widget on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }
    void cleanup() { m_rig.reset(); }

    void frameCaptionNamesTheChannel_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("caption");
        // The caption is the channel's legend with its unit in parentheses; a channel without a
        // unit gets the bare legend, even when its values are scaled.
        QTest::newRow("with unit") << 50 << "unreg INA Curr (mA)";
        QTest::newRow("dBm") << 33 << "Receiver RSSI (dBm)";
        QTest::newRow("without unit") << 47 << "Status";
        QTest::newRow("scaled, yet without unit") << 49 << "int INA Voltage";
    }
    void frameCaptionNamesTheChannel() {
        QFETCH(int, channel);
        QFETCH(QString, caption);
        // Calls the slot directly, as code other than a click would, rather than clicking the
        // option.
        m_rig->window.Option1_Click(channel);
        QCOMPARE(frame1().title(), caption);
        QCOMPARE(m_rig->context.selectedChannel, channel);
    }

    void onlyTheSelectedValueBoxIsHighlighted() {
        // Selecting 50 first checks that the earlier highlight is taken back, not only that the
        // new one is set.
        m_rig->window.Option1_Click(50);
        m_rig->window.Option1_Click(3);
        for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel) {
            // Only the selected box has the light-yellow Base colour; every other box, including
            // the one for 50, must be back to white.
            const QColor expected = channel == 3 ? QColor(255, 255, 192) : QColor(255, 255, 255);
            QCOMPARE(m_rig->valueBox(channel).palette().color(QPalette::Base), expected);
        }
    }

    // Real clicks on options that the header places across separate frames: the window itself must
    // uncheck earlier options, so after each click exactly one stays checked.
    void oneOptionIsSelectedAcrossTheFrames() {
        QTest::mouseClick(&m_rig->option(5), Qt::LeftButton);
        QTest::mouseClick(&m_rig->option(20), Qt::LeftButton);
        QCOMPARE(checkedOptions(), QList<int>{20});
        QCOMPARE(m_rig->context.selectedChannel, 20);
        QTest::mouseClick(&m_rig->option(30), Qt::LeftButton);
        QCOMPARE(checkedOptions(), QList<int>{30});
    }

    // Callers other than a click pass the channel whose option is selected; the selection
    // clears every other option, in any frame, and does not select its own.
    void selectionClearsTheOtherOptions() {
        m_rig->option(5).setChecked(true);
        m_rig->window.Option1_Click(60);
        // Option 5 was checked without a click; selecting 60 clears it but does not check 60, so
        // no option is left checked.
        QCOMPARE(checkedOptions(), QList<int>{});
        m_rig->option(60).setChecked(true);
        m_rig->window.Option1_Click(60);
        // When 60's own option is already checked, selecting 60 keeps it checked and leaves it the
        // only one.
        QCOMPARE(checkedOptions(), QList<int>{60});
    }

    void scrollRangeAndCounterFollowTheHistory() {
        m_rig->window.Option1_Click(50);
        // The counter reads "#position / count" for the selected channel's frame type; channel 50
        // is an EPS channel, so the count is 10.
        QCOMPARE(counter(), QStringLiteral("#1 / 10"));
        QCOMPARE(scroll().maximum(), 10);
        scroll().setValue(8);
        QCOMPARE(counter(), QStringLiteral("#8 / 10"));

        m_rig->window.Option1_Click(2); // 3 OBC records pull the position down
        // Position 8 is beyond the 3 OBC records, so it is pulled down to the last one, 3.
        QCOMPARE(scroll().value(), 3);
        QCOMPARE(counter(), QStringLiteral("#3 / 3"));

        m_rig->window.Option1_Click(12); // no ADB record
        QCOMPARE(scroll().value(), 1);
        // With no record at all the position still stays at 1, not 0, while the count shows 0.
        QCOMPARE(counter(), QStringLiteral("#1 / 0"));
    }

    void chartShowsTheChannelOverItsRecords() {
        m_rig->window.Option1_Click(40);
        scroll().setValue(5);
        // Record 5 carries Status 11 + 4 = 15, which shows the value boxes follow the scroll
        // position.
        QCOMPARE(m_rig->valueBox(40).text(), QStringLiteral("15"));
        // Selecting the same channel a second time draws its chart.
        m_rig->window.Option1_Click(40);

        QCOMPARE(chart().pointCount(), 10);
        QCOMPARE(chart().seriesCount(), 1);
        QCOMPARE(chart().legendText(0), QStringLiteral("Status"));
        QCOMPARE(chart().style(), ChartStyle::Bar);
        // Point p holds record p + 1, whose Status is 11 + p, so the values run from 11 to 20.
        for (int point = 0; point < 10; ++point) QCOMPARE(chart().value(0, point), 11.0 + point);
        QCOMPARE(chart().tickLabels().value(0), QStringLiteral("10:01:40"));
        // The drawing ends with record 1 on show; the counter keeps the position.
        QCOMPARE(m_rig->valueBox(40).text(), QStringLiteral("11"));
        QCOMPARE(counter(), QStringLiteral("#5 / 10"));
    }

    // Every record reaches the chart with its label; above 100 points every D-th carries one.
    void chartSpacesItsLabelsByThePointCount_data() {
        QTest::addColumn<int>("epsRecords");
        QTest::addColumn<bool>("isAutomatic");
        QTest::addColumn<int>("spacing");
        // 100 points keep the chart's automatic spacing; 101 gives every 2nd label and 126 every
        // 3rd.
        QTest::newRow("100 automatic") << 100 << true << 0;
        QTest::newRow("101 every 2nd") << 101 << false << 2;
        QTest::newRow("126 every 3rd") << 126 << false << 3;
    }
    void chartSpacesItsLabelsByThePointCount() {
        QFETCH(int, epsRecords);
        QFETCH(bool, isAutomatic);
        QFETCH(int, spacing);
        // Adds epsRecords - 10 EPS records after the 10 from init, starting at Status 21 and
        // offset 200, for epsRecords in all.
        m_rig->feed(passParts({PassRecords{FrameType::Eps, epsRecords - 10, 21, 200}}));
        // Shift makes channel 90 chart its whole cell-voltage group, which gives the four series
        // checked below.
        pressShift();
        m_rig->window.Option1_Click(90);
        QCOMPARE(chart().pointCount(), epsRecords);
        QCOMPARE(chart().seriesCount(), 4);
        QCOMPARE(chart().isLabelSpacingAutomatic(), isAutomatic);
        if (!isAutomatic) QCOMPARE(chart().labelSpacing(), spacing);
        const QStringList labels = chart().pointLabels();
        QCOMPARE(labels.size(), epsRecords);
        QCOMPARE(labels.first(), QStringLiteral("10:01:40"));
        // The last fed record has offset 200 + (epsRecords - 10) - 1; for 101 records that is 290.
        // The eight characters from index 11 of its timestamp text are the expected label.
        QCOMPARE(labels.last(),
                 QString::fromStdString(timestampText(200 + epsRecords - 11)).mid(11, 8));
    }

    void keyStateChoosesTheChart_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("isShiftPressed");
        QTest::addColumn<bool>("isRightButtonPressed");
        QTest::addColumn<QStringList>("legends");
        // With no key held only the channel itself is charted; Shift, the right button, or both
        // chart the channel's whole group.
        QTest::newRow("no key") << 50 << false << false << QStringList{"unreg INA Curr"};
        QTest::newRow("shift") << 50 << true << false
                               << QStringList{"int INA Current", "unreg INA Curr",
                                              "Battery INA Curr"};
        QTest::newRow("right button")
            << 54 << false << true
            << QStringList{"int INA Current", "unreg INA Curr", "Battery INA Curr"};
        QTest::newRow("four channels")
            << 60 << true << false
            << QStringList{"Bus4 Curr", "Bus3 Curr", "Bus2 Curr", "Bus1 Curr"};
        QTest::newRow("both keys")
            << 46 << true << true << QStringList{"MCU Temp", "Batt GG Temp", "Batt TMP20 Temp"};
    }
    void keyStateChoosesTheChart() {
        QFETCH(int, channel);
        QFETCH(bool, isShiftPressed);
        QFETCH(bool, isRightButtonPressed);
        QFETCH(QStringList, legends);
        // Each helper both delivers the event and marks the key as held, the two conditions a
        // group chart needs.
        if (isShiftPressed) pressShift();
        if (isRightButtonPressed) pressRightButton();
        m_rig->window.Option1_Click(channel);
        QCOMPARE(legendsOnShow(), legends);
        QCOMPARE(chart().pointCount(), 10);
    }

    // Every member of every group, Shift newly held: the whole group, in the order above,
    // each series holding its own channel's values.
    void everyMemberChartsItsWholeGroup_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("channel");
        // Groups has 12 entries; the group index goes into an int column, as QTest data needs.
        for (std::size_t group = 0; group < std::size(Groups); ++group)
            for (const int channel : Groups[group].channels)
                QTest::addRow("%s group, channel %d", Groups[group].name, channel)
                    << static_cast<int>(group) << channel;
    }
    void everyMemberChartsItsWholeGroup() {
        QFETCH(int, group);
        QFETCH(int, channel);
        const ExpectedGroup& expected = Groups[static_cast<std::size_t>(group)];
        pressShift();
        m_rig->window.Option1_Click(channel);
        QCOMPARE(m_rig->context.selectedChannel, channel);
        QCOMPARE(legendsOnShow(), expected.legends);
        QCOMPARE(chart().pointCount(), 10);
        const auto& history = m_rig->context.history;
        for (int series = 0; series < expected.channels.size(); ++series)
            for (int point = 0; point < 10; ++point)
                QCOMPARE(chart().value(series, point),
                         history.find(FrameType::Eps, static_cast<std::size_t>(point) + 1)
                             ->values[static_cast<std::size_t>(expected.channels[series])]);
    }

    // Channels 52 and 49 are in no group: with Shift held, the caption follows 49 but the chart
    // keeps 52's single series.
    void keyOnAChannelOfNoGroupKeepsTheChart() {
        m_rig->window.Option1_Click(52);
        pressShift();
        m_rig->window.Option1_Click(49);
        QCOMPARE(frame1().title(), QStringLiteral("int INA Voltage"));
        QCOMPARE(legendsOnShow(), QStringList{"Battery GG Volt"});
    }

    void onlyANewPressCounts() {
        // One press serves only the first selection: 60 gets its four bus-current series, but 62
        // afterwards gets only its own series.
        pressRightButton(); // and held through both selections
        m_rig->window.Option1_Click(60);
        QCOMPARE(chart().seriesCount(), 4);
        m_rig->window.Option1_Click(62);
        QCOMPARE(legendsOnShow(), QStringList{"Bus4 Volt"});
    }

    void keyHeldWithoutAPressDoesNotCount() {
        // Held without a delivered press event, Shift does not count, so 60 charts only itself.
        m_rig->heldKeys.isShiftHeld = true;
        m_rig->window.Option1_Click(60);
        QCOMPARE(legendsOnShow(), QStringList{"Bus2 Curr"});
    }

    void keyReleasedBeforeTheSelectionDoesNotCount() {
        pressShift();
        // Pressed, then released before the selection: Shift no longer counts.
        m_rig->heldKeys.isShiftHeld = false;
        m_rig->window.Option1_Click(60);
        QCOMPARE(legendsOnShow(), QStringList{"Bus2 Curr"});
    }

    void emptyHistoryKeepsChartAndValueBoxes() {
        m_rig->window.Option1_Click(50);
        const QString shown = m_rig->valueBox(40).text();
        // Channel 15's frame type has no record, so the chart, legends and value boxes keep what
        // channel 50 put there, and only the counter changes to "#1 / 0".
        m_rig->window.Option1_Click(15); // no ADB record
        QCOMPARE(legendsOnShow(), QStringList{"unreg INA Curr"});
        QCOMPARE(chart().pointCount(), 10);
        QCOMPARE(m_rig->valueBox(40).text(), shown);
        QCOMPARE(counter(), QStringLiteral("#1 / 0"));
    }

    void barBoxRedrawsTheChannelChart() {
        pressShift();
        m_rig->window.Option1_Click(60);
        // Unchecking the bar box redraws the selected channel on its own as a line chart, even
        // though its group chart was on show.
        QTest::mouseClick(&barBox(), Qt::LeftButton);
        QVERIFY(!barBox().isChecked());
        QCOMPARE(legendsOnShow(), QStringList{"Bus2 Curr"});
        QCOMPARE(chart().style(), ChartStyle::Line);
        QCOMPARE(chart().penWidthValue(), 30);

        // A group chart keeps the style of the last channel chart.
        pressShift();
        // The redrawn group chart keeps the Line style set by the last single-channel chart.
        m_rig->window.Option1_Click(61);
        QCOMPARE(chart().seriesCount(), 4);
        QCOMPARE(chart().style(), ChartStyle::Line);
    }

private:
    // The press-and-release pair is the event the window has to see; setting heldKeys tells the
    // selection the key is still down. Both are needed, as the two tests above with only one of
    // them show.
    void pressShift() {
        QTest::keyPress(&m_rig->window, Qt::Key_Shift);
        QTest::keyRelease(&m_rig->window, Qt::Key_Shift);
        m_rig->heldKeys.isShiftHeld = true;
    }
    void pressRightButton() {
        // The right-button press goes to the central widget, and the button is then marked as
        // held.
        QTest::mouseClick(m_rig->window.centralWidget(), Qt::RightButton);
        m_rig->heldKeys.isRightButtonHeld = true;
    }

    QStringList legendsOnShow() const {
        QStringList legends;
        // Legends in series order, so comparing them checks the group order as well as its
        // members.
        for (int series = 0; series < chart().seriesCount(); ++series)
            legends.append(chart().legendText(series));
        return legends;
    }
    QList<int> checkedOptions() const {
        QList<int> checked;
        // Lists checked options in ascending channel order, so a result with more than one channel
        // compares in a fixed order.
        for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel)
            if (m_rig->option(channel).isChecked()) checked.append(channel);
        return checked;
    }

    // The controls are looked up by object name.
    QGroupBox& frame1() const { return m_rig->control<QGroupBox>(QStringLiteral("Frame1")); }
    QScrollBar& scroll() const { return m_rig->control<QScrollBar>(QStringLiteral("HScroll1")); }
    QCheckBox& barBox() const { return m_rig->control<QCheckBox>(QStringLiteral("Check1")); }
    TrendChart& chart() const { return m_rig->control<TrendChart>(QStringLiteral("MSChart1")); }
    QString counter() const { return m_rig->control<QLineEdit>(QStringLiteral("Text2")).text(); }

    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::ChannelSelectionTest)
#include "channel_selection_test.moc"
