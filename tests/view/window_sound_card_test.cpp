// The window's "Sound card" box through the real ALSA library, on capture devices of the test's
// own configuration: a pass's frames shown as they are demodulated, the level meter and the
// status bar's field readable by assistive tools, a missing card told and opened once it is
// there.
#include "support/alsa_test_devices.h"
#include "support/channel_simulator.h"
#include "support/files.h"
#include "support/kiss_frames.h"
#include "view/audio_level_meter.h"
#include "view/status_bar.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <memory>

namespace takahe::test {

using takahe::decoding::FrameType;

// Each test gets a fresh temporary folder, an ALSA configuration file inside it and a new rig.
// cleanup destroys them in the reverse order of init, so the window is gone before the
// configuration and folder it may still read.
class WindowSoundCardTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<TemporaryFolder>();
        // The configuration lives in the test's folder, so the capture devices it defines exist
        // only for this test.
        m_config = std::make_unique<AlsaTestConfig>(m_folder->path() / "asoundrc");
        m_rig = std::make_unique<WindowRig>();
    }
    void cleanup() {
        m_rig.reset();
        m_config.reset();
        m_folder.reset();
    }

    void aPassOnTheCardIsShownAsItIsHeard() {
        writePass(m_folder->path() / "pass.raw");
        m_config->write(fileCaptureDevice("radio", m_folder->path() / "pass.raw"));
        // The device is chosen through applyConfiguration, the same path a loaded configuration
        // takes, before the box is clicked.
        useDevice("radio");

        box().click();
        // Demodulating from the file takes real time, so the count is polled for up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->context.history.count(FrameType::Obc), std::size_t{3},
                                  10000);
        QCOMPARE(m_rig->context.history.find(FrameType::Obc, 1)->values[0], 20.0);
        const QLabel& field = m_rig->control<QLabel>(QStringLiteral("SoundCardStatus"));
        QTRY_COMPARE(field.text(), QStringLiteral("Sound card radio: 3 frames (0 repaired)"));
        QCOMPARE(field.accessibleDescription(), QStringLiteral("Sound card"));
        const auto& meter = m_rig->control<view::AudioLevelMeter>(QStringLiteral("AudioLevel"));
        QTRY_VERIFY(meter.accessibleName().startsWith(QStringLiteral("peak ")));
        QCOMPARE(meter.accessibleName(), meter.text());
        // An empty accessible name falls back to the box's visible text; either way it must read
        // "Sound card".
        QCOMPARE(box().accessibleName().isEmpty() ? box().text() : box().accessibleName(),
                 QStringLiteral("Sound card"));

        // The second click stops listening: the status field hides and the meter reports no input.
        box().click();
        QVERIFY(field.isHidden());
        QCOMPARE(meter.text(), QStringLiteral("no input"));
    }

    void aMissingCardIsToldAndOpenedOnceThere() {
        // Only "other" is defined, so opening "radio" fails.
        m_config->write(fileCaptureDevice("other", "/dev/zero"));
        useDevice("radio");
        box().click();
        const QString status = m_rig->text(QStringLiteral("Text4"));
        QVERIFY2(status.startsWith(QStringLiteral("sound card \"radio\": cannot open: ")) &&
                     status.endsWith(QStringLiteral("; trying again")),
                 qPrintable(status));
        const QLabel& field = m_rig->control<QLabel>(QStringLiteral("SoundCardStatus"));
        QVERIFY(field.text().endsWith(QStringLiteral(", not open")));

        writePass(m_folder->path() / "pass.raw");
        // Rewriting the configuration makes "radio" exist. The window, which said it is trying
        // again, must then open it without another click, within 5 seconds.
        m_config->write(fileCaptureDevice("radio", m_folder->path() / "pass.raw"));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->text(QStringLiteral("Text4")),
                                  QStringLiteral("Sound card radio: listening"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->context.history.count(FrameType::Obc), std::size_t{3},
                                  10000);
        // Stops capture before cleanup removes the configuration and the file.
        box().click();
    }

    void theMeterSaysTooLowAndClipping() {
        audio::AudioLevel level;
        level.samples = 48000;
        level.peakDbfs = -41.0;
        // -50.25 is shown with one decimal as -50.3.
        level.rmsDbfs = -50.25;
        QCOMPARE(view::audioLevelText(level),
                 QStringLiteral("peak -41.0 dBFS, RMS -50.3 dBFS, too low"));
        level.peakDbfs = 0.0;
        // Any clipped samples make the text say clipping, here with a peak of 0.0 dBFS.
        level.clippedSamples = 12;
        QCOMPARE(view::audioLevelText(level),
                 QStringLiteral("peak 0.0 dBFS, RMS -50.3 dBFS, clipping"));
        QCOMPARE(view::audioLevelText(std::nullopt), QStringLiteral("no input"));
    }

private:
    QCheckBox& box() { return m_rig->control<QCheckBox>(QStringLiteral("SoundCardBox")); }

    // Only the audio device is set; the other settings keep the values a default ConfigIni gives
    // them.
    void useDevice(const std::string& device) {
        context::ConfigIni config;
        config.audioDevice = device;
        m_rig->window.applyConfiguration(config);
    }

    // Three OBC frames, Status 20 up, then quiet long enough that the window has them all
    // before the device runs past the file's end.
    static void writePass(const std::filesystem::path& path) {
        std::vector<std::vector<std::uint8_t>> sent;
        for (int i = 0; i < 3; ++i) {
            const Bytes part = telemetryPart(FrameType::Obc, static_cast<std::uint8_t>(20 + i));
            // Each telemetry part is sent without its first byte.
            sent.emplace_back(part.begin() + 1, part.end());
        }
        SimulatedChannel channel;
        channel.ebN0Db = 30.0;
        SimulatedPass pass = simulatePass(sent, channel);
        // 10 * 48000 zeros add ten seconds of silence at 48000 samples a second.
        pass.audio.resize(pass.audio.size() + 10 * 48000, 0.0F);
        std::vector<std::int16_t> samples;
        samples.reserve(pass.audio.size());
        for (const float sample : pass.audio)
            samples.push_back(
                static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767.0F)));
        writeS16Samples(path, samples);
    }

    std::unique_ptr<TemporaryFolder> m_folder;
    std::unique_ptr<AlsaTestConfig> m_config;
    std::unique_ptr<WindowRig> m_rig;
};

} // namespace takahe::test

QTEST_MAIN(takahe::test::WindowSoundCardTest)
#include "window_sound_card_test.moc"
