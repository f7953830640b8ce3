// The five big-endian readers over the FrameBuffer.
#include "decoding/field_readers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using takahe::decoding::FrameBuffer;
using takahe::decoding::FrameBufferSize;
using takahe::decoding::Reader;

// One reader row: the bytes placed in the buffer, the reader used, and its value as a double,
// which holds every 32-bit unsigned value exactly.
struct ReaderCase {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    Reader reader;
    double expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Calls the named reader function directly, so the test can check that readField's dispatch
// reaches the same result. The return after the switch is reached only for a value outside the
// enum.
double readDirectly(Reader reader, const FrameBuffer& fb, std::size_t index) {
    namespace d = takahe::decoding;
    switch (reader) {
    case Reader::U8:
        return d::readU8(fb, index);
    case Reader::U16BE:
        return d::readU16BE(fb, index);
    case Reader::S16BE:
        return d::readS16BE(fb, index);
    case Reader::U24BE:
        return d::readU24BE(fb, index);
    case Reader::U32BE:
        return d::readU32BE(fb, index);
    }
    return 0;
}

class FieldReader : public testing::TestWithParam<ReaderCase> {
protected:
    // Neighbouring bytes that differ from every field, so a read off by one shows.
    std::unique_ptr<FrameBuffer> bufferWithFieldAt(std::size_t index) const {
        auto fb = std::make_unique<FrameBuffer>();
        fb->fill(0xA5);
        // The index plus the row's byte count must not pass FrameBufferSize; the callers below
        // keep to that.
        for (std::size_t k = 0; k < GetParam().bytes.size(); ++k)
            (*fb)[index + k] = GetParam().bytes[k];
        return fb;
    }
};

TEST_P(FieldReader, ReadsFieldInsideBuffer) {
    const ReaderCase& c = GetParam();
    // Index 100 leaves filler bytes on both sides of the field.
    const auto fb = bufferWithFieldAt(100);
    EXPECT_EQ(takahe::decoding::readField(c.reader, *fb, 100), c.expected);
    EXPECT_EQ(readDirectly(c.reader, *fb, 100), c.expected);
}

TEST_P(FieldReader, ReadsFieldEndingAtLastIndex) {
    const ReaderCase& c = GetParam();
    // Puts the field's last byte at FrameBufferSize - 1, for example a U32BE at FrameBufferSize -
    // 4. A reader that reached one byte past its width would then read outside the buffer.
    const std::size_t index = FrameBufferSize - c.bytes.size();
    const auto fb = bufferWithFieldAt(index);
    EXPECT_EQ(takahe::decoding::readField(c.reader, *fb, index), c.expected);
}

// Worked values: 0x12 0x34 is 18 × 256 + 52 = 4660. 0xFF 0x38 is 65336 unsigned, and 65336 - 65536
// = -200 as S16BE. 0x80 0x00 0x00 stays 8388608 because U24BE has no sign.
INSTANTIATE_TEST_SUITE_P(
    Readers, FieldReader,
    testing::Values(
        ReaderCase{"U8Zero", {0x00}, Reader::U8, 0}, ReaderCase{"U8Max", {0xFF}, Reader::U8, 255},
        ReaderCase{"U16Max", {0xFF, 0xFF}, Reader::U16BE, 65535},
        ReaderCase{"U16FirstByteMostSignificant", {0x12, 0x34}, Reader::U16BE, 4660},
        ReaderCase{"S16MinusOne", {0xFF, 0xFF}, Reader::S16BE, -1},
        ReaderCase{"S16MostNegative", {0x80, 0x00}, Reader::S16BE, -32768},
        ReaderCase{"S16MostPositive", {0x7F, 0xFF}, Reader::S16BE, 32767},
        ReaderCase{"S16MinusTwoHundred", {0xFF, 0x38}, Reader::S16BE, -200},
        ReaderCase{"U24LowBytes", {0x00, 0x01, 0x02}, Reader::U24BE, 258},
        ReaderCase{"U24MiddleByte", {0x00, 0x01, 0x00}, Reader::U24BE, 256},
        ReaderCase{"U24HighBitUnsigned", {0x80, 0x00, 0x00}, Reader::U24BE, 8388608},
        ReaderCase{"U24Max", {0xFF, 0xFF, 0xFF}, Reader::U24BE, 16777215},
        ReaderCase{"U32Max", {0xFF, 0xFF, 0xFF, 0xFF}, Reader::U32BE, 4294967295.0},
        ReaderCase{"U32HighBitUnsigned", {0x80, 0x00, 0x00, 0x01}, Reader::U32BE, 2147483649.0},
        ReaderCase{"U32ByteOrder", {0x01, 0x02, 0x03, 0x04}, Reader::U32BE, 16909060}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
