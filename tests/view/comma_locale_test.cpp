// The window under regional settings with a decimal comma (de_DE.UTF-8, in force before the
// application starts): the value boxes, the CSV export and the TLM report all write "3,3".
#include "support/files.h"
#include "window_rig.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace takahe::test {

using takahe::decoding::FrameType;

class CommaLocaleTest : public QObject {
    Q_OBJECT

public:
    // Runs before the application exists, so Qt and the C library both start in the locale.
    static void initMain() { qputenv("LC_ALL", "de_DE.UTF-8"); }

private slots:
    // A machine without the locale fails here: skipping would let every test below pass under
    // a decimal point and prove nothing.
    void initTestCase() {
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        QVERIFY2(numeric != nullptr && std::string(numeric) == "de_DE.UTF-8",
                 "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)");
        QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    }

    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
        // One OBC frame with MCU Temp 25.1 and Bus Voltage 3.3, shown as record 1.
        m_rig->feed({timestampPart(timestampText(0)), concat({Bytes{0x00}, obcAx25Frame(1)})});
        m_rig->window.Option1_Click(0);
        m_rig->context.inputPath = m_folder.filePath(QStringLiteral("pass.kss")).toStdString();
    }
    void cleanup() { m_rig.reset(); }

    void valueBoxesShowTheComma() {
        QCOMPARE(m_rig->valueBox(6).text(), QStringLiteral("25,1"));
        QCOMPARE(m_rig->valueBox(8).text(), QStringLiteral("3,3"));
        QCOMPARE(m_rig->valueBox(9).text(), QStringLiteral("123"));
    }

    void csvExportWritesTheComma() {
        m_rig->control<QAction>(QStringLiteral("WriteCSVFile")).trigger();

        const QString csvPath = m_folder.filePath(QStringLiteral("pass.csv"));
        QCOMPARE(statusText(), csvPath + QStringLiteral(" has been written"));
        const std::vector<std::string> lines = crlfLines(readFile(csvPath));
        QCOMPARE(lines.size(), std::size_t{2});
        std::string expectedRow = timestampText(0) + ";1;192;219;3600;86400;3;25,1;15;3,3;123;0;";
        for (int channel = 11; channel < decoding::ChannelCount; ++channel) expectedRow += "0;";
        QCOMPARE(lines[1], expectedRow);
    }

    // The report holds what the boxes show, so their comma is the report's.
    void tlmReportWritesTheComma() {
        m_rig->control<QAction>(QStringLiteral("WriteTLMFile")).trigger();

        const QString reportPath = m_folder.filePath(QStringLiteral("pass.tlm"));
        QCOMPARE(statusText(), reportPath + QStringLiteral(" has been written"));
        const std::vector<std::string> lines = crlfLines(readFile(reportPath));
        QCOMPARE(lines.size(), std::size_t{97});
        QCOMPARE(lines[3 + 6], std::string("MCU Temp: 25,1 C"));
        QCOMPARE(lines[3 + 8], std::string("Bus Voltage: 3,3 V"));
        QCOMPARE(lines[3 + 9], std::string("Bus Current: 123 mA"));
    }

private:
    QString statusText() { return m_rig->control<QLineEdit>(QStringLiteral("Text4")).text(); }
    static std::string readFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().toStdString();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::CommaLocaleTest)
#include "comma_locale_test.moc"
