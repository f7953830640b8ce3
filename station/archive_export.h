// The archive's telemetry of a span as the four CSV files that takahe7-decode --out writes:
// rows in time order, each frame once with its first reception's RxTimestamp. Shared by
// takahe7-archive export and the window's "Export span as CSV...".
#pragma once

#include "archive/archive.h"
#include "decoding/frame_type.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace takahe::station {

struct SpanCsvExport {
    std::array<std::size_t, decoding::FrameTypeCount> rows{}; // by frame type slot
    std::string error; // empty when all four files were written; otherwise none was replaced
};

// The four files are written beside their places in folder (created when missing) and put there
// only once all four are complete.
[[nodiscard]] SpanCsvExport exportSpanCsv(archive::Archive& archive,
                                          const std::filesystem::path& folder,
                                          const archive::TimeSpan& span);

// "obc 12, adb 3, comms 0, eps 40": the rows of each file, in channel order.
[[nodiscard]] std::string spanCsvRowsText(const SpanCsvExport& exported);

} // namespace takahe::station
