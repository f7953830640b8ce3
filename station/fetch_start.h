// Where a fetch from SatNOGS DB starts when no start is given, for the window and the command
// alike.
#pragma once

#include "archive/archive.h"

#include <cstdint>
#include <optional>

namespace takahe::station {

// The newest frame fetched before, less the days SatNOGS DB may still take in late; none before
// the first fetch (the whole history is asked for). The archive's error when it cannot be read.
[[nodiscard]] archive::Result<std::optional<std::int64_t>>
satnogsDbFetchStartMs(archive::Archive& archive);

} // namespace takahe::station
