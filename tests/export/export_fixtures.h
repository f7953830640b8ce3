// What the export tests start from: the channel table's texts as the window shows them at
// start-up, and OBC records with known values.
#pragma once

#include "context/context.h"
#include "decoding/channel_table.h"
#include "export/tlm_report.h"

#include <gtest/gtest.h>
#include <string_view>

namespace takahe::test {

inline exporting::ShownChannels tableChannels() {
    exporting::ShownChannels shown;
    for (std::size_t i = 0; i < shown.captions.size(); ++i) {
        shown.captions[i] = decoding::ChannelTable[i].caption;
        shown.units[i] = decoding::ChannelTable[i].unit;
    }
    return shown;
}

// Channel i (0..9) of the new record holds firstValue + i.
inline void appendObcRecord(context::Context& context, std::string_view timestamp,
                            double firstValue) {
    decoding::TelemetryRecord* record =
        context.history.appendRecord(decoding::FrameType::Obc, timestamp);
    ASSERT_NE(record, nullptr);
    for (int channel = 0; channel <= 9; ++channel)
        record->values[static_cast<std::size_t>(channel)] = firstValue + channel;
}

} // namespace takahe::test
