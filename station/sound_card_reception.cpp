#include "station/sound_card_reception.h"

#include <utility>

namespace takahe::station {

SoundCardReception::SoundCardReception(ReceptionPipeline& pipeline,
                                       audio::SoundCardSettings settings, demodulation::Mode mode,
                                       system::Backoff backoff)
    : m_pipeline(pipeline), m_session(std::move(settings), backoff), m_mode(mode) {
    m_toPipeline = [this](const demodulation::DemodulatedFrame& frame) {
        ++m_counts.frames;
        if (frame.repairedBits > 0) ++m_counts.repairedFrames;
        m_pipeline.receiveHeardFrame(device(), m_session.sampleClock().utcMsOf(frame.lastBitSample),
                                     frame.ax25, frame.repairedBits);
    };
}

bool SoundCardReception::tick(std::int64_t nowMs) {
    if (!m_session.tick(nowMs)) return false;
    // A new capture starts at sample 0: a frame cut off by the last one must not join it.
    m_demodulator = demodulation::Demodulator::create(m_mode, m_session.settings().rate);
    return true;
}

audio::CaptureRead SoundCardReception::readAvailable(std::int64_t nowMs) {
    const audio::CaptureRead read = m_session.readAvailable(*this, nowMs);
    if (read.isLost && m_demodulator) m_demodulator->finish(m_toPipeline);
    m_pipeline.endHeardRead();
    return read;
}

void SoundCardReception::samples(std::span<const float> block, std::uint64_t /*firstSample*/) {
    // The demodulator counts the samples it was given, the same count as the card's since it
    // opened: each frame's last sample dates it through the sample clock.
    if (m_demodulator) m_demodulator->process(block, m_toPipeline);
}

} // namespace takahe::station
