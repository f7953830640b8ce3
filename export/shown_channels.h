// What the window shows for the 94 channels, as single-byte (Latin-1) text for the exports.
#pragma once

#include "decoding/channel_table.h"

#include <array>
#include <string>

namespace takahe::exporting {

using ChannelTexts = std::array<std::string, decoding::ChannelCount>;

struct ShownChannels {
    ChannelTexts captions;   // of Option1(i)
    ChannelTexts valueTexts; // of Text1(i), as shown or typed
    ChannelTexts units;      // of Label1(i); empty for a channel without a unit
};

} // namespace takahe::exporting
