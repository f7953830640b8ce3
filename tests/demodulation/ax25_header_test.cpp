// What passes for an AX.25 header: the check that stands between noise with a lucky FCS (or a
// lucky repair) and a false frame.
#include "demodulation/ax25_header.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string_view>
#include <vector>

namespace takahe::test {
namespace {

using demodulation::HeaderCheck;

// Addresses from their text ("CQ    " and so on), the last one marked, then control and PID.
std::vector<std::uint8_t> header(std::initializer_list<std::string_view> callsigns,
                                 std::uint8_t control = 0x03, std::uint8_t pid = 0xF0) {
    std::vector<std::uint8_t> bytes;
    std::size_t index = 0;
    for (const std::string_view callsign : callsigns) {
        // AX.25 address characters are shifted left one bit, which leaves the low bit clear; 'C'
        // (0x43) becomes 0x86.
        for (const char c : callsign) bytes.push_back(static_cast<std::uint8_t>(c << 1));
        // Only the final address gets the end-of-addresses bit 1 in its SSID byte; 0x60 sets the
        // two reserved bits and SSID 0.
        const bool isLast = ++index == callsigns.size();
        bytes.push_back(static_cast<std::uint8_t>(0x60U | (isLast ? 1U : 0U)));
    }
    // By default control is 0x03 (UI) and PID is 0xF0 (no layer 3), the only pair that passes
    // HeaderCheck::UiFrame here.
    bytes.push_back(control);
    bytes.push_back(pid);
    bytes.push_back(0x42); // a byte of information
    return bytes;
}

// Each row gives one expected result per check level; in the table no frame passes UiFrame while
// failing AddressField.
struct HeaderCase {
    std::string_view name;
    std::vector<std::uint8_t> frame;
    bool isAddressFieldGood;
    bool isUiFrame;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The frame is taken by value, so each row alters its own copy.
std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> frame, std::size_t index,
                                   std::uint8_t byte) {
    frame[index] = byte;
    return frame;
}

// Each address is 7 bytes, so index 1 is the second character of the first callsign and index 13
// is the last SSID byte; setting that to 0x60 clears its end mark. The cut frame is "CQ" and four
// spaces with an unmarked SSID, then the shifted 'T' (0xA8), ending inside the second address.
const HeaderCase HeaderCases[] = {
    {"satellite to CQ", header({"CQ    ", "TK7   "}), true, true},
    {"with digipeaters", header({"CQ    ", "TK7   ", "WIDE1 ", "RS0ISS"}), true, true},
    {"six-character callsigns", header({"VK2ABC", "ZL1XYZ"}), true, true},
    {"an I frame", header({"CQ    ", "TK7   "}, 0x10, 0xF0), true, false},
    {"another layer 3", header({"CQ    ", "TK7   "}, 0x03, 0xCC), true, false},
    {"one address only", header({"CQ    "}), false, false},
    {"lower case", header({"cq    ", "TK7   "}), false, false},
    {"a space inside", header({"C Q   ", "TK7   "}), false, false},
    {"an empty callsign", header({"      ", "TK7   "}), false, false},
    {"punctuation", header({"CQ-   ", "TK7   "}), false, false},
    {"the low bit set in a callsign", withByte(header({"CQ    ", "TK7   "}), 1, 'Q' << 1 | 1),
     false, false},
    {"no last address", withByte(header({"CQ    ", "TK7   "}), 13, 0x60), false, false},
    {"cut inside the addresses", {0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60, 0xA8}, false, false},
};

class Ax25Header : public testing::TestWithParam<HeaderCase> {};

TEST_P(Ax25Header, PassesOnlyWellFormedAddressesAndUiFramesWhereAsked) {
    const HeaderCase& c = GetParam();
    // The address check ignores control and PID, so the I-frame and other-layer-3 rows pass it and
    // fail only the UI check.
    EXPECT_EQ(demodulation::isPlausibleAx25(c.frame, HeaderCheck::AddressField),
              c.isAddressFieldGood);
    EXPECT_EQ(demodulation::isPlausibleAx25(c.frame, HeaderCheck::UiFrame), c.isUiFrame);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ax25Header, testing::ValuesIn(HeaderCases));

} // namespace
} // namespace takahe::test
