// Under a dark desktop palette every text of the window, the About box and the chart keeps a
// contrast of at least 4.5 : 1 against the ground it is drawn on.
#include "dark_desktop_palette.h"
#include "view/trend_chart.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <memory>
#include <qcustomplot.h>
#include <vector>

namespace takahe::test {

namespace {

constexpr double TextContrast = 4.5;
// Lines and marks that carry no text (axes), as for any graphical object.
constexpr double MarkContrast = 3.0;

double channelLuminance(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channelLuminance(colour.red()) + 0.7152 * channelLuminance(colour.green()) +
           0.0722 * channelLuminance(colour.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct RolePair {
    QPalette::ColorRole text;
    QPalette::ColorRole ground;
};

// The roles a style draws a control's text and its ground with.
std::vector<RolePair> drawingRoles(const QWidget& control) {
    if (qobject_cast<const QLineEdit*>(&control) || qobject_cast<const QPlainTextEdit*>(&control))
        return {{QPalette::Text, QPalette::Base}, {QPalette::HighlightedText, QPalette::Highlight}};
    if (qobject_cast<const QPushButton*>(&control))
        return {{QPalette::ButtonText, QPalette::Button}};
    if (qobject_cast<const QMenu*>(&control))
        return {{QPalette::Text, QPalette::Base},
                {QPalette::WindowText, QPalette::Window},
                {QPalette::ButtonText, QPalette::Button},
                {QPalette::HighlightedText, QPalette::Highlight}};
    // Labels, check and option buttons, frame captions, tab and menu bars stand on the window's
    // ground or on one the style derives from the button colour (tab pages, bars).
    return {{QPalette::WindowText, QPalette::Window},
            {QPalette::WindowText, QPalette::Button},
            {QPalette::ButtonText, QPalette::Window},
            {QPalette::ButtonText, QPalette::Button}};
}

bool bearsText(const QWidget& widget) {
    return qobject_cast<const QLabel*>(&widget) || qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget) ||
           qobject_cast<const QGroupBox*>(&widget) || qobject_cast<const QTabBar*>(&widget) ||
           qobject_cast<const QMenuBar*>(&widget) || qobject_cast<const QMenu*>(&widget);
}

// The widget that paints the ground behind a control: the nearest that fills its background.
const QWidget& groundPainter(const QWidget& control) {
    const QWidget* widget = control.parentWidget();
    while (widget != nullptr && !widget->isWindow() && !widget->autoFillBackground())
        widget = widget->parentWidget();
    return widget != nullptr ? *widget : control;
}

} // namespace

class WindowThemeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setPalette(darkDesktopPalette()); }
    void cleanupTestCase() { QApplication::setPalette(QPalette()); }
    void init() {
        m_rig = std::make_unique<WindowRig>();
        m_rig->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    }
    void cleanup() { m_rig.reset(); }

    void everyWindowTextIsReadable() {
        // The highlighted box and the box the user edits are part of the look too.
        m_rig->window.Option1_Click(50);
        std::vector<QWidget*> controls;
        for (QWidget* widget : m_rig->window.findChildren<QWidget*>())
            if (bearsText(*widget)) controls.push_back(widget);
        QVERIFY(controls.size() > 3 * 94);
        for (const QWidget* control : controls) {
            expectReadable(*control);
            if (QTest::currentTestFailed()) return;
        }
    }

    void aboutBoxTextIsReadable() {
        m_rig->window.showAboutBox();
        QWidget* about = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("Info")) about = widget;
        QVERIFY(about != nullptr);
        const QList<QLabel*> labels = about->findChildren<QLabel*>();
        QVERIFY(labels.size() >= 3);
        for (const QLabel* label : labels) {
            expectReadable(*label);
            if (QTest::currentTestFailed()) return;
        }
    }

    // The chart draws with its own colours, which must read against its own ground.
    void chartTextIsReadable() {
        QCustomPlot& plot =
            m_rig->control<takahe::view::TrendChart>(QStringLiteral("MSChart1")).plot();
        const QColor ground = plot.axisRect()->backgroundBrush().color();
        QCOMPARE(plot.grab().toImage().pixelColor(1, 1), ground);
        for (const QCPAxis* axis : plot.axisRect()->axes()) {
            QVERIFY(contrast(axis->tickLabelColor(), ground) >= TextContrast);
            QVERIFY(contrast(axis->labelColor(), ground) >= TextContrast);
            QVERIFY(contrast(axis->basePen().color(), ground) >= MarkContrast);
            QVERIFY(contrast(axis->tickPen().color(), ground) >= MarkContrast);
            // Grid lines stay faint but visible on the ground, never the theme's colour.
            QVERIFY(axis->grid()->pen().color() != ground);
            QVERIFY(luminance(axis->grid()->pen().color()) > luminance(axis->basePen().color()));
        }
        QVERIFY(contrast(plot.legend->textColor(), plot.legend->brush().color()) >= TextContrast);
        QVERIFY(contrast(plot.legend->textColor(), ground) >= TextContrast);
    }

private:
    void expectReadable(const QWidget& control) {
        const QString name =
            QString::fromLatin1(control.metaObject()->className()) + ' ' + control.objectName();
        const QPalette& palette = control.palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (const RolePair& pair : drawingRoles(control)) {
                const double ratio =
                    contrast(palette.color(group, pair.text), palette.color(group, pair.ground));
                QVERIFY2(ratio >= TextContrast,
                         qPrintable(QStringLiteral("%1: %2 on %3 is %4 : 1")
                                        .arg(name)
                                        .arg(palette.color(group, pair.text).name(),
                                             palette.color(group, pair.ground).name())
                                        .arg(ratio, 0, 'f', 2)));
            }
        }
        // What the palette calls the window's ground is what is painted behind the control.
        if (!control.isWindow() && !control.autoFillBackground() &&
            !qobject_cast<const QLineEdit*>(&control) &&
            !qobject_cast<const QPlainTextEdit*>(&control)) {
            const QWidget& painter = groundPainter(control);
            const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
            const QColor ground =
                painter.palette().color(QPalette::Active, painter.backgroundRole());
            QVERIFY2(contrast(text, ground) >= TextContrast,
                     qPrintable(name + ' ' + text.name() + " on " + painter.objectName() + ' ' +
                                ground.name()));
        }
    }

    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowThemeTest)
#include "window_theme_test.moc"
