// The four layouts against hand-built frames, the address line, and the decoder's steps.
// Expected values are worked out from the frame layouts by hand: ÷ 1000 values are picked
// where multiplying by 0.001 would give a different last bit.
#include "decoding/frame_decoder.h"
#include "decoding/frame_type_table.h"
#include "support/recording_sink.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace takahe::test {
namespace {

using takahe::decoding::ChannelCount;
using takahe::decoding::FrameBuffer;
using takahe::decoding::FrameType;
using takahe::decoding::TelemetryHistory;

// A fixed receive-time text; the tests check that it is copied into the stored record unchanged.
constexpr std::string_view Stamp = "2022-01-21 10:15:30.250 UTC";

// An AX.25 callsign as it travels: six characters padded with spaces, each shifted left.
std::array<std::uint8_t, 6> callsign(std::string_view text) {
    std::array<std::uint8_t, 6> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        // For example "D", 0x44, becomes 0x88, and space padding becomes 0x40, the padding byte
        // used in the literal address rows below.
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1);
    }
    return bytes;
}

// Writes the address at fixed offsets: destination bytes 1–6 with its SSID at 7, and source bytes
// 8–13 with its SSID at 14. Byte 0 is not touched.
void putAddress(FrameBuffer& fb, const std::array<std::uint8_t, 6>& destination,
                std::uint8_t destinationSsid, const std::array<std::uint8_t, 6>& source,
                std::uint8_t sourceSsid) {
    for (std::size_t i = 0; i < 6; ++i) {
        fb[1 + i] = destination[i];
        fb[8 + i] = source[i];
    }
    fb[7] = destinationSsid;
    fb[14] = sourceSsid;
}

// One field of a layout. The expected value is the reading after any scaling the layout applies.
// Obc channel 6 gets 0xFF 0x38, which is -200 as S16BE, and expects -20. Channel 8 gets 0x0C 0xE4
// = 3300 and expects 3.3. The same bytes 0xFF 0x9C expect -100 on Eps channel 58 but 65.436 on
// channel 62, from 65436 read unsigned.
struct Field {
    std::size_t index;
    std::vector<std::uint8_t> bytes;
    int channel;
    double expected;
};

// typeByte is written at index 24 alongside the type passed to decodeFrame. The rows use 1 for
// Obc, 2 for Eps, 3 for Adb and 4 for Comms.
struct LayoutCase {
    std::string_view name;
    FrameType type;
    std::uint8_t typeByte;
    std::vector<Field> fields;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// A fixture per row, with its own history and sink, so counts and recorded calls start empty in
// every test.
class Layout : public testing::TestWithParam<LayoutCase> {
protected:
    // Header bytes go in first, then each field's bytes from index 25 on. Field bytes are written
    // last, so any overlap with the header would overwrite the header.
    std::unique_ptr<FrameBuffer> handBuiltFrame() const {
        auto fb = std::make_unique<FrameBuffer>();
        putAddress(*fb, callsign("DST"), 0x60, callsign("SRC"), 0x66);
        (*fb)[15] = 0x03; // UI control field
        (*fb)[16] = 0xF0; // no layer 3
        (*fb)[24] = GetParam().typeByte;
        for (const Field& field : GetParam().fields)
            for (std::size_t k = 0; k < field.bytes.size(); ++k)
                (*fb)[field.index + k] = field.bytes[k];
        return fb;
    }

    std::unique_ptr<TelemetryHistory> history = std::make_unique<TelemetryHistory>();
    RecordingSink sink;
};

TEST_P(Layout, StoresEveryFieldIntoItsChannel) {
    const LayoutCase& c = GetParam();
    const auto fb = handBuiltFrame();

    // The type comes from the row, not from the buffer, so the layout tested is the one the row
    // names.
    takahe::decoding::decodeFrame(c.type, *fb, Stamp, *history, sink);

    // ASSERT stops the test before the record is read if the frame was not stored. Records are
    // numbered from 1 within each type.
    ASSERT_EQ(history->count(c.type), 1U);
    const auto* record = history->find(c.type, 1);
    EXPECT_EQ(record->rxTimestamp, Stamp);
    // Channels the row names are checked and collected. Every other channel of the record,
    // including those in the other types' layouts, must stay exactly 0.
    std::set<int> filled;
    for (const Field& field : c.fields) {
        // Doubles are compared exactly, so the decoder's result must equal the row's literal bit
        // for bit.
        EXPECT_EQ(record->values[static_cast<std::size_t>(field.channel)], field.expected)
            << "channel " << field.channel << " from index " << field.index;
        filled.insert(field.channel);
    }
    for (int channel = 0; channel < ChannelCount; ++channel) {
        if (!filled.contains(channel)) {
            EXPECT_EQ(record->values[static_cast<std::size_t>(channel)], 0.0)
                << "channel " << channel << " has no field in this layout";
        }
    }
}

TEST_P(Layout, ReportsAddressAndRecord) {
    const LayoutCase& c = GetParam();
    const auto fb = handBuiltFrame();

    takahe::decoding::decodeFrame(c.type, *fb, Stamp, *history, sink);

    // The source SSID 0x66 carries 3 in bits 1–4, which gives "SRC-3". The destination SSID 0x60
    // carries 0, so no suffix is shown.
    EXPECT_EQ(sink.addressLines, std::vector<std::string>{"SRC-3->DST"});
    // Exactly one record is reported, the type's record 1. Nothing is reported full or undecoded,
    // and no other type's history grows.
    const std::vector<std::pair<FrameType, std::size_t>> appended{{c.type, 1}};
    EXPECT_EQ(sink.appendedRecords, appended);
    EXPECT_TRUE(sink.fullHistories.empty());
    EXPECT_TRUE(sink.notDecodedTypes.empty());
    for (FrameType other : takahe::decoding::FrameTypesInChannelOrder) {
        if (other != c.type) {
            EXPECT_EQ(history->count(other), 0U);
        }
    }
}

// Channels 10, 39 and 93 have no field: their expected 0 comes from the all-other-channels
// check above.
INSTANTIATE_TEST_SUITE_P(
    FrameTypes, Layout,
    testing::Values(LayoutCase{"Obc",
                               FrameType::Obc,
                               1,
                               {
                                   {25, {0xD2}, 0, 210},
                                   {26, {0xA6}, 1, 166},
                                   {27, {0x00, 0x01, 0x02}, 2, 258},
                                   {30, {0x8C, 0x5C, 0x7F, 0xD0}, 3, 2354872272.0},
                                   {34, {0x92, 0x8B, 0x2F, 0x33}, 4, 2458595123.0},
                                   {38, {0x98}, 5, 152},
                                   {39, {0xFF, 0x38}, 6, -20},
                                   {41, {0xB6}, 7, 182},
                                   {42, {0x0C, 0xE4}, 8, 3.3},
                                   {44, {0xFF, 0xFE}, 9, 65534},
                               }},
                    LayoutCase{"Adb",
                               FrameType::Adb,
                               3,
                               {
                                   {25, {0xEB}, 11, 235},
                                   {26, {0x91}, 12, 145},
                                   {27, {0xBD, 0x9C, 0x17}, 13, 12426263},
                                   {30, {0x97, 0x38, 0xF7, 0xD9}, 14, 2537093081.0},
                                   {34, {0xEC, 0xAD, 0x4A, 0x26}, 15, 3970779686.0},
                                   {38, {0x8F}, 16, 143},
                                   {39, {0x0F, 0xD9}, 17, 405.7},
                                   {41, {0xB9}, 18, 185},
                                   {42, {0xFF, 0xFE}, 19, -2},
                                   {44, {0x69, 0x74}, 20, 26.996},
                                   {46, {0x00, 0xEB}, 21, 23.5},
                               }},
                    LayoutCase{"Comms",
                               FrameType::Comms,
                               4,
                               {
                                   {25, {0xDF}, 22, 223},
                                   {26, {0x98}, 23, 152},
                                   {27, {0x90, 0x12, 0xF0}, 24, 9442032},
                                   {30, {0x8F, 0x42, 0x05, 0xB4}, 25, 2403468724.0},
                                   {34, {0xB4, 0xB9, 0xB5, 0xDF}, 26, 3032069599.0},
                                   {38, {0xFF}, 27, 255},
                                   {39, {0xF4, 0x03}, 28, -306.9},
                                   {41, {0xDC}, 29, 220},
                                   {42, {0x8A, 0x5B}, 30, 35.419},
                                   {44, {0xD7, 0xEE}, 31, -10258},
                                   {46, {0x92, 0xBD}, 32, -2797.1},
                                   {48, {0xFF, 0x9C}, 33, -100},
                                   {50, {0x13, 0x88}, 34, 5000},
                                   {52, {0x13, 0x75}, 35, 4981},
                                   {54, {0x81, 0x14}, 36, 33.044},
                                   {56, {0x93, 0xDE}, 37, -27682},
                                   {58, {0x68, 0xC0}, 38, 2681.6},
                               }},
                    LayoutCase{"Eps",
                               FrameType::Eps,
                               2,
                               {
                                   {25, {0xD0}, 40, 208},
                                   {26, {0xD7}, 41, 215},
                                   {27, {0xD9, 0xA5, 0x4A}, 42, 14263626},
                                   {30, {0xFF, 0x26, 0x14, 0x4B}, 43, 4280685643.0},
                                   {34, {0xF4, 0xC9, 0xDF, 0x6A}, 44, 4106870634.0},
                                   {38, {0x91}, 45, 145},
                                   {39, {0x78, 0xEC}, 46, 3095.6},
                                   {41, {0x80, 0x00, 0x00, 0x01}, 47, 2147483649.0},
                                   {45, {0x90, 0xA3}, 48, -28509},
                                   {47, {0x0C, 0xE4}, 49, 3.3},
                                   {49, {0xF2, 0x15}, 50, -3563},
                                   {51, {0xC8, 0x92}, 51, 51.346},
                                   {53, {0x67, 0xFD}, 52, 26.621},
                                   {55, {0x2E, 0x7E}, 53, 11.902},
                                   {57, {0xC7, 0x20}, 54, -14560},
                                   {59, {0x27, 0x10}, 55, 1000},
                                   {61, {0x23, 0xA4}, 56, 912.4},
                                   {63, {0xDE, 0x87}, 57, -856.9},
                                   {65, {0xFF, 0x9C}, 58, -100},
                                   {67, {0x58, 0x63}, 59, 22627},
                                   {69, {0x79, 0xA1}, 60, 31137},
                                   {71, {0x8D, 0xD2}, 61, -29230},
                                   {73, {0xFF, 0x9C}, 62, 65.436},
                                   {75, {0xE3, 0xC8}, 63, 58.312},
                                   {77, {0xB2, 0x22}, 64, 45.602},
                                   {79, {0x68, 0x5A}, 65, 26.714},
                                   {81, {0xE4, 0xE5}, 66, -6939},
                                   {83, {0xE6, 0x83}, 67, -6525},
                                   {85, {0x91, 0x3D}, 68, -28355},
                                   {87, {0x38, 0x67}, 69, 14439},
                                   {89, {0x2D, 0x74}, 70, 11.636},
                                   {91, {0x1E, 0x1D}, 71, 7.709},
                                   {93, {0x03, 0xF7}, 72, 1.015},
                                   {95, {0xF6, 0xD6}, 73, 63.19},
                                   {97, {0x86, 0x87}, 74, -3109.7},
                                   {99, {0xCF, 0xD5}, 75, -1233.1},
                                   {101, {0x9A, 0x28}, 76, -2607.2},
                                   {103, {0x86, 0xEC}, 77, -3099.6},
                                   {105, {0x26, 0x28}, 78, 9768},
                                   {107, {0x6E, 0x82}, 79, 28290},
                                   {109, {0xC2, 0xD8}, 80, -15656},
                                   {111, {0xAA, 0xC3}, 81, -21821},
                                   {113, {0x5E, 0xF6}, 82, 24.31},
                                   {115, {0xCB, 0x58}, 83, 52.056},
                                   {117, {0x82, 0x0E}, 84, 33.294},
                                   {119, {0xBF, 0x0B}, 85, 48.907},
                                   {121, {0x87, 0x26}, 86, -30938},
                                   {123, {0x3C, 0x73}, 87, 15475},
                                   {125, {0xD8, 0x22}, 88, -10206},
                                   {127, {0xD9, 0x7A}, 89, -9862},
                                   {129, {0x18, 0x86}, 90, 6.278},
                                   {131, {0x7C, 0x3F}, 91, 31.807},
                                   {133, {0x7E, 0xA6}, 92, 32.422},
                               }},
                    // Every field starts with its top bit set: each signed field is negative
                    // and each unsigned one is past the signed range, so a reader swapped
                    // between S16BE and U16BE in any row changes a value.
                    LayoutCase{"ObcSignBitsSet",
                               FrameType::Obc,
                               1,
                               {
                                   {25, {0xEE}, 0, 238},
                                   {26, {0xFD}, 1, 253},
                                   {27, {0x9E, 0x7F, 0x77}, 2, 10387319},
                                   {30, {0xAD, 0xAF, 0x41, 0x90}, 3, 2913943952.0},
                                   {34, {0x86, 0xE1, 0xFE, 0x16}, 4, 2262957590.0},
                                   {38, {0xCD}, 5, 205},
                                   {39, {0xB7, 0x58}, 6, -1860},
                                   {41, {0x98}, 7, 152},
                                   {42, {0xBA, 0x5A}, 8, 47.706},
                                   {44, {0x89, 0xD5}, 9, 35285},
                               }},
                    LayoutCase{"AdbSignBitsSet",
                               FrameType::Adb,
                               3,
                               {
                                   {25, {0xA6}, 11, 166},
                                   {26, {0xC2}, 12, 194},
                                   {27, {0xB7, 0x9D, 0x81}, 13, 12033409},
                                   {30, {0xFD, 0x3B, 0x96, 0x45}, 14, 4248540741.0},
                                   {34, {0xCD, 0xFA, 0xE3, 0x31}, 15, 3455771441.0},
                                   {38, {0xF7}, 16, 247},
                                   {39, {0xF4, 0x6A}, 17, -296.6},
                                   {41, {0xD6}, 18, 214},
                                   {42, {0xD1, 0xE5}, 19, -11803},
                                   {44, {0xF3, 0x7B}, 20, 62.331},
                                   {46, {0xBE, 0xF2}, 21, -1665.4},
                               }},
                    LayoutCase{"CommsSignBitsSet",
                               FrameType::Comms,
                               4,
                               {
                                   {25, {0xE0}, 22, 224},
                                   {26, {0xE2}, 23, 226},
                                   {27, {0xFB, 0xFE, 0xC1}, 24, 16514753},
                                   {30, {0x8B, 0xAF, 0xAF, 0x05}, 25, 2343546629.0},
                                   {34, {0xF6, 0x61, 0x26, 0x21}, 26, 4133561889.0},
                                   {38, {0xD8}, 27, 216},
                                   {39, {0x87, 0x68}, 28, -3087.2},
                                   {41, {0xFB}, 29, 251},
                                   {42, {0xE3, 0x6E}, 30, 58.222},
                                   {44, {0xC0, 0x78}, 31, -16264},
                                   {46, {0x8C, 0x6E}, 32, -2958.6},
                                   {48, {0xE1, 0x5A}, 33, -7846},
                                   {50, {0xAB, 0xF1}, 34, 44017},
                                   {52, {0xC1, 0xE8}, 35, -15896},
                                   {54, {0xFB, 0x74}, 36, 64.372},
                                   {56, {0xC0, 0xBD}, 37, -16195},
                                   {58, {0xB0, 0xE0}, 38, -2025.6},
                               }},
                    LayoutCase{"EpsSignBitsSet",
                               FrameType::Eps,
                               2,
                               {
                                   {25, {0x93}, 40, 147},
                                   {26, {0xB6}, 41, 182},
                                   {27, {0x83, 0x5C, 0x26}, 42, 8608806},
                                   {30, {0xFE, 0xC0, 0xF8, 0xE0}, 43, 4274059488.0},
                                   {34, {0x84, 0x90, 0x40, 0x87}, 44, 2224046215.0},
                                   {38, {0xCE}, 45, 206},
                                   {39, {0x83, 0xC4}, 46, -3180.4},
                                   {41, {0x89, 0xA8, 0x31, 0xD5}, 47, 2309501397.0},
                                   {45, {0x93, 0x53}, 48, -27821},
                                   {47, {0xB9, 0xAF}, 49, 47.535},
                                   {49, {0xA4, 0x5F}, 50, -23457},
                                   {51, {0xE9, 0xC9}, 51, 59.849},
                                   {53, {0xF8, 0x39}, 52, 63.545},
                                   {55, {0xB0, 0x0C}, 53, 45.068},
                                   {57, {0xC5, 0x44}, 54, -15036},
                                   {59, {0xAE, 0x01}, 55, 4454.5},
                                   {61, {0xD6, 0x7E}, 56, -1062.6},
                                   {63, {0xF1, 0x6D}, 57, -373.1},
                                   {65, {0xFB, 0x4E}, 58, -1202},
                                   {67, {0xB2, 0x97}, 59, -19817},
                                   {69, {0xA6, 0x57}, 60, -22953},
                                   {71, {0x99, 0xA7}, 61, -26201},
                                   {73, {0xE3, 0x60}, 62, 58.208},
                                   {75, {0x98, 0x90}, 63, 39.056},
                                   {77, {0xD3, 0x75}, 64, 54.133},
                                   {79, {0xF6, 0x10}, 65, 62.992},
                                   {81, {0xA8, 0x54}, 66, -22444},
                                   {83, {0xE6, 0x7F}, 67, -6529},
                                   {85, {0xF5, 0x42}, 68, -2750},
                                   {87, {0xB9, 0xB4}, 69, -17996},
                                   {89, {0x99, 0x01}, 70, 39.169},
                                   {91, {0x90, 0x7C}, 71, 36.988},
                                   {93, {0xC7, 0xFB}, 72, 51.195},
                                   {95, {0xF3, 0x46}, 73, 62.278},
                                   {97, {0xC2, 0xDC}, 74, -1565.2},
                                   {99, {0xEA, 0xC3}, 75, -543.7},
                                   {101, {0xDB, 0xDE}, 76, -925},
                                   {103, {0xA5, 0xCF}, 77, -2308.9},
                                   {105, {0xC1, 0x18}, 78, -16104},
                                   {107, {0xF8, 0xA6}, 79, -1882},
                                   {109, {0xCE, 0x36}, 80, -12746},
                                   {111, {0xB5, 0x89}, 81, -19063},
                                   {113, {0xFF, 0xAA}, 82, 65.45},
                                   {115, {0x81, 0xA5}, 83, 33.189},
                                   {117, {0x85, 0x11}, 84, 34.065},
                                   {119, {0xEA, 0x7B}, 85, 60.027},
                                   {121, {0x86, 0x25}, 86, -31195},
                                   {123, {0xAA, 0x5C}, 87, -21924},
                                   {125, {0xF8, 0x47}, 88, -1977},
                                   {127, {0xB1, 0x10}, 89, -20208},
                                   {129, {0xB0, 0xBB}, 90, 45.243},
                                   {131, {0xD8, 0xE8}, 91, 55.528},
                                   {133, {0x9A, 0x2F}, 92, 39.471},
                               }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Address bytes come from callsign() or as literal bytes when a row needs values callsign cannot
// make, such as odd bytes.
struct AddressCase {
    std::string_view name;
    std::array<std::uint8_t, 6> destination;
    std::uint8_t destinationSsid;
    std::array<std::uint8_t, 6> source;
    std::uint8_t sourceSsid;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressHeader : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressHeader, ShowsSourceThenDestination) {
    const AddressCase& c = GetParam();
    auto fb = std::make_unique<FrameBuffer>();
    // Only the address bytes are written; decodeAddressHeader still gets the whole buffer.
    putAddress(*fb, c.destination, c.destinationSsid, c.source, c.sourceSsid);
    EXPECT_EQ(takahe::decoding::decodeAddressHeader(*fb), c.expected);
}

// The SSID digit is bits 1–4 of its byte. 0x6E >> 1 = 0x37, whose low four bits give 7. 0x61
// differs from 0x60 only in bit 0, and 0xE0 only in bits 5–7, so both give 0. 0x7E gives 15.
// Spaces are trimmed at both ends of a callsign but kept inside it.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressHeader,
    testing::Values(
        AddressCase{"SourceSsidShown", callsign("DST"), 0x60, callsign("SRC"), 0x66, "SRC-3->DST"},
        AddressCase{"DestinationSsidShown", callsign("DST"), 0x6E, callsign("SRC"), 0x60,
                    "SRC->DST-7"},
        AddressCase{"SsidZeroNotShown", callsign("DST"), 0x60, callsign("SRC"), 0x60, "SRC->DST"},
        AddressCase{"SsidBitZeroIgnored", callsign("DST"), 0x61, callsign("SRC"), 0x61, "SRC->DST"},
        AddressCase{"SsidHighBitsIgnored", callsign("DST"), 0xE0, callsign("SRC"), 0xE0,
                    "SRC->DST"},
        AddressCase{"SsidOne", callsign("DST"), 0x62, callsign("SRC"), 0x62, "SRC-1->DST-1"},
        AddressCase{"SsidFifteen", callsign("DST"), 0x7E, callsign("SRC"), 0x7E, "SRC-15->DST-15"},
        AddressCase{"PaddingTrimmed", callsign("CQ"), 0x60, callsign("AB1CDE"), 0x60, "AB1CDE->CQ"},
        AddressCase{"LeadingSpacesTrimmed", callsign("  AB"), 0x60, callsign(" X"), 0x60, "X->AB"},
        AddressCase{"InnerSpaceKept", callsign("A B"), 0x60, callsign("C  D"), 0x60, "C  D->A B"},
        // 0x83 / 2 = 65.5 and 0x85 / 2 = 66.5 both give 66 "B"; 0x81 gives 64 "@", 0x87 68 "D".
        AddressCase{"OddBytesHalvedTiesToEven",
                    {0x83, 0x85, 0x81, 0x87, 0x40, 0x40},
                    0x60,
                    callsign("SRC"),
                    0x60,
                    "SRC->BB@D"},
        // 0xFF / 2 = 127.5 gives 128, a byte of the single-byte character set, kept as is.
        AddressCase{"HighByteKeptAsSingleByte",
                    {0xFF, 0xFD, 0x40, 0x40, 0x40, 0x40},
                    0x60,
                    callsign("SRC"),
                    0x60,
                    "SRC->\x80~"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DecodeFrame, FullHistoryShowsAddressAndDropsTheFrame) {
    auto history = std::make_unique<TelemetryHistory>();
    // Fills Obc's history with 1000 records stamped "kept"; ASSERT stops at once if any append is
    // refused. The test expects the next Obc frame to be reported full.
    for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(history->appendRecord(FrameType::Obc, "kept"));
    auto fb = std::make_unique<FrameBuffer>();
    putAddress(*fb, callsign("DST"), 0x60, callsign("SRC"), 0x60);
    (*fb)[24] = 1;
    (*fb)[25] = 0x7F;
    RecordingSink sink;

    takahe::decoding::decodeFrame(FrameType::Obc, *fb, "late", *history, sink);

    // A dropped frame still reports its address line. The sink then records the full history and
    // no appended record.
    EXPECT_EQ(sink.addressLines, std::vector<std::string>{"SRC->DST"});
    EXPECT_EQ(sink.fullHistories, std::vector<FrameType>{FrameType::Obc});
    EXPECT_TRUE(sink.appendedRecords.empty());
    // Record 1000 still has the "kept" stamp and 0, not 127, on channel 0, so the dropped frame
    // overwrote nothing.
    EXPECT_EQ(history->count(FrameType::Obc), 1000U);
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->rxTimestamp, "kept");
    EXPECT_EQ(history->find(FrameType::Obc, 1000)->values[0], 0.0);
}

// The same buffer is decoded as two types into one history. Each type numbers its own records, so
// both become record 1, and the sink sees them in call order.
TEST(DecodeFrame, EachTypeStartsItsOwnRecordOne) {
    auto history = std::make_unique<TelemetryHistory>();
    auto fb = std::make_unique<FrameBuffer>();
    RecordingSink sink;

    takahe::decoding::decodeFrame(FrameType::Obc, *fb, "first", *history, sink);
    takahe::decoding::decodeFrame(FrameType::Eps, *fb, "second", *history, sink);

    const std::vector<std::pair<FrameType, std::size_t>> appended{{FrameType::Obc, 1},
                                                                  {FrameType::Eps, 1}};
    EXPECT_EQ(sink.appendedRecords, appended);
    // The Eps record holds the second stamp, so the second call did not land in Obc's list.
    EXPECT_EQ(history->find(FrameType::Eps, 1)->rxTimestamp, "second");
}

} // namespace
} // namespace takahe::test
