// HScroll1_Change and the record on show: the counter, every history's record at the
// position, and Label4 from the EPS record whichever channel is selected.
#include "window_rig.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

class RecordBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rig = std::make_unique<WindowRig>(); }
    void cleanup() { m_rig.reset(); }

    void positionShowsThatRecordOfEveryHistory() {
        feed({{FrameType::Obc, 3, 1, 0}, {FrameType::Eps, 10, 11, 100}});
        m_rig->window.Option1_Click(40);
        scroll().setValue(5);
        QCOMPARE(counter(), QStringLiteral("#5 / 10"));
        QCOMPARE(m_rig->valueBox(40).text(), QStringLiteral("15"));
        // OBC record 5 was never written: it reads as zeros
        QCOMPARE(m_rig->valueBox(0).text(), QStringLiteral("0"));
        QCOMPARE(m_rig->valueBox(10).text(), QStringLiteral("0"));
        QCOMPARE(timestampLine(), QStringLiteral("RX Timestamp: 2022-01-22 10:01:44.000 UTC"));
    }

    void timestampLineBelongsToTheEpsRecord() {
        feed({{FrameType::Obc, 4, 1, 0}});
        m_rig->window.Option1_Click(3);
        scroll().setValue(4);
        QCOMPARE(m_rig->valueBox(0).text(), QStringLiteral("4"));
        QCOMPARE(timestampLine(), QStringLiteral("RX Timestamp: "));
    }

    void emptyHistoryShowsTheCounterOnly() {
        feed({{FrameType::Eps, 2, 11, 0}});
        m_rig->window.Option1_Click(41);
        m_rig->valueBox(41).setText(QStringLiteral("typed"));
        m_rig->window.Option1_Click(22); // no COMMS record
        QCOMPARE(counter(), QStringLiteral("#1 / 0"));
        m_rig->window.HScroll1_Change();
        QCOMPARE(counter(), QStringLiteral("#1 / 0"));
        QCOMPARE(m_rig->valueBox(41).text(), QStringLiteral("typed"));
    }

    // The selection asks for the record at the position, then record 1 after its chart: the
    // box must change once, straight to what the selection leaves on show.
    void aSelectionShowsOneRecordOnce() {
        feed({{FrameType::Eps, 10, 11, 0}});
        m_rig->window.Option1_Click(40);
        scroll().setValue(5);
        m_rig->valueBox(40).setText(QStringLiteral("typed"));
        const QSignalSpy changes(&m_rig->valueBox(40), &QLineEdit::textChanged);

        m_rig->window.Option1_Click(40);

        QCOMPARE(changes.count(), 1);
        QCOMPARE(m_rig->valueBox(40).text(), QStringLiteral("11"));
        QCOMPARE(counter(), QStringLiteral("#5 / 10"));
    }

    void loweredMaximumPullsThePositionDown() {
        feed({{FrameType::Eps, 10, 11, 0}});
        m_rig->window.Option1_Click(40);
        scroll().setValue(9);
        m_rig->context.history.clearHistory();
        feed({{FrameType::Eps, 4, 31, 0}});
        // Each appended record set the maximum: the first pulled 9 down to 1 and showed it.
        QCOMPARE(scroll().value(), 1);
        QCOMPARE(scroll().maximum(), 4);
        QCOMPARE(counter(), QStringLiteral("#1 / 1"));
        QCOMPARE(m_rig->valueBox(40).text(), QStringLiteral("31"));
    }

    void raisedMaximumKeepsThePosition() {
        feed({{FrameType::Eps, 3, 11, 0}});
        m_rig->window.Option1_Click(40);
        scroll().setValue(2);
        feed({{FrameType::Eps, 2, 14, 10}});
        QCOMPARE(scroll().value(), 2);
        QCOMPARE(scroll().maximum(), 5);
        QCOMPARE(counter(), QStringLiteral("#2 / 3"));
    }

    void valuesUseTheLocaleSeparator() {
        feed({{FrameType::Eps, 1, 11, 0}});
        m_rig->window.Option1_Click(40);
        // MCU Temp in tenths: the fixture's filler bytes 0x6C 0x73 at index 39 give 2776.3
        QCOMPARE(m_rig->valueBox(46).text(),
                 QStringLiteral("2776") + QLocale::system().decimalPoint() + QStringLiteral("3"));
    }

private:
    void feed(const std::vector<PassRecords>& groups) { m_rig->feed(passParts(groups)); }
    QScrollBar& scroll() const { return m_rig->control<QScrollBar>(QStringLiteral("HScroll1")); }
    QString counter() const { return m_rig->control<QLineEdit>(QStringLiteral("Text2")).text(); }
    QString timestampLine() const {
        return m_rig->control<QLabel>(QStringLiteral("Label4")).text();
    }

    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::RecordBrowserTest)
#include "record_browser_test.moc"
