// The sound card's input level as an operator sets the receiver's volume by: a bar of the peak
// over the last moments from -60 to 0 dBFS with the RMS marked, grey while the card is closed,
// amber when too low to demodulate well, red while samples clip. Its accessible name is the
// text it would say aloud: the level in dBFS and the verdict.
#pragma once

#include "audio/audio_level.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace takahe::view {

// Peaks below this leave most of the converter's resolution unused and the demodulator's
// thresholds close to the noise.
inline constexpr double TooLowPeakDbfs = -30.0;

// What the meter says of a level: "peak -12.0 dBFS, RMS -21.3 dBFS", then ", too low" or
// ", clipping"; "no input" without one.
[[nodiscard]] QString audioLevelText(const std::optional<audio::AudioLevel>& level);

class AudioLevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit AudioLevelMeter(QWidget* parent);

    // None: the card is closed.
    void setLevel(const std::optional<audio::AudioLevel>& level);
    [[nodiscard]] const QString& text() const noexcept { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<audio::AudioLevel> m_level;
    QString m_text;
};

} // namespace takahe::view
