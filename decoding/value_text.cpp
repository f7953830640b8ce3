// Values are rounded to 15 significant digits, so 0.1 + 0.2 shows as 0.3 and the CSV columns
// read like the value boxes.
#include "decoding/value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace takahe::decoding {
namespace {

constexpr int SignificantDigits = 15;
// Plain notation for rounded magnitudes from 1E-04 up to, not including, 1E+15.
constexpr int SmallestPlainExponent = -4;
constexpr int LargestPlainExponent = 14;

struct Decimal {
    bool isNegative = false;
    std::string digits; // 1 to 15 digits, no trailing zeros, first one non-zero
    int exponent = 0;   // of the first digit
};

// Splits to_chars' scientific text "d.ddde+XX" into its digits and exponent.
Decimal parseScientific(std::string_view text) {
    Decimal decimal;
    if (!text.empty() && text.front() == '-') {
        decimal.isNegative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    for (const char c : text.substr(0, e))
        if (c != '.') decimal.digits += c;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(),
                    decimal.exponent);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

Decimal roundedDecimal(double value) {
    std::array<char, 64> buffer{};
    // For a normal double, the shortest text that reads back as the value equals its 15-digit
    // rounding whenever it has no more than 15 digits: the common case and the cheap one.
    // Subnormals carry fewer bits, so their shortest text can be coarser than 15 digits.
    const bool isNormal = std::fabs(value) >= std::numeric_limits<double>::min();
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::scientific);
    Decimal decimal = parseScientific({buffer.data(), result.ptr});
    if (!isNormal || decimal.digits.size() > static_cast<std::size_t>(SignificantDigits)) {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                               std::chars_format::scientific, SignificantDigits - 1);
        decimal = parseScientific({buffer.data(), result.ptr});
    }
    return decimal;
}

void appendPlain(std::string& text, const Decimal& decimal, std::string_view separator) {
    const std::string& digits = decimal.digits;
    if (decimal.exponent < 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-decimal.exponent - 1), '0');
        text += digits;
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(decimal.exponent) + 1;
    if (digits.size() <= integerDigits) {
        text += digits;
        text.append(integerDigits - digits.size(), '0');
        return;
    }
    text.append(digits, 0, integerDigits);
    text += separator;
    text.append(digits, integerDigits);
}

void appendExponential(std::string& text, const Decimal& decimal, std::string_view separator) {
    text += decimal.digits.front();
    if (decimal.digits.size() > 1) {
        text += separator;
        text.append(decimal.digits, 1);
    }
    text += 'E';
    text += decimal.exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(decimal.exponent);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
}

// When the decimal thousandths/1000 reads back as the value, it is the value's shortest text:
// two different decimals of at most 15 digits never read back as the same double.
std::string fewDecimalsText(double thousandths, std::string_view separator) {
    const auto magnitude = static_cast<long long>(std::fabs(thousandths));
    std::string text = thousandths < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    const auto fraction = static_cast<int>(magnitude % 1000);
    std::array<char, 3> places{static_cast<char>('0' + fraction / 100),
                               static_cast<char>('0' + fraction / 10 % 10),
                               static_cast<char>('0' + fraction % 10)};
    std::size_t kept = places.size();
    while (kept > 0 && places[kept - 1] == '0') --kept;
    if (kept > 0) {
        text += separator;
        text.append(places.data(), kept);
    }
    return text;
}

} // namespace

std::string valueText(double value, std::string_view decimalSeparator) {
    if (value == 0) return "0"; // also -0: the sign of zero is no information for an operator
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Most telemetry values are whole numbers or tenths and thousandths of one (the decoders'
    // scales); they skip the round trip through scientific text, the costly part for the
    // millions of values of a CSV file.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        std::array<char, 24> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                          static_cast<long long>(value));
        return {digits.data(), result.ptr};
    }
    if (std::fabs(value) < 1e12) {
        const double thousandths = std::round(value * 1000);
        if (thousandths / 1000 == value) return fewDecimalsText(thousandths, decimalSeparator);
    }

    const Decimal decimal = roundedDecimal(value);
    std::string text;
    if (decimal.isNegative) text += '-';
    if (decimal.exponent >= SmallestPlainExponent && decimal.exponent <= LargestPlainExponent)
        appendPlain(text, decimal, decimalSeparator);
    else
        appendExponential(text, decimal, decimalSeparator);
    return text;
}

} // namespace takahe::decoding
