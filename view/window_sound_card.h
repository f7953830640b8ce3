// The "Sound card" box: while ticked, the card that conf.ini names (AUDIO_DEVICE, AUDIO_RATE,
// AUDIO_MODE) is demodulated on the road "Audio" and its frames shown as they arrive, as a
// KISS server's are. A card that is missing, busy or unplugged is told and tried again with the
// reconnect backoff; an overrun is told; the level meter and the status bar's field say how the
// audio and its frames fare.
#pragma once

#include "context/config_ini.h"
#include "station/reception_pipeline.h"
#include "station/sound_card_reception.h"
#include "view/live_view.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTimer;

namespace takahe::view {

class AudioLevelMeter;
class StatusBar;

struct SoundCardControls {
    QCheckBox& box;         // SoundCardBox
    AudioLevelMeter& meter; // AudioLevel
    QLineEdit& statusLine;  // Text4: a card's troubles
    StatusBar& statusBar;   // its field: the card, its frames, its trouble
};

class WindowSoundCard : public QObject {
    Q_OBJECT
public:
    WindowSoundCard(station::ReceptionPipeline& pipeline, LiveView& view,
                    const SoundCardControls& controls, QObject* parent);
    ~WindowSoundCard() override;

    // Taken when the box is next ticked.
    void setSettings(const context::ConfigIni& settings);
    void boxClicked();

    [[nodiscard]] bool isListening() const noexcept { return m_reception != nullptr; }
    [[nodiscard]] station::SoundCardCounts counts() const;

signals:
    // A read brought frames and the view has been refreshed for them.
    void viewRefreshed();

private:
    void start();
    void stop();
    void tick();
    void readCard();
    void watchCard();
    void showState();
    void tell(const QString& text);

    station::ReceptionPipeline& m_pipeline;
    LiveView& m_view;
    SoundCardControls m_controls;
    audio::SoundCardSettings m_cardSettings;
    demodulation::Mode m_mode = demodulation::Mode::G3ruh9600;
    QString m_settingsProblem; // AUDIO_MODE or AUDIO_RATE that cannot be used
    std::unique_ptr<station::SoundCardReception> m_reception;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    QTimer* m_timer; // child of this
    QString m_toldTrouble;
    std::uint64_t m_overrunsTold = 0;
};

} // namespace takahe::view
