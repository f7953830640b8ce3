// Any double's value text reads back within 15 significant digits, with either separator.
#include "decoding/value_text.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) return 0;

    const std::string text = takahe::decoding::valueText(value);
    std::string withComma = takahe::decoding::valueText(value, ",");
    for (char& c : withComma)
        if (c == ',') c = '.';
    if (withComma != text) std::abort();
    if (text.find_first_not_of("0123456789.-E+") != std::string::npos) std::abort();

    // Read back in long double: near the largest double, the 15-digit rounding lies beyond it.
    const long double readBack = std::strtold(text.c_str(), nullptr);
    if (value == 0) return readBack == 0 ? 0 : (std::abort(), 0);
    // Rounding to 15 significant digits moves a value by at most half a unit in the 15th digit;
    // an exact tie moves it by that half unit, and reading the text back in long double adds
    // an error of its own, a few units of long double's last place.
    const long double bound =
        (5e-15L + 4 * LDBL_EPSILON) * std::fabs(static_cast<long double>(value));
    if (std::fabs(readBack - value) > bound) std::abort();
    return 0;
}
