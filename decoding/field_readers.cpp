// Field values are accumulated in double so that 32-bit fields never wrap negative.
#include "decoding/field_readers.h"

namespace takahe::decoding {

// Each value is computed directly from the bytes, most significant first; the per-field cost
// stays at a few instructions.
double readU8(const FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index];
}

double readU16BE(const FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 256.0 + fb[index + 1];
}

double readS16BE(const FrameBuffer& fb, std::size_t index) noexcept {
    const int high = fb[index] >= 128 ? fb[index] - 256 : fb[index];
    return high * 256.0 + fb[index + 1];
}

double readU24BE(const FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 65536.0 + fb[index + 1] * 256.0 + fb[index + 2];
}

double readU32BE(const FrameBuffer& fb, std::size_t index) noexcept {
    return fb[index] * 16777216.0 + fb[index + 1] * 65536.0 + fb[index + 2] * 256.0 + fb[index + 3];
}

double readField(Reader reader, const FrameBuffer& fb, std::size_t index) noexcept {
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
