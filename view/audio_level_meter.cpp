/*
 * Turns an optional sound card level into a verdict text and a painted bar. setLevel stores the
 * level, renews the accessible name and tool tip only when the text changes, and schedules a
 * repaint. paintEvent draws the trough, then the peak bar coloured in the same
 * clipping-before-too-low order as the text, then a 2-pixel RMS mark.
 */
#include "view/audio_level_meter.h"

#include <QPainter>
#include <algorithm>

namespace takahe::view {
namespace {

constexpr double FloorDbfs = -60.0;
constexpr QRgb BarGood = qRgb(0, 128, 0);
constexpr QRgb BarLow = qRgb(200, 140, 0);
constexpr QRgb BarClipping = qRgb(192, 0, 0);
constexpr QRgb Trough = qRgb(224, 224, 224);
constexpr QRgb RmsMark = qRgb(0, 0, 0);

double fractionOf(double dbfs) {
    // Maps dBFS onto the bar: -60 gives 0, -30 gives 0.5, 0 gives 1; anything outside clamps.
    return std::clamp((dbfs - FloorDbfs) / -FloorDbfs, 0.0, 1.0);
}

} // namespace

QString audioLevelText(const std::optional<audio::AudioLevel>& level) {
    // No level and a level of zero samples both read as no input.
    if (!level || level->samples == 0) return QStringLiteral("no input");
    // Each figure is floored at -99.9 so the text keeps its shape for very quiet input.
    QString text = QStringLiteral("peak %1 dBFS, RMS %2 dBFS")
                       .arg(std::max(level->peakDbfs, -99.9), 0, 'f', 1)
                       .arg(std::max(level->rmsDbfs, -99.9), 0, 'f', 1);
    // Clipping outranks too low, so a clipping quiet signal reads as clipping.
    if (level->clippedSamples > 0)
        text += QStringLiteral(", clipping");
    else if (level->peakDbfs < TooLowPeakDbfs)
        text += QStringLiteral(", too low");
    return text;
}

AudioLevelMeter::AudioLevelMeter(QWidget* parent) : QWidget(parent) {
    setAccessibleDescription(QStringLiteral("Sound card input level"));
    // Sets the no-input text and tool tip from the start.
    setLevel(std::nullopt);
}

void AudioLevelMeter::setLevel(const std::optional<audio::AudioLevel>& level) {
    m_level = level;
    const QString text = audioLevelText(level);
    // The accessible name and tool tip change only with the text; the repaint follows on every
    // call.
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        setToolTip(text);
    }
    update();
}

void AudioLevelMeter::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect whole = rect();
    painter.fillRect(whole, QColor(Trough));
    if (!m_level || m_level->samples == 0) return;
    const QRgb colour = m_level->clippedSamples > 0          ? BarClipping
                        : m_level->peakDbfs < TooLowPeakDbfs ? BarLow
                                                             : BarGood;
    // Example: a 200-pixel meter at a peak of -15 dBFS draws (−15+60)/60 = 0.75 of it, 150 pixels.
    const int peakWidth = static_cast<int>(whole.width() * fractionOf(m_level->peakDbfs));
    painter.fillRect(QRect(whole.left(), whole.top(), peakWidth, whole.height()), QColor(colour));
    const int rmsAt = whole.left() + static_cast<int>(whole.width() * fractionOf(m_level->rmsDbfs));
    painter.fillRect(QRect(rmsAt, whole.top(), 2, whole.height()), QColor(RmsMark));
}

} // namespace takahe::view
