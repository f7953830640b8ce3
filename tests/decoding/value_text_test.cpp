// ValueText: 15 significant digits, plain or exponent form, the caller's decimal separator.
#include "decoding/value_text.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace takahe::test {
namespace {

// One row of the table: the input, the separator, and the exact text expected; name labels the
// row.
struct ValueTextCase {
    std::string_view name;
    double value;
    std::string_view separator;
    std::string_view expected;
};

// Failure output names the case instead of dumping its bytes.
void PrintTo(const ValueTextCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueText : public testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueText, FormatsValue) {
    const ValueTextCase& c = GetParam();
    // The separator replaces the decimal point in plain numbers and in exponent mantissas; whole
    // numbers have no separator.
    EXPECT_EQ(takahe::decoding::valueText(c.value, c.separator), c.expected);
}

// Values print plain when, after rounding to 15 significant digits, their magnitude is at least
// 0.0001 and below 1e15; otherwise they print as mantissa, E, sign and an exponent of at least two
// digits. For example, 999999999999999.9 rounds to 1.00000000000000e15 and so prints "1E+15".
// Trailing zeros are dropped, and -0.0 prints "0". The name lambda turns each row's name into the
// test name, so names must stay unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueText,
    testing::Values(
        ValueTextCase{"Zero", 0.0, ".", "0"}, ValueTextCase{"NegativeZero", -0.0, ".", "0"},
        ValueTextCase{"DecimalPoint", 3.3, ".", "3.3"},
        ValueTextCase{"DecimalComma", 3.3, ",", "3,3"},
        ValueTextCase{"TwoThirdsRoundedTo15Digits", 2.0 / 3.0, ".", "0.666666666666667"},
        ValueTextCase{"WholeNumberHasNoSeparator", 1500.0, ",", "1500"},
        ValueTextCase{"BinaryNoiseRoundedAway", 0.1 + 0.2, ".", "0.3"},
        ValueTextCase{"SmallestPlain", 0.0001, ".", "0.0001"},
        ValueTextCase{"BelowPlainRange", 0.00001, ".", "1E-05"},
        ValueTextCase{"ExponentMantissaWithComma", 0.000015, ",", "1,5E-05"},
        ValueTextCase{"LargestPlain", 999999999999999.0, ".", "999999999999999"},
        ValueTextCase{"AbovePlainRange", 1e15, ".", "1E+15"},
        ValueTextCase{"ExponentMantissaWithPoint", 1.5e16, ".", "1.5E+16"},
        ValueTextCase{"RoundsUpIntoExponentForm", 999999999999999.9, ".", "1E+15"},
        ValueTextCase{"RoundsUpIntoPlainForm", 0.000099999999999999995, ".", "0.0001"},
        ValueTextCase{"ThreeDigitExponent", 1e100, ".", "1E+100"},
        ValueTextCase{"ThreeDigitNegativeExponent", 1.25e-100, ".", "1.25E-100"},
        ValueTextCase{"FifteenDigitsOfLongFraction", 1.23456789012345678, ".", "1.23456789012346"},
        ValueTextCase{"FifteenDigitsOfLargeValue", 123456789012345.6, ".", "123456789012346"},
        ValueTextCase{"NoTrailingZeros", 65.4360, ".", "65.436"},
        ValueTextCase{"LargestU32", 4294967295.0, ".", "4294967295"},
        ValueTextCase{"NegativeWhole", -32768.0, ".", "-32768"},
        ValueTextCase{"NegativeFraction", -3.3, ",", "-3,3"},
        ValueTextCase{"NegativeTwoThirds", -2.0 / 3.0, ".", "-0.666666666666667"},
        ValueTextCase{"NegativeExponentForm", -0.00001, ".", "-1E-05"},
        ValueTextCase{"NegativeLargeExponentForm", -1.5e16, ".", "-1.5E+16"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
