// The transmitter works in bits (HDLC flags and stuffing, FCS, NRZI, the G3RUH scrambler), then
// in complex baseband at the output rate: FM with the mode's deviation, the carrier offset,
// noise of the power Eb/N0 asks for, an IF filter. The discriminator's output is scaled so that
// full deviation is the level asked for, and clipped as a sound card clips it. Every filter of
// the radio is centred (no delay), so a frame's end in the audio is where its bits put it; the
// channel low-pass after the discriminator is causal, as a real one is.
#include "support/channel_simulator.h"

#include "demodulation/fcs.h"
#include "demodulation/scrambler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <sndfile.h>
#include <stdexcept>

namespace takahe::test {

namespace {

using demodulation::Mode;
using Complex = std::complex<double>;
constexpr double Pi = std::numbers::pi;

// transmitterRow indexes TransmitterTable by Mode's numeric value, so the rows must follow the
// order of Mode's values.
struct TransmitterRow {
    Mode mode;
    double baud;
    double deviationHz;
    double ifHalfBandwidthHz; // the receiver's IF filter, either side of the carrier
};

inline constexpr TransmitterRow TransmitterTable[] = {
    {Mode::G3ruh9600, 9600.0, 3000.0, 10000.0},
    {Mode::Afsk1200, 1200.0, 3000.0, 7500.0},
};

const TransmitterRow& transmitterRow(Mode mode) {
    return TransmitterTable[static_cast<std::size_t>(mode)];
}

constexpr std::uint8_t Flag = 0x7E;
constexpr int TailFlags = 2;          // the transmitter keys down a little after the frame
constexpr double AfskMarkHz = 1200.0; // a 1 without NRZI's change
constexpr double AfskSpaceHz = 2200.0;
// Excess bandwidth of the G3RUH pulse: at 9600 baud it occupies 4800 * 1.5 = 7200 Hz.
constexpr double RaisedCosineRolloff = 0.5;
// The pulse is cut off 4 bits either side of its centre, so each output sample sums the pulses of
// at most 9 bits.
constexpr int PulseHalfSpanBits = 4;
constexpr int PulseStepsPerBit = 256;

// The bits one burst puts on the air (before NRZI and scrambling) and the index of the last bit
// of its closing flag.
struct BurstBits {
    std::vector<std::uint8_t> bits;
    std::size_t closingFlagLastBit = 0;
};

void appendByte(std::vector<std::uint8_t>& bits, std::uint8_t byte) {
    for (unsigned i = 0; i < 8; ++i) bits.push_back(static_cast<std::uint8_t>((byte >> i) & 1U));
}

// Appends the preamble flags, then the frame and its FCS (low byte first), then one closing flag
// and TailFlags more. A 0 is stuffed after every five 1s in a row in the body only, so the flags
// keep their six 1s. The ones counter carries across bytes. For example, a body byte 0xFF gives 1
// 1 1 1 1 0 1 1 1 and leaves the counter at 3.
BurstBits burstBits(std::span<const std::uint8_t> ax25, int preambleFlags) {
    BurstBits burst;
    for (int i = 0; i < preambleFlags; ++i) appendByte(burst.bits, Flag);
    std::vector<std::uint8_t> body(ax25.begin(), ax25.end());
    const std::uint16_t fcs = demodulation::ax25Fcs(ax25);
    body.push_back(static_cast<std::uint8_t>(fcs & 0xFFU));
    body.push_back(static_cast<std::uint8_t>(fcs >> 8U));
    int ones = 0;
    for (const std::uint8_t byte : body) {
        for (unsigned i = 0; i < 8; ++i) {
            const auto bit = static_cast<std::uint8_t>((byte >> i) & 1U);
            burst.bits.push_back(bit);
            ones = bit != 0 ? ones + 1 : 0;
            if (ones == 5) {
                burst.bits.push_back(0);
                ones = 0;
            }
        }
    }
    appendByte(burst.bits, Flag);
    // The index is taken after stuffing, so it counts stuffed bits. simulatePass turns it into a
    // sample position.
    burst.closingFlagLastBit = burst.bits.size() - 1;
    for (int i = 0; i < TailFlags; ++i) appendByte(burst.bits, Flag);
    return burst;
}

// NRZI (a 0 changes the level) and, for G3RUH, the scrambler: the levels on the air, +-1.
class LineCoder {
public:
    explicit LineCoder(bool isScrambled) : m_isScrambled(isScrambled) {}
    // A 0 bit toggles the level and a 1 keeps it. The level (0 or 1) is scrambled for G3RUH and
    // mapped to -1 or +1. The level and the scrambler keep their state across calls, so successive
    // bursts from one coder form one continuous line sequence.
    std::vector<double> levels(const std::vector<std::uint8_t>& bits) {
        std::vector<double> out(bits.size());
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] == 0) m_level ^= 1U;
            const unsigned onAir = m_isScrambled ? m_scrambler.scramble(m_level) : m_level;
            out[i] = onAir != 0 ? 1.0 : -1.0;
        }
        return out;
    }

private:
    bool m_isScrambled;
    unsigned m_level = 0;
    demodulation::G3ruhScrambler m_scrambler;
};

// A raised-cosine pulse tabulated over +-PulseHalfSpanBits bits.
std::vector<double> raisedCosineTable() {
    // Entries run from -4 to +4 bits in steps of 1/256 bit: 2*4*256 + 1 = 2049 points. One extra
    // entry lets pulseAt always read index + 1.
    std::vector<double> table(2 * PulseHalfSpanBits * PulseStepsPerBit + 2);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double t = static_cast<double>(i) / PulseStepsPerBit - PulseHalfSpanBits;
        const double sinc = t == 0.0 ? 1.0 : std::sin(Pi * t) / (Pi * t);
        const double denominator = 1.0 - std::pow(2.0 * RaisedCosineRolloff * t, 2.0);
        // At t = +-1/(2 * rolloff), which is +-1 here, the formula is 0/0. Its limit there, pi/4
        // times sinc(t), is used instead.
        table[i] = std::abs(denominator) < 1e-9
                       ? Pi / 4.0 * sinc
                       : sinc * std::cos(Pi * RaisedCosineRolloff * t) / denominator;
    }
    return table;
}

// Interpolates linearly between table entries. Beyond 4 bits either side the pulse is 0. For
// example, 0.5 bits from centre gives position (0.5 + 4) * 256 = 1152, an exact entry.
double pulseAt(const std::vector<double>& table, double bitsFromCentre) {
    const double position = (bitsFromCentre + PulseHalfSpanBits) * PulseStepsPerBit;
    if (position < 0.0 || position >= static_cast<double>(table.size() - 1)) return 0.0;
    const auto index = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(index);
    return table[index] + fraction * (table[index + 1] - table[index]);
}

// The transmitter's modulating signal for one burst, in units of full deviation, one value per
// output sample from the burst's first sample on.
std::vector<double> modulatingSignal(const std::vector<double>& levels, const TransmitterRow& row,
                                     double sampleRate, double bitSeconds,
                                     double firstSampleOffsetSeconds) {
    const double burstSeconds = static_cast<double>(levels.size()) * bitSeconds;
    // The burst is rounded up to whole samples, so the last samples may fall slightly past the
    // last bit.
    const auto count = static_cast<std::size_t>(std::ceil(burstSeconds * sampleRate));
    std::vector<double> out(count);
    if (row.mode == Mode::G3ruh9600) {
        // Built on first use and shared by every later call.
        static const std::vector<double> table = raisedCosineTable();
        for (std::size_t n = 0; n < count; ++n) {
            // Bit k's pulse is centred at bitTime k + 0.5, the middle of its period.
            // firstSampleOffsetSeconds shifts the sample grid against the bits; simulatePass
            // passes 0.
            const double bitTime =
                (static_cast<double>(n) / sampleRate + firstSampleOffsetSeconds) / bitSeconds;
            const auto centre = static_cast<long>(std::floor(bitTime));
            double sum = 0.0;
            for (long k = centre - PulseHalfSpanBits; k <= centre + PulseHalfSpanBits; ++k) {
                if (k < 0 || k >= static_cast<long>(levels.size())) continue;
                sum += levels[static_cast<std::size_t>(k)] *
                       pulseAt(table, bitTime - static_cast<double>(k) - 0.5);
            }
            out[n] = sum;
        }
    } else {
        double phase = 0.0; // continuous-phase AFSK
        for (std::size_t n = 0; n < count; ++n) {
            const double bitTime =
                (static_cast<double>(n) / sampleRate + firstSampleOffsetSeconds) / bitSeconds;
            // Clamped to the last bit because the rounded-up final samples can land just past it.
            const auto bit =
                std::min(static_cast<std::size_t>(std::max(bitTime, 0.0)), levels.size() - 1);
            // A +1 level sends the 1200 Hz mark tone and -1 sends the 2200 Hz space tone. The
            // phase carries over across tone changes and is wrapped to [0, 2pi) to keep its
            // precision.
            const double toneHz = levels[bit] > 0.0 ? AfskMarkHz : AfskSpaceHz;
            phase = std::fmod(phase + 2.0 * Pi * toneHz / sampleRate, 2.0 * Pi);
            out[n] = std::sin(phase);
        }
    }
    return out;
}

// A windowed-sinc low-pass (Blackman), odd length, unit gain at DC.
std::vector<double> lowPassTaps(double cutoffHz, double transitionHz, double sampleRate) {
    // The length is about 5.5 * fs / transition, made odd by setting the low bit so there is a
    // middle tap. At 48000 Hz with a 2500 Hz transition, ceil(105.6) = 106 becomes 107.
    auto length = static_cast<std::size_t>(std::ceil(5.5 * sampleRate / transitionHz)) | 1U;
    length = std::max<std::size_t>(length, 3);
    std::vector<double> taps(length);
    const double middle = static_cast<double>(length - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - middle;
        const double x = 2.0 * cutoffHz / sampleRate;
        // This is the ideal low-pass response sin(pi x t) / (pi t), whose limit at t = 0 is x. x
        // is the cutoff as a fraction of the Nyquist frequency.
        const double sinc = t == 0.0 ? x : std::sin(Pi * x * t) / (Pi * t);
        const double phase = 2.0 * Pi * static_cast<double>(i) / static_cast<double>(length - 1);
        taps[i] = sinc * (0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
        sum += taps[i];
    }
    for (double& tap : taps) tap /= sum;
    return taps;
}

// Convolves with the taps centred on each output sample, so out has in's length and no delay. Near
// either end, only taps that land inside the input are summed, as if the input were zero beyond
// it. For example, with 107 taps (half 53), n = 0 starts at k = 53 and covers in[0..53].
template <typename Sample>
std::vector<Sample> centredFilter(const std::vector<Sample>& in, const std::vector<double>& taps) {
    std::vector<Sample> out(in.size());
    const auto half = static_cast<long>(taps.size() / 2);
    const auto size = static_cast<long>(in.size());
    for (long n = 0; n < size; ++n) {
        Sample sum{};
        const long first = std::max(0L, half - n);
        const long last = std::min(static_cast<long>(taps.size()), size - n + half);
        for (long k = first; k < last; ++k) {
            sum += in[static_cast<std::size_t>(n + k - half)] * taps[static_cast<std::size_t>(k)];
        }
        out[static_cast<std::size_t>(n)] = sum;
    }
    return out;
}

// A fourth-order Butterworth low-pass, causal, as two biquads.
void butterworthLowPass(std::vector<double>& signal, double cutoffHz, double sampleRate) {
    // Uses the bilinear transform with prewarped k = tan(pi fc / fs). The two Q values belong to
    // the fourth-order Butterworth's two pole pairs. Each pass runs one biquad in place over the
    // whole signal in transposed direct form II, with numerator b0 * (1, 2, 1).
    const double k = std::tan(Pi * cutoffHz / sampleRate);
    for (const double q : {0.54119610, 1.30656296}) {
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = k * k * norm;
        const double a1 = 2.0 * (k * k - 1.0) * norm;
        const double a2 = (1.0 - k / q + k * k) * norm;
        // The state starts at zero for each section, so the filter starts from silence at the
        // signal's start.
        double z1 = 0.0;
        double z2 = 0.0;
        for (double& x : signal) {
            const double y = b0 * x + z1;
            z1 = 2.0 * b0 * x - a1 * y + z2;
            z2 = b0 * x - a2 * y;
            x = y;
        }
    }
}

// The IF filter, then the discriminator: the phase step between samples, in units of the
// deviation.
std::vector<double> discriminatorOutput(const std::vector<Complex>& baseband,
                                        const TransmitterRow& row, double sampleRate) {
    // The half-bandwidth is capped at 0.45 fs to keep the cutoff below Nyquist. At 48000 Hz the
    // cap is 21600 Hz, so both rows keep their own width.
    const double ifHalfHz = std::min(row.ifHalfBandwidthHz, 0.45 * sampleRate);
    const auto filtered = centredFilter(baseband, lowPassTaps(ifHalfHz, 2500.0, sampleRate));
    std::vector<double> frequency(filtered.size());
    Complex previous{};
    for (std::size_t n = 0; n < filtered.size(); ++n) {
        // The arg of the product with the previous sample's conjugate is the phase step.
        // Multiplying by fs / (2 pi) gives Hz, and dividing by the deviation makes full deviation
        // 1. For example, a 3000 Hz step at 48000 Hz is 2 pi * 3000 / 48000 = 0.393 rad, which
        // gives 1.
        frequency[n] =
            std::arg(filtered[n] * std::conj(previous)) * sampleRate / (2.0 * Pi * row.deviationHz);
        previous = filtered[n];
    }
    return frequency;
}

// What the sound card records: the level asked for, clipped to full scale.
std::vector<float> recorded(const std::vector<double>& signal, double gain) {
    std::vector<float> audio(signal.size());
    std::transform(signal.begin(), signal.end(), audio.begin(), [gain](double x) {
        return static_cast<float>(std::clamp(gain * x, -1.0, 1.0));
    });
    return audio;
}

void addNoise(std::vector<Complex>& baseband, double sigmaPerComponent, std::mt19937& random) {
    std::normal_distribution<double> gauss(0.0, sigmaPerComponent);
    // Each component gets its own draw, so the complex noise has a total variance of 2 * sigma^2.
    for (Complex& z : baseband) z += Complex(gauss(random), gauss(random));
}

// SF_VIRTUAL_IO over a vector, so that the codec runs without a file.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;

    // user is the pointer given to sf_open_virtual, which in this file is a MemoryFile.
    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end. A position past the end is
    // kept as it is, and a negative one is clamped to 0.
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        MemoryFile& file = of(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file.position
                                                     : static_cast<sf_count_t>(file.bytes.size());
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    }
    // Copies at most what remains after position, so it returns 0 at or past the end.
    static sf_count_t read(void* out, sf_count_t count, void* user) {
        MemoryFile& file = of(user);
        const sf_count_t available =
            std::max<sf_count_t>(0, static_cast<sf_count_t>(file.bytes.size()) - file.position);
        const sf_count_t n = std::min(count, available);
        if (n > 0) std::memcpy(out, file.bytes.data() + file.position, static_cast<std::size_t>(n));
        file.position += n;
        return n;
    }
    // Grows the vector when a write reaches past its end. A gap left by an earlier seek past the
    // end is filled with zeros by resize.
    static sf_count_t write(const void* in, sf_count_t count, void* user) {
        MemoryFile& file = of(user);
        const auto end = static_cast<std::size_t>(file.position + count);
        if (file.bytes.size() < end) file.bytes.resize(end);
        std::memcpy(file.bytes.data() + file.position, in, static_cast<std::size_t>(count));
        file.position += count;
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).position; }
};

// Lets unique_ptr call sf_close when a handle leaves scope.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

} // namespace

// Builds the whole pass as one modulating signal with a parallel carrier-on mask, then turns it
// into complex baseband, noise, IF filter, discriminator and recording in single sweeps. Because
// the frames are joined before any filtering, the noise and the IF filter act on the gaps as well.
// frameEnds are sample indices into the final audio.
SimulatedPass simulatePass(std::span<const std::vector<std::uint8_t>> frames,
                           const SimulatedChannel& channel) {
    const TransmitterRow& row = transmitterRow(channel.mode);
    const double fs = channel.sampleRate;
    // A positive clock error shortens the bits. For example, at 9600 baud and +100 ppm a bit lasts
    // 1 / (9600 * 1.0001) s.
    const double bitSeconds = 1.0 / (row.baud * (1.0 + channel.clockErrorPpm * 1e-6));
    const auto gapSamples = static_cast<std::size_t>(std::llround(channel.gapSeconds * fs));

    // The modulating signal of the whole pass, and where the carrier is on.
    std::vector<double> modulation(gapSamples, 0.0);
    // The gap before the first frame. The carrier is off there, so only noise reaches the
    // discriminator.
    std::vector<std::uint8_t> isCarrierOn(gapSamples, 0);
    SimulatedPass pass;
    LineCoder coder(channel.mode == Mode::G3ruh9600);
    for (const auto& frame : frames) {
        const BurstBits burst = burstBits(frame, channel.preambleFlags);
        const std::size_t start = modulation.size();
        // Each burst starts on a sample boundary with bit offset 0. The single coder carries the
        // NRZI level and scrambler state over from the previous burst.
        const auto signal = modulatingSignal(coder.levels(burst.bits), row, fs, bitSeconds, 0.0);
        modulation.insert(modulation.end(), signal.begin(), signal.end());
        isCarrierOn.insert(isCarrierOn.end(), signal.size(), 1);
        // This is the centre of the closing flag's last bit. For example, with closingFlagLastBit
        // 999 at 9600 baud and 48000 Hz, 999.5 / 9600 s is 4997.5 samples, which llround makes
        // 4998 past start.
        const double endSeconds =
            (static_cast<double>(burst.closingFlagLastBit) + 0.5) * bitSeconds;
        pass.frameEnds.push_back(start + static_cast<std::uint64_t>(std::llround(endSeconds * fs)));
        modulation.insert(modulation.end(), gapSamples, 0.0);
        isCarrierOn.insert(isCarrierOn.end(), gapSamples, 0);
    }

    std::vector<Complex> baseband(modulation.size());
    double phase = 0.0;
    for (std::size_t n = 0; n < baseband.size(); ++n) {
        const double seconds = static_cast<double>(n) / fs;
        // The offset drifts linearly with time since the pass's start, not since the burst's
        // start.
        const double offsetHz =
            channel.frequencyOffsetHz + channel.offsetDriftHzPerSecond * seconds;
        // The phase accumulates the deviation times the modulating value plus the offset, so the
        // FM stays continuous. The phase keeps advancing through gaps, but the carrier is zeroed
        // there.
        phase = std::fmod(phase + 2.0 * Pi * (row.deviationHz * modulation[n] + offsetHz) / fs,
                          2.0 * Pi);
        baseband[n] = isCarrierOn[n] != 0 ? std::polar(1.0, phase) : Complex{};
    }
    if (channel.ebN0Db) {
        // Carrier power 1, so Eb = 1 / baud; complex noise of variance N0 * fs.
        const double n0 = 1.0 / (row.baud * std::pow(10.0, *channel.ebN0Db / 10.0));
        // The generator is seeded from the channel, so the same settings and seed give the same
        // noise.
        std::mt19937 random(channel.seed);
        addNoise(baseband, std::sqrt(n0 * fs / 2.0), random);
    }
    std::vector<double> frequency = discriminatorOutput(baseband, row, fs);
    // This low-pass runs after the discriminator and is causal, so it delays the audio relative to
    // frameEnds.
    if (channel.lowPassHz) butterworthLowPass(frequency, *channel.lowPassHz, fs);
    // A negative gain flips the polarity of the recorded audio.
    pass.audio = recorded(frequency, channel.inverted ? -channel.level : channel.level);
    return pass;
}

// The noise power is fixed at variance 1 per component and is not tied to any Eb/N0. Only the
// G3RUH row's IF filter and deviation shape and scale the result.
std::vector<float> receiverNoise(double seconds, double sampleRate, std::uint32_t seed) {
    const TransmitterRow& row = transmitterRow(Mode::G3ruh9600);
    std::vector<Complex> baseband(static_cast<std::size_t>(std::llround(seconds * sampleRate)));
    std::mt19937 random(seed);
    addNoise(baseband, 1.0, random);
    return recorded(discriminatorOutput(baseband, row, sampleRate), SimulatedChannel{}.level);
}

std::vector<float> throughOggVorbis(std::span<const float> audio, double sampleRate,
                                    double quality) {
    // Encodes into memory through the virtual I/O callbacks. The writer closes when its handle
    // leaves the inner block, which completes the stream before the same bytes are rewound and
    // decoded.
    MemoryFile memory;
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                     &MemoryFile::tell};
    {
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::lround(sampleRate));
        info.channels = 1;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SndfileHandle out(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
        if (!out) throw std::runtime_error(std::string("Ogg Vorbis: ") + sf_strerror(nullptr));
        // Quality is clamped to 0..1, the range libsndfile's VBR quality setting takes.
        double q = std::clamp(quality, 0.0, 1.0);
        sf_command(out.get(), SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
        // libvorbis (Debian 12) crashes on a write of a few million samples at once.
        constexpr std::size_t Block = 65536;
        for (std::size_t at = 0; at < audio.size(); at += Block)
            (void)sf_write_float(out.get(), audio.data() + at,
                                 static_cast<sf_count_t>(std::min(Block, audio.size() - at)));
    }
    // The writer has closed, so the bytes are complete and reading starts from the beginning.
    memory.position = 0;
    SF_INFO info{};
    SndfileHandle in(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!in) throw std::runtime_error(std::string("Ogg Vorbis: ") + sf_strerror(nullptr));
    // info.frames is the decoder's frame count, one sample per frame for this mono stream. A
    // negative count gives an empty vector, and decoded is trimmed to what sf_read_float returned.
    std::vector<float> decoded(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
    const sf_count_t got =
        sf_read_float(in.get(), decoded.data(), static_cast<sf_count_t>(decoded.size()));
    decoded.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    return decoded;
}

} // namespace takahe::test
