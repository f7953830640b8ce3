// The window at 200 % (QT_SCALE_FACTOR=2, set by the test's CTest entry): drawn at twice the
// pixels, so texts and the chart stay sharp, with the layout unchanged in device-independent
// pixels (the layout tests run at this scale too).
#include "export/screenshot.h"
#include "view/trend_chart.h"
#include "view/window_geometry.h"
#include "window_rig.h"

#include <QTest>
#include <memory>
#include <qcustomplot.h>

namespace takahe::test {

using decoding::FrameType;

class WindowScalingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qgetenv("QT_SCALE_FACTOR") == "2", "run through CTest, which sets the scale");
    }
    void init() {
        m_rig = std::make_unique<WindowRig>();
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }
    void cleanup() { m_rig.reset(); }

    void windowDrawsAtTwiceThePixels() {
        m_rig->feed(passParts({{FrameType::Eps, 60, 1, 0}}));
        m_rig->window.Option1_Click(55);
        QCOMPARE(m_rig->window.devicePixelRatio(), 2.0);
        QWidget& client = m_rig->control<QWidget>(QStringLiteral("Form1"));
        QCOMPARE(client.size(), takahe::view::ClientSizePixels);
        QCOMPARE(m_rig->control<QWidget>(QStringLiteral("Frame1")).geometry(),
                 QRect(8, 464, 721, 329));

        const QImage picture = takahe::exporting::grabClientArea(m_rig->window, {});
        QCOMPARE(picture.size(), takahe::view::ClientSizePixels * 2);
        auto& chart = m_rig->control<takahe::view::TrendChart>(QStringLiteral("MSChart1"));
        QCOMPARE(chart.plot().bufferDevicePixelRatio(), 2.0);
    }

private:
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowScalingTest)
#include "window_scaling_test.moc"
