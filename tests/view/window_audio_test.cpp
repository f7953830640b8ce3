// The window's audio imports: "Open Audio..." and dropped audio files are demodulated and shown
// as the frames of a KISS file are; a file that is no audio is named with the reason; a long
// file shows its progress, and Cancel ends the import with what was heard so far.
#include "support/audio_files.h"
#include "support/channel_simulator.h"
#include "support/kiss_frames.h"
#include "window_rig.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

class WindowAudioTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_folder.isValid());
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() { m_rig.reset(); }

    void openAudioDemodulatesTheChosenFile() {
        const std::string path = writePass(QStringLiteral("pass.flac"), 4);
        m_rig->nextChoice = std::vector<std::string>{path};
        m_rig->control<QAction>(QStringLiteral("MnuOpenAudio")).trigger();

        QCOMPARE(m_rig->audioDialogCount, 1);
        QCOMPARE(m_rig->dialogCount + m_rig->satnogsDialogCount, 0);
        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->context.history.count(FrameType::Eps), std::size_t{1});
        QCOMPARE(m_rig->context.history.find(FrameType::Obc, 1)->values[0], 10.0);
        QCOMPARE(m_rig->context.inputPath, path);
        QCOMPARE(m_rig->logLines().size(), 8);
        QCOMPARE(m_rig->text(QStringLiteral("Text4")),
                 QString::fromStdString(path) + QStringLiteral(": 4 frames (0 repaired)"));
    }

    // Audio is told by content, so a drop may mix it with KISS files; a file with an audio
    // name that holds none is named with the reason.
    void droppedAudioIsToldByContentAndBadAudioByReason() {
        const std::string good = writePass(QStringLiteral("a-pass.wav"), 2);
        const QString bad = m_folder.filePath(QStringLiteral("b-not-audio.ogg"));
        QVERIFY(writeBytes(bad, QByteArrayLiteral("no sound in here")));
        QVERIFY(m_rig->dropFiles({bad, QString::fromStdString(good)}));

        QCOMPARE(m_rig->context.history.count(FrameType::Obc), std::size_t{1});
        QCOMPARE(m_rig->context.history.count(FrameType::Adb), std::size_t{1});
        const QString status = m_rig->text(QStringLiteral("Text4"));
        QVERIFY2(status.contains(QStringLiteral("could not read ") + QDir::toNativeSeparators(bad) +
                                 QStringLiteral(": not audio")),
                 qPrintable(status));
    }

    void cancelInTheProgressDialogEndsTheImport() {
        const std::string path = writePass(QStringLiteral("long.wav"), 40, 1.0);
        int progressShown = 0;
        QTimer canceller;
        connect(&canceller, &QTimer::timeout, this, [&] {
            auto* progress =
                m_rig->window.findChild<QProgressDialog*>(QStringLiteral("AudioProgress"));
            if (progress == nullptr || !progress->isVisible()) return;
            ++progressShown;
            progress->cancel();
        });
        canceller.start(10);
        m_rig->nextChoice = std::vector<std::string>{path};
        m_rig->window.openAudioFiles();
        canceller.stop();

        QVERIFY(progressShown > 0);
        const QString status = m_rig->text(QStringLiteral("Text4"));
        QVERIFY2(status.endsWith(QStringLiteral("import cancelled")), qPrintable(status));
        std::size_t heard = 0;
        for (const FrameType type :
             {FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps})
            heard += m_rig->context.history.count(type);
        QVERIFY(heard < 40);
    }

private:
    // frames telemetry frames of each type in turn, Status 10 up, with gapSeconds of receiver
    // noise around each.
    std::string writePass(const QString& name, int frames, double gapSeconds = 0.1) {
        constexpr FrameType Types[] = {FrameType::Obc, FrameType::Adb, FrameType::Comms,
                                       FrameType::Eps};
        std::vector<std::vector<std::uint8_t>> sent;
        for (int i = 0; i < frames; ++i) {
            const Bytes part = telemetryPart(Types[i % 4], static_cast<std::uint8_t>(10 + i));
            sent.emplace_back(part.begin() + 1, part.end());
        }
        SimulatedChannel channel;
        channel.ebN0Db = 30.0;
        channel.gapSeconds = gapSeconds;
        const SimulatedPass pass = simulatePass(sent, channel);
        const QString path = m_folder.filePath(name);
        const AudioContainer container =
            name.endsWith(QStringLiteral(".flac")) ? AudioContainer::Flac24 : AudioContainer::Wav16;
        writeAudioFile(path.toStdString(), pass.audio, 48000, container);
        return QDir::toNativeSeparators(path).toStdString();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowAudioTest)
#include "window_audio_test.moc"
