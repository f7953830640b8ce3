/*
 * Runs live sound-card reception behind its check box: ticking the box builds a SoundCardReception
 * from the stored settings, and unticking destroys it. A 200 ms timer ticks the reception. When a
 * tick returns true, socket notifiers are made for its poll descriptors, and readCard pulls the
 * available audio. After each tick, and when a read finds the card lost, showState refreshes the
 * meter, the status-bar field and the status line. Each rise in overruns and each new error is
 * told once. start uses whatever setSettings last stored.
 */
#include "view/window_sound_card.h"

#include "system/backoff.h"
#include "system/utc_time.h"
#include "view/audio_level_meter.h"
#include "view/qt_text.h"
#include "view/status_bar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <poll.h>

namespace takahe::view {
namespace {

// Often enough that the meter follows the audio and a closed card is tried when due.
constexpr int RefreshMs = 200;

} // namespace

WindowSoundCard::WindowSoundCard(station::ReceptionPipeline& pipeline, LiveView& view,
                                 const SoundCardControls& controls, QObject* parent)
    : QObject(parent), m_pipeline(pipeline), m_view(view), m_controls(controls),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(RefreshMs);
    connect(m_timer, &QTimer::timeout, this, &WindowSoundCard::tick);
    connect(&m_controls.box, &QCheckBox::clicked, this, &WindowSoundCard::boxClicked);
    m_controls.box.setAccessibleDescription(QStringLiteral("Listen to the sound card"));
}

WindowSoundCard::~WindowSoundCard() = default;

void WindowSoundCard::setSettings(const context::ConfigIni& settings) {
    m_cardSettings.device = settings.audioDevice.value_or(std::string(context::DefaultAudioDevice));
    // Missing values take the conf.ini defaults. The mode is checked before the rate, and only the
    // first problem is kept.
    m_cardSettings.rate = static_cast<int>(settings.audioRate.value_or(context::DefaultAudioRate));
    const std::string modeText =
        settings.audioMode.value_or(std::string(context::DefaultAudioMode));
    const auto mode = demodulation::modeOfName(modeText);
    m_mode = mode.value_or(demodulation::Mode::G3ruh9600);
    m_settingsProblem.clear();
    // An unknown mode skips the rate check. Otherwise a rate below the mode's minimumSampleRate is
    // a problem.
    if (!mode)
        m_settingsProblem = QStringLiteral("AUDIO_MODE of conf.ini is \"%1\"; it must be 9600 or "
                                           "1200")
                                .arg(utf8Text(modeText));
    else if (m_cardSettings.rate < demodulation::modeRow(m_mode).minimumSampleRate)
        m_settingsProblem =
            QStringLiteral("AUDIO_RATE of conf.ini is %1 Hz; mode %2 needs %3 Hz or more")
                .arg(m_cardSettings.rate)
                .arg(utf8Text(demodulation::modeRow(m_mode).name))
                .arg(demodulation::modeRow(m_mode).minimumSampleRate);
}

station::SoundCardCounts WindowSoundCard::counts() const {
    // Zero counts while not listening.
    return m_reception ? m_reception->counts() : station::SoundCardCounts{};
}

void WindowSoundCard::boxClicked() {
    if (m_controls.box.isChecked())
        start();
    else
        stop();
}

void WindowSoundCard::start() {
    // A settings problem is told, the box is unticked again, and no reception is built.
    if (!m_settingsProblem.isEmpty()) {
        tell(m_settingsProblem);
        m_controls.box.setChecked(false);
        return;
    }
    m_reception = std::make_unique<station::SoundCardReception>(m_pipeline, m_cardSettings, m_mode,
                                                                system::reconnectBackoff());
    // A new session starts with nothing told, so earlier messages may be repeated.
    m_toldTrouble.clear();
    m_overrunsTold = 0;
    m_timer->start();
    // The first attempt to open the card happens at once rather than 200 ms later.
    tick();
}

void WindowSoundCard::stop() {
    m_timer->stop();
    // The notifiers go before the reception whose descriptors they watch.
    m_notifiers.clear();
    m_reception.reset();
    m_controls.meter.setLevel(std::nullopt);
    m_controls.statusBar.setField(StatusField::SoundCard, {}, false);
}

void WindowSoundCard::tick() {
    if (!m_reception) return;
    // showState runs on every tick, whether or not the card opened.
    if (m_reception->tick(system::utcNowMs())) watchCard();
    showState();
}

void WindowSoundCard::watchCard() {
    m_notifiers.clear();
    for (const pollfd& descriptor : m_reception->pollDescriptors()) {
        // A descriptor polled for output gets a Write notifier; any other gets a Read notifier.
        const auto type =
            (descriptor.events & POLLOUT) != 0 ? QSocketNotifier::Write : QSocketNotifier::Read;
        // No Qt parent: each notifier lives only as long as its entry in m_notifiers.
        auto notifier = std::make_unique<QSocketNotifier>(descriptor.fd, type);
        connect(notifier.get(), &QSocketNotifier::activated, this, &WindowSoundCard::readCard);
        m_notifiers.push_back(std::move(notifier));
    }
    tell(QStringLiteral("Sound card %1: listening").arg(utf8Text(m_reception->device())));
    // Clearing the told error lets the same error be told again after a later loss.
    m_toldTrouble.clear();
}

void WindowSoundCard::readCard() {
    if (!m_reception) return;
    // The frame count before and after the read shows whether this read decoded anything;
    // viewRefreshed is emitted only then.
    const std::uint64_t before = m_reception->counts().frames;
    m_view.framesArriving();
    const audio::CaptureRead read = m_reception->readAvailable(system::utcNowMs());
    const bool isAnyFrame = m_reception->counts().frames > before;
    m_view.framesArrived(isAnyFrame);
    if (isAnyFrame) emit viewRefreshed();
    // The descriptors of a lost card are gone; the next tick opens it again when due.
    if (read.isLost) {
        m_notifiers.clear();
        showState();
    }
}

void WindowSoundCard::showState() {
    audio::SoundCardState state = m_reception->takeState();
    const QString device = utf8Text(state.device);
    if (state.isOpen) {
        m_controls.meter.setLevel(state.level);
        // Only a rise is told. For example, with 3 told and 5 now, "5 overruns" is shown and 5 is
        // stored.
        if (state.overruns > m_overrunsTold) {
            tell(QStringLiteral("Sound card %1: %2 overruns, samples were lost; the computer "
                                "fell behind the card")
                     .arg(device)
                     .arg(state.overruns));
            m_overrunsTold = state.overruns;
        }
    } else {
        m_controls.meter.setLevel(std::nullopt);
        const QString trouble = utf8Text(state.lastError);
        // An empty error, or one already told, leaves the status line alone.
        if (!trouble.isEmpty() && trouble != m_toldTrouble) {
            tell(trouble + QStringLiteral("; trying again"));
            m_toldTrouble = trouble;
        }
    }
    const station::SoundCardCounts counted = m_reception->counts();
    QString text = QStringLiteral("Sound card %1: %2 frames (%3 repaired)")
                       .arg(device)
                       .arg(counted.frames)
                       .arg(counted.repairedFrames);
    // Overruns and a closed card are appended to the field text after the frame counts.
    if (state.overruns > 0) text += QStringLiteral(", %1 overruns").arg(state.overruns);
    if (!state.isOpen) text += QStringLiteral(", not open");
    m_controls.statusBar.setField(StatusField::SoundCard, text, !state.isOpen);
}

void WindowSoundCard::tell(const QString& text) {
    m_controls.statusLine.setText(text);
}

} // namespace takahe::view
