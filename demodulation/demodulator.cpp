// Every mode is a front end and a bank of bit slicers that differ in how they follow the clock
// and where they put the threshold; each slicer has its own deframer, and the frames they hear
// meet in one deduplicator. Parallel slicers cost little and cover what one loop cannot: a fast
// clock loop locks on a short preamble, a slow one rides through noise, a shifted threshold
// survives an eye that noise or the channel squeezed from one side.
#include "demodulation/demodulator.h"

#include "demodulation/bit_slicer.h"
#include "demodulation/frame_deduplicator.h"
#include "demodulation/front_end.h"
#include "demodulation/hdlc_deframer.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace takahe::demodulation {

namespace {

struct SlicerRow {
    std::size_t stream;
    SlicerSettings settings;
};

// In white noise the slicers' errors are much alike (they all see the same noise); what one
// adds over another is a lock on a short preamble (the fast loop), a ride through a noisy
// stretch (the slow ones), an eye shifted a little, the wide filter after a codec, and above
// all a second reading of a frame that confirms a repair.
inline constexpr SlicerRow G3ruhSlicers[] = {
    {0, {0.25F, 1.0F / 32, 0.0F}},  {0, {0.12F, 1.0F / 64, 0.0F}},   {0, {0.06F, 1.0F / 64, 0.0F}},
    {0, {0.18F, 1.0F / 32, 0.05F}}, {0, {0.18F, 1.0F / 32, -0.05F}}, {0, {0.4F, 1.0F / 16, 0.0F}},
    {1, {0.12F, 1.0F / 64, 0.0F}},
};

inline constexpr SlicerRow AfskSlicers[] = {
    {0, {0.2F, 1.0F / 16, 0.0F}}, {1, {0.2F, 1.0F / 16, 0.0F}}, {2, {0.2F, 1.0F / 16, 0.0F}},
    {0, {0.1F, 1.0F / 32, 0.0F}}, {1, {0.1F, 1.0F / 32, 0.0F}}, {2, {0.1F, 1.0F / 32, 0.0F}},
};

struct ModeDesign {
    double baud;
    bool isScrambled;
    std::unique_ptr<FrontEnd> (*makeFrontEnd)(double sampleRate);
    std::span<const SlicerRow> slicers;
};

// Row i is Mode i, as in ModeTable.
const ModeDesign ModeDesigns[] = {
    {9600.0, true, &makeG3ruhFrontEnd, G3ruhSlicers},
    {1200.0, false, &makeAfskFrontEnd, AfskSlicers},
};

constexpr double DuplicateWindowBits = 32.0;
constexpr std::size_t ReleaseEverySamples = 4096;

class SlicingDemodulator final : public Demodulator {
public:
    SlicingDemodulator(Mode mode, double sampleRate)
        : m_mode(mode), m_sampleRate(sampleRate),
          m_frontEnd(ModeDesigns[static_cast<std::size_t>(mode)].makeFrontEnd(sampleRate)),
          m_streams(m_frontEnd->streamCount(), 0.0F),
          m_delaySamples(static_cast<std::uint64_t>(std::lround(m_frontEnd->delaySamples()))),
          m_deduplicator(
              static_cast<std::uint64_t>(DuplicateWindowBits * sampleRate /
                                         ModeDesigns[static_cast<std::size_t>(mode)].baud)) {
        const ModeDesign& design = ModeDesigns[static_cast<std::size_t>(mode)];
        m_chains.reserve(design.slicers.size());
        for (const SlicerRow& row : design.slicers) {
            m_chains.push_back({row.stream, BitSlicer(sampleRate / design.baud, row.settings),
                                std::make_unique<HdlcDeframer>(design.isScrambled)});
        }
    }

    void process(std::span<const float> samples, const FrameSink& sink) override {
        for (const float sample : samples) {
            m_frontEnd->step(sample, m_streams);
            const std::uint64_t heardAt = m_sample > m_delaySamples ? m_sample - m_delaySamples : 0;
            for (Chain& chain : m_chains) {
                SlicedBit bit{};
                if (!chain.slicer.step(m_streams[chain.stream], bit)) {
                    continue;
                }
                if (const RecoveredFrame* frame = chain.deframer->push(bit.bit, bit.confidence)) {
                    m_deduplicator.offer(*frame, heardAt);
                }
            }
            if (++m_sample % ReleaseEverySamples == 0) {
                m_deduplicator.release(heardAt, false, sink);
            }
        }
        m_deduplicator.release(m_sample > m_delaySamples ? m_sample - m_delaySamples : 0, false,
                               sink);
    }

    void finish(const FrameSink& sink) override { m_deduplicator.release(m_sample, true, sink); }

    Mode mode() const noexcept override { return m_mode; }
    double sampleRate() const noexcept override { return m_sampleRate; }

private:
    struct Chain {
        std::size_t stream;
        BitSlicer slicer;
        std::unique_ptr<HdlcDeframer> deframer; // its bit ring is large: kept off the vector
    };

    Mode m_mode;
    double m_sampleRate;
    std::unique_ptr<FrontEnd> m_frontEnd;
    std::vector<float> m_streams;
    std::uint64_t m_delaySamples;
    std::vector<Chain> m_chains;
    FrameDeduplicator m_deduplicator;
    std::uint64_t m_sample = 0;
};

std::string rateText(double sampleRate) {
    if (!std::isfinite(sampleRate)) {
        return "no rate at all";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g Hz", sampleRate);
    return text;
}

} // namespace

std::unique_ptr<Demodulator> Demodulator::create(Mode mode, double sampleRate, std::string* why) {
    const ModeRow& row = modeRow(mode);
    if (!std::isfinite(sampleRate) || sampleRate < row.minimumSampleRate) {
        if (why != nullptr) {
            *why = "the " + std::string(row.name) + " mode needs audio sampled at " +
                   std::to_string(static_cast<int>(row.minimumSampleRate)) + " Hz or more, not " +
                   rateText(sampleRate);
        }
        return nullptr;
    }
    return std::make_unique<SlicingDemodulator>(mode, sampleRate);
}

} // namespace takahe::demodulation
