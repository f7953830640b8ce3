// The text form of a channel value, shared by the value boxes and the CSV exports.
#pragma once

#include <string>
#include <string_view>

namespace takahe::decoding {

// At most 15 significant digits, no grouping, no "+" or leading blank; the separator only
// when a fraction remains, without trailing zeros. Plain notation for magnitudes in
// [0.0001, 1e15) and for 0, otherwise mantissa "E" sign and two or more exponent digits
// (1E-05, 1.5E+16). decimalSeparator is the user's locale separator in the window, "." elsewhere.
[[nodiscard]] std::string valueText(double value, std::string_view decimalSeparator = ".");

} // namespace takahe::decoding
