// The window on a 1366 x 768 laptop screen (an offscreen screen of that size, set by the test's
// CTest entry): it fits the available area with the chart giving up height, every control is in
// view without scrolling, and the screenshot is the whole client area; on a smaller screen the
// chart stops at its minimum and the client area scrolls.
#include "export/screenshot.h"
#include "view/screen_fit.h"
#include "view/window_geometry.h"
#include "window_rig.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace takahe::test {

using view::fittedWindowSize;
using view::ScreenFit;

namespace {

// initTestCase compares this with the primary screen's available geometry, not its full size, so
// every other test in this class runs on exactly this area.
constexpr QSize LaptopScreen(1366, 768);

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    // Failing here stops the whole run early, since the expected cut in windowFitsTheLaptopScreen
    // follows from this height.
    void initTestCase() {
        QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().size() == LaptopScreen,
                 "run through CTest, which sets up the 1366 x 768 screen");
    }
    // Each test gets a fresh window, shown and exposed before it starts, so frame geometry and
    // scroll bar visibility have settled when the test reads them.
    void init() {
        m_rig = std::make_unique<WindowRig>();
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }
    void cleanup() { m_rig.reset(); }

    void windowSizeForTheRoom_data();
    void windowSizeForTheRoom();
    void windowFitsTheLaptopScreen();
    void chartStopsAtItsMinimumAndTheClientAreaScrolls();
    void windowComesBackInsideTheArea();
    void everyControlCanBeScrolledIntoView();
    void screenshotIsTheWholeClientAreaWhereverScrolled();

private:
    // The window's central widget is the scroll area, and the client named Form1 sits inside it.
    QScrollArea& scrollArea() { return *qobject_cast<QScrollArea*>(m_rig->window.centralWidget()); }
    // The client's size is what gets compared with ClientSizePixels and what the screenshot must
    // cover.
    QWidget& client() { return m_rig->control<QWidget>(QStringLiteral("Form1")); }
    void expectReachable(QWidget& control);

    std::unique_ptr<WindowRig> m_rig;
};

// Each row is traced with the full size 735x853 and a 14 px bar. For the laptop row, 853 > 738, so
// the window scrolls down and its width grows by the vertical bar to 749, which still fits in
// 1366. For the narrow row, 735 > 700, so it scrolls across and its height grows to 867, within
// 1000. In the last row, 735 + 14 = 749 exceeds 740, so the width stays at the room.
void WindowFitTest::windowSizeForTheRoom_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("size");
    const QSize full(735, 853);
    // This bar width is the same 14 passed as the scroll bar extent in windowSizeForTheRoom.
    constexpr int bar = 14;
    QTest::newRow("large screen") << QSize(1920, 1050) << full;
    QTest::newRow("exactly full") << full << full;
    QTest::newRow("laptop: scrolls down, widened by the bar")
        << QSize(1366, 738) << QSize(735 + bar, 738);
    QTest::newRow("narrow: scrolls across, heightened by the bar")
        << QSize(700, 1000) << QSize(700, 853 + bar);
    QTest::newRow("small: scrolls both ways") << QSize(640, 450) << QSize(640, 450);
    QTest::newRow("room for the bar across only") << QSize(740, 700) << QSize(740, 700);
}

void WindowFitTest::windowSizeForTheRoom() {
    QFETCH(QSize, room);
    QFETCH(QSize, size);
    QCOMPARE(fittedWindowSize(QSize(735, 853), room, 14), size);
}

// At full size the chart frame is 329 px high, the chart 305 px, and Text4 sits at y 818. The
// chart and the frame lose exactly the client's lost height, and Text4 moves up by the same
// amount. SSTab1, above the chart, stays at y 32.
void WindowFitTest::windowFitsTheLaptopScreen() {
    const QRect available = m_rig->window.screen()->availableGeometry();
    QVERIFY(available.contains(m_rig->window.frameGeometry()));
    // The chart gave up what the screen lacks; nothing else moved but what stands below it.
    const int cut = takahe::view::ClientSizePixels.height() - client().height();
    // The full client cannot fit in the laptop's available height, so some cut is expected.
    QVERIFY(cut > 0);
    auto& chartFrame = m_rig->control<QGroupBox>(QStringLiteral("Frame1"));
    QCOMPARE(chartFrame.height(), 329 - cut);
    QVERIFY(chartFrame.height() >= takahe::view::SmallestChartFramePx);
    QCOMPARE(m_rig->control<QWidget>(QStringLiteral("MSChart1")).height(), 305 - cut);
    QCOMPARE(m_rig->control<QWidget>(QStringLiteral("Text4")).y(), 818 - cut);
    QCOMPARE(m_rig->control<QWidget>(QStringLiteral("SSTab1")).y(), 32);
    // Shrinking the chart alone is enough at 1366x768, so neither scroll bar shows.
    QVERIFY(!scrollArea().verticalScrollBar()->isVisible());
    QVERIFY(!scrollArea().horizontalScrollBar()->isVisible());
    // Equal minimum and maximum sizes mean the fitted window cannot be resized by hand.
    QCOMPARE(m_rig->window.minimumSize(), m_rig->window.maximumSize());
}

// With only 500 px of height, the chart frame stops at SmallestChartFramePx and the client scrolls
// instead. Fitting into 1920x1080 afterwards must restore the full client and the 329 px frame, so
// a shrink is not permanent.
void WindowFitTest::chartStopsAtItsMinimumAndTheClientAreaScrolls() {
    auto& fit = *m_rig->window.findChild<ScreenFit*>();
    // Empty margins make the whole rectangle room for the window itself.
    fit.fitInto(QRect(0, 0, 1366, 500), QMargins());
    QCOMPARE(m_rig->control<QGroupBox>(QStringLiteral("Frame1")).height(),
             takahe::view::SmallestChartFramePx);
    QCOMPARE(client().height(),
             takahe::view::ClientSizePixels.height() - 329 + takahe::view::SmallestChartFramePx);
    QCOMPARE(m_rig->window.height(), 500);
    // QTRY_VERIFY polls, because the scroll bar's visibility follows the layout update rather than
    // the fitInto call.
    QTRY_VERIFY(scrollArea().verticalScrollBar()->isVisible());
    fit.fitInto(QRect(0, 0, 1920, 1080), QMargins());
    QCOMPARE(client().size(), takahe::view::ClientSizePixels);
    QCOMPARE(m_rig->control<QGroupBox>(QStringLiteral("Frame1")).height(), 329);
}

// The room is the area less the frame margins: 1024 - 2 - 2 = 1020 wide and 600 - 24 - 2 = 574
// high. The window, moved to 900,500, must end up with its outer rectangle inside the area.
void WindowFitTest::windowComesBackInsideTheArea() {
    auto& fit = *m_rig->window.findChild<ScreenFit*>();
    m_rig->window.move(900, 500);
    const QRect area(0, 0, 1024, 600);
    const QMargins frame(2, 24, 2, 2);
    fit.fitInto(area, frame);
    QCOMPARE(m_rig->window.size(),
             fittedWindowSize(fit.fullSize(), QSize(1020, 574),
                              m_rig->window.style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    // For a top-level window pos() is the frame's top-left while size() is the client size, so
    // growing the size by the margins gives the outer rectangle.
    const QRect frameRect(m_rig->window.pos(), m_rig->window.size().grownBy(frame));
    QVERIFY(area.contains(frameRect));
}

// The control lies wholly inside the scroll area's view once the area has scrolled to it.
void WindowFitTest::expectReachable(QWidget& control) {
    // ensureWidgetVisible would settle for an editor's text cursor; the whole control is asked.
    const QRect inClient(control.mapTo(&client(), QPoint(0, 0)), control.size());
    // Margins of half the size plus one around the centre ask for the whole control plus a pixel
    // on each side; a 100x20 control gives margins 51 and 11.
    scrollArea().ensureVisible(inClient.center().x(), inClient.center().y(),
                               inClient.width() / 2 + 1, inClient.height() / 2 + 1);
    QWidget& view = *scrollArea().viewport();
    const QRect shown(control.mapTo(&view, QPoint(0, 0)), control.size());
    // The control is mapped into the viewport after scrolling, and the failure message gives its
    // position against the viewport size.
    QVERIFY2(view.rect().contains(shown),
             qPrintable(control.objectName() + QStringLiteral(" at %1,%2 %3x%4 not within %5x%6")
                                                   .arg(shown.x())
                                                   .arg(shown.y())
                                                   .arg(shown.width())
                                                   .arg(shown.height())
                                                   .arg(view.width())
                                                   .arg(view.height())));
}

// Controls on a tab page are only visible once their tab is current, so the tab holding each
// control is selected first.
void WindowFitTest::everyControlCanBeScrolledIntoView() {
    auto& tabs = m_rig->control<QTabWidget>(QStringLiteral("SSTab1"));
    for (const takahe::view::ControlPlacement& placement : takahe::view::ControlPlacements) {
        auto& control = m_rig->control<QWidget>(
            QString::fromLatin1(placement.objectName.data(), placement.objectName.size()));
        for (int tab = 0; tab < tabs.count(); ++tab)
            if (tabs.widget(tab)->isAncestorOf(&control)) tabs.setCurrentIndex(tab);
        expectReachable(control);
    }
    for (int channel = 0; channel < takahe::decoding::ChannelCount; ++channel) {
        const QString index = QStringLiteral("(%1)").arg(channel);
        auto& valueBox = m_rig->control<QWidget>(QStringLiteral("Text1") + index);
        // The value box's grandparent is taken as the tab page holding the channel.
        tabs.setCurrentIndex(tabs.indexOf(valueBox.parentWidget()->parentWidget()));
        for (const char* name : {"Option1", "Text1", "Label1"})
            expectReachable(m_rig->control<QWidget>(QString::fromLatin1(name) + index));
        // A failing QVERIFY2 returns only from expectReachable, so this stops the loop after the
        // first bad channel instead of reporting every one after it.
        if (QTest::currentTestFailed()) return;
    }
}

void WindowFitTest::screenshotIsTheWholeClientAreaWhereverScrolled() {
    // The exported area must be the Form1 client itself, not the scroll area's viewport.
    QCOMPARE(&takahe::exporting::clientArea(m_rig->window), &client());
    QScrollBar& bar = *scrollArea().verticalScrollBar();
    // The two grabs are taken at opposite ends of the scroll range; if they were equal only
    // because nothing had scrolled, the test would prove nothing.
    bar.setValue(bar.maximum());
    const QImage scrolledDown = takahe::exporting::grabClientArea(m_rig->window, {});
    bar.setValue(bar.minimum());
    const QImage atTop = takahe::exporting::grabClientArea(m_rig->window, {});
    // The image is in device pixels, so at a ratio of 2 a 700x500 client gives a 1400x1000 image.
    QCOMPARE(atTop.size(), client().size() * client().devicePixelRatio());
    QCOMPARE(scrolledDown, atTop);
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowFitTest)
#include "window_fit_test.moc"
