/*
 * Finds the first ModeTable row whose name equals the given one exactly, case included; an unknown
 * name gives no mode.
 */
#include "demodulation/demodulator.h"

#include <algorithm>

namespace takahe::demodulation {

std::optional<Mode> modeOfName(std::string_view name) noexcept {
    const auto* row = std::ranges::find(ModeTable, name, &ModeRow::name);
    if (row == std::end(ModeTable)) {
        return std::nullopt;
    }
    return row->mode;
}

} // namespace takahe::demodulation
