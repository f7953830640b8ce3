// Field values are accumulated in double so that 32-bit fields never wrap negative.
#include "decoding/field_readers.h"

#include "decoding/telemetry_sink.h"

namespace takahe::decoding {
namespace {

// The loop counter of the original routine was a signed 16-bit number.
constexpr int LargestIndex = 32767;

} // namespace

double assembleInteger(std::span<const std::uint8_t> bytes, int first, int last, bool isUnsigned,
                       TelemetrySink& sink) {
    const auto upper = static_cast<long long>(bytes.size());
    long long lastIndex = last <= 0 ? upper : last;
    if (first > lastIndex || first < 0) {
        sink.message("Start record can not be greater then End record...!");
        return -1;
    }
    if (first < 1 || lastIndex > upper || lastIndex > LargestIndex) return 0;

    auto element = [&](long long k) { return bytes[static_cast<std::size_t>(k - 1)]; };
    double result = element(first);
    double weight = 1;
    for (long long k = first + 1; k <= lastIndex; ++k) {
        weight *= 256;
        const std::uint8_t byte = element(k);
        if (k == lastIndex && byte >= 128 && !isUnsigned)
            result += (byte - 256.0) * weight;
        else
            result += byte * weight;
    }
    return result;
}

// The multi-byte readers give what AssembleInteger gives over the field reversed into a
// sequence; computing it directly keeps the per-field cost to a few instructions.
double readU8(const context::FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index];
}

double readU16BE(const context::FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 256.0 + fb[index + 1];
}

double readS16BE(const context::FrameBuffer& fb, std::size_t index) noexcept {
    const int high = fb[index] >= 128 ? fb[index] - 256 : fb[index];
    return high * 256.0 + fb[index + 1];
}

double readU24BE(const context::FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 65536.0 + fb[index + 1] * 256.0 + fb[index + 2];
}

double readU32BE(const context::FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 16777216.0 + fb[index + 1] * 65536.0 + fb[index + 2] * 256.0 + fb[index + 3];
}

double readField(Reader reader, const context::FrameBuffer& fb, std::size_t index) noexcept {
    switch (reader) {
    case Reader::U8:
        return readU8(fb, index);
    case Reader::U16BE:
        return readU16BE(fb, index);
    case Reader::S16BE:
        return readS16BE(fb, index);
    case Reader::U24BE:
        return readU24BE(fb, index);
    case Reader::U32BE:
        return readU32BE(fb, index);
    }
    return 0;
}

} // namespace takahe::decoding
