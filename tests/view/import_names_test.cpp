// Which way a file goes by its name at each of the window's entries that take files without the
// command line: a drop takes ".kss" and ".csv" in any case, each by its kind, and refuses other
// names; "Open KISS File" reads any chosen file as KISS, "Open SatNOGS CSV" any as an export.
#include "import_files.h"
#include "support/import_names.h"
#include "window_rig.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace takahe::test {

using station::ImportKind;
using takahe::decoding::FrameType;

enum class Entry : std::uint8_t { Drop, KissDialog, SatnogsDialog };

} // namespace takahe::test

Q_DECLARE_METATYPE(takahe::test::Entry)

namespace takahe::test {
namespace {

// How the entry reads a file of that name; none: it refuses the file.
std::optional<ImportKind> readingOf(Entry entry, NamedKind named) {
    switch (entry) {
    case Entry::KissDialog:
        return ImportKind::Kiss;
    case Entry::SatnogsDialog:
        return ImportKind::SatnogsExport;
    case Entry::Drop:
        break;
    }
    switch (named) {
    case NamedKind::Kiss:
        return ImportKind::Kiss;
    case NamedKind::SatnogsExport:
        return ImportKind::SatnogsExport;
    case NamedKind::Neither:
        break;
    }
    return std::nullopt;
}

} // namespace

class ImportNamesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folder.isValid()); }

    void eachEntryReadsAFileByItsRule_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("namedKind");
        const std::pair<Entry, const char*> entries[] = {{Entry::Drop, "drop"},
                                                         {Entry::KissDialog, "KISS dialog"},
                                                         {Entry::SatnogsDialog, "SatNOGS dialog"}};
        for (const auto& [entry, entryName] : entries)
            for (const ImportName& name : ImportNames)
                QTest::addRow("%s, %s", entryName, name.testName.data())
                    << entry
                    << QString::fromLatin1(name.fileName.data(),
                                           static_cast<qsizetype>(name.fileName.size()))
                    << static_cast<int>(name.kind);
    }
    // The file holds the records as the entry should read it (a refused one as a KISS file,
    // which a wrong acceptance would import): read any other way, it gives no record.
    void eachEntryReadsAFileByItsRule() {
        QFETCH(Entry, entry);
        QFETCH(QString, fileName);
        QFETCH(int, namedKind);
        const std::optional<ImportKind> reading =
            readingOf(entry, static_cast<NamedKind>(namedKind));
        const QString path = m_folder.filePath(fileName);
        QVERIFY(writeBytes(
            path, importBytes(reading.value_or(ImportKind::Kiss), {{FrameType::Obc, 1, 7, 5}})));
        WindowRig rig;

        switch (entry) {
        case Entry::Drop:
            QCOMPARE(rig.dropFiles({path}), reading.has_value());
            break;
        case Entry::KissDialog:
            rig.nextChoice = std::vector<std::string>{QDir::toNativeSeparators(path).toStdString()};
            rig.window.openKissFiles();
            break;
        case Entry::SatnogsDialog:
            rig.nextChoice = std::vector<std::string>{QDir::toNativeSeparators(path).toStdString()};
            rig.window.openSatnogsFiles();
            break;
        }

        if (!reading) {
            QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{0});
            QVERIFY(rig.context.inputPath.empty());
            return;
        }
        QCOMPARE(rig.context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(rig.context.history.find(FrameType::Obc, 1)->values[0], 7.0);
        QCOMPARE(rig.text(QStringLiteral("Text4")), QDir::toNativeSeparators(path));
    }

private:
    QTemporaryDir m_folder;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::ImportNamesTest)
#include "import_names_test.moc"
