// Value boxes never cut a value: each shows its text whole, in the form's font or a smaller one,
// or elided at the smallest size with the full value in its tooltip; text() and copying always
// give the full value.
#include "decoding/frame_type_table.h"
#include "view/control_style.h"
#include "view/value_box.h"
#include "widest_values.h"
#include "window_rig.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace takahe::test {

using decoding::ChannelCount;
using decoding::FrameType;
using view::SmallestValuePoints;
using view::ValueBox;
using view::ValueFit;

namespace {

const QChar Ellipsis(0x2026);

// Liberation Sans Narrow is the face the layout's widths were matched with; only another face
// (a machine without it) may need to elide.
bool hasMatchedFace(const QWidget& box) {
    return QFontInfo(box.font()).family() == QStringLiteral("Liberation Sans Narrow");
}

// Rows from the highest to the lowest dark pixel inside rect: the height of the drawn text.
int inkHeight(const QImage& picture, const QRect& rect) {
    int top = rect.bottom() + 1;
    int bottom = rect.top() - 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom >= top ? bottom - top + 1 : 0;
}

} // namespace

class ValueBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = std::make_unique<WindowRig>(); }
    void cleanup() { m_rig.reset(); }

    void fitKeepsTheFontShrinksOrElides_data();
    void fitKeepsTheFontShrinksOrElides();
    void widestValueOfEveryFieldIsNeverCut();
    void samplePassValuesShowWhole();
    void editingShowsTheTextAsTyped();
    void copyGivesTheFullValue();

private:
    ValueBox& box(int channel) {
        return m_rig->control<ValueBox>(QStringLiteral("Text1(%1)").arg(channel));
    }
    void expectNotCut(ValueBox& box, bool mustBeWhole);

    std::unique_ptr<WindowRig> m_rig;
};

void ValueBoxTest::fitKeepsTheFontShrinksOrElides_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("widthInDigits"); // room, in digits of the form's font
    QTest::addColumn<bool>("isWhole");
    QTest::addColumn<bool>("isShrunk");
    QTest::newRow("fits") << "12345" << 8.0 << true << false;
    QTest::newRow("exactly fits") << "12345678" << 8.0 << true << false;
    QTest::newRow("shrinks") << "1234567890" << 8.0 << true << true;
    QTest::newRow("elides below the smallest size")
        << "12345678901234567890" << 8.0 << false << true;
    QTest::newRow("empty") << "" << 8.0 << true << false;
}

void ValueBoxTest::fitKeepsTheFontShrinksOrElides() {
    QFETCH(QString, text);
    QFETCH(double, widthInDigits);
    QFETCH(bool, isWhole);
    QFETCH(bool, isShrunk);
    const QFont font = takahe::view::sansFont();
    const double widthPx =
        QFontMetricsF(font).horizontalAdvance(QString(static_cast<qsizetype>(widthInDigits), '0'));
    const ValueFit fit = takahe::view::fitValueText(text, font, widthPx);
    QCOMPARE(fit.isWhole(text), isWhole);
    QCOMPARE(fit.font.pointSizeF() < font.pointSizeF(), isShrunk);
    QVERIFY(fit.font.pointSizeF() >= SmallestValuePoints);
    QVERIFY(QFontMetricsF(fit.font).horizontalAdvance(fit.text) <= widthPx);
    if (isWhole) {
        QCOMPARE(fit.text, text);
        // The largest size that fits: a step up would not.
        if (isShrunk) {
            QFont larger = fit.font;
            larger.setPointSizeF(fit.font.pointSizeF() + takahe::view::ValueShrinkStepPoints);
            QVERIFY(QFontMetricsF(larger).horizontalAdvance(text) > widthPx);
        }
    } else {
        QVERIFY(fit.text.endsWith(Ellipsis));
        QCOMPARE(fit.font.pointSizeF(), SmallestValuePoints);
        QVERIFY(text.startsWith(fit.text.chopped(1)));
    }
}

// The text is shown whole or elided, within the room a line edit gives it, and its tooltip
// is the full value; the box is drawn as the user sees it.
void ValueBoxTest::expectNotCut(ValueBox& box, bool mustBeWhole) {
    const QString name = box.objectName() + QStringLiteral(" \"") + box.text() + '"';
    const ValueFit fit = box.shownFit();
    QVERIFY2(QFontMetricsF(fit.font).horizontalAdvance(fit.text) <= box.textRoomPx(),
             qPrintable(name));
    QVERIFY2(fit.font.pointSizeF() >= SmallestValuePoints, qPrintable(name));
    QCOMPARE(box.toolTip(), box.text());
    if (!fit.isWhole(box.text())) {
        QVERIFY2(!mustBeWhole, qPrintable(name + " is elided"));
        QVERIFY2(fit.text.endsWith(Ellipsis), qPrintable(name));
    }
    // Drawn in the smaller font, not cut off in the form's.
    if (fit.font != box.font()) {
        const QImage picture = box.grab().toImage();
        const double textHeight = QFontMetricsF(fit.font).tightBoundingRect(fit.text).height();
        QVERIFY2(inkHeight(picture, box.textRect()) <= std::ceil(textHeight) + 1, qPrintable(name));
    }
}

void ValueBoxTest::widestValueOfEveryFieldIsNeverCut() {
    const QFont font = box(0).font();
    for (const FrameType type : {FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps})
        m_rig->feed({widestPart(type, font)});
    m_rig->window.Option1_Click(0); // shows record 1 of every history
    for (int channel = 0; channel < ChannelCount; ++channel) {
        ValueBox& valueBox = box(channel);
        QCOMPARE(valueBox.text(), widestText(channel, font));
        expectNotCut(valueBox, hasMatchedFace(valueBox));
        if (QTest::currentTestFailed()) return;
    }
    // The widest of all, an unsigned 32-bit count, still reads whole.
    QCOMPARE(box(4).text(), QStringLiteral("4294967295"));
}

void ValueBoxTest::samplePassValuesShowWhole() {
    m_rig->window.importFiles({std::string(TAKAHE_SAMPLES_DIR) + "/pass-2026-11-03.kss"});
    auto& scroll = m_rig->control<QScrollBar>(QStringLiteral("HScroll1"));
    for (const FrameType type :
         {FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps}) {
        m_rig->window.Option1_Click(takahe::decoding::channelRange(type).first);
        QVERIFY(m_rig->context.history.count(type) > 0);
        for (int position = 1; position <= scroll.maximum(); ++position) {
            scroll.setValue(position);
            for (int channel = 0; channel < ChannelCount; ++channel) {
                const ValueBox& valueBox = box(channel);
                const ValueFit fit = valueBox.shownFit();
                QVERIFY2(fit.isWhole(valueBox.text()),
                         qPrintable(valueBox.objectName() + ' ' + valueBox.text()));
                QCOMPARE(valueBox.toolTip(), valueBox.text());
            }
        }
    }
}

// While edited the box shows what is typed in its own font, scrolling like any line edit.
void ValueBoxTest::editingShowsTheTextAsTyped() {
    m_rig->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_rig->window));
    ValueBox& valueBox = box(7);
    valueBox.setFocus();
    QTRY_VERIFY(valueBox.hasFocus());
    QTest::keyClicks(&valueBox, QStringLiteral("12345678901234567890"));
    QCOMPARE(valueBox.text(), QStringLiteral("12345678901234567890"));
    QCOMPARE(valueBox.toolTip(), valueBox.text());
    QVERIFY(!valueBox.shownFit().isWhole(valueBox.text()));
    QVERIFY(!valueBox.grab().isNull());
    box(8).setFocus();
    QTRY_VERIFY(!valueBox.hasFocus());
    expectNotCut(valueBox, false);
}

void ValueBoxTest::copyGivesTheFullValue() {
    ValueBox& valueBox = box(26);
    valueBox.setText(QStringLiteral("4294967295.125"));
    QVERIFY(!valueBox.shownFit().isWhole(valueBox.text()));
    valueBox.selectAll();
    valueBox.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4294967295.125"));
}

} // namespace takahe::test

QTEST_MAIN(takahe::test::ValueBoxTest)
#include "value_box_test.moc"
