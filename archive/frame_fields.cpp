// The per-type field lists are built once, at compile time, from the housekeeping block and the
// type layouts, so they cannot drift from what the decoder reads.
#include "archive/frame_fields.h"

#include "decoding/field_readers.h"
#include "decoding/frame_buffer.h"
#include "decoding/frame_type_table.h"

#include <algorithm>

namespace takahe::archive {
namespace {

// The housekeeping rows are repeated in every frame type, each copy shifted into that type's
// channel range.
constexpr std::size_t HousekeepingCount = std::size(decoding::HousekeepingRows);

// Each type adds HousekeepingCount plus its own layout rows, so this both sizes AllFields and
// gives the end of the last slice.
constexpr std::size_t fieldCount() {
    std::size_t count = 0;
    for (const decoding::FrameTypeRow& type : decoding::FrameTypeTable)
        count += HousekeepingCount + type.layout.size();
    return count;
}

// In channel order: each type's housekeeping fields, then its own, as the tables ascend.
constexpr std::array<ChannelField, fieldCount()> AllFields = [] {
    // Housekeeping row channels are offsets from the type's first channel, while layout row
    // channels are used as they stand. next ends at fieldCount().
    std::array<ChannelField, fieldCount()> fields{};
    std::size_t next = 0;
    for (const decoding::FrameTypeRow& type : decoding::FrameTypeTable) {
        for (const decoding::LayoutRow& row : decoding::HousekeepingRows)
            fields[next++] = {type.channels.first + row.channel, row};
        for (const decoding::LayoutRow& row : type.layout) fields[next++] = {row.channel, row};
    }
    return fields;
}();

struct TypeSlice {
    std::size_t first;
    std::size_t count;
};

// Indexed by slot, not by table order. first accumulates, so a type whose predecessor had 5
// housekeeping and 10 own fields starts at 15.
constexpr std::array<TypeSlice, decoding::FrameTypeCount> TypeSlices = [] {
    std::array<TypeSlice, decoding::FrameTypeCount> slices{};
    std::size_t first = 0;
    for (const decoding::FrameTypeRow& type : decoding::FrameTypeTable) {
        slices[type.slot] = {first, HousekeepingCount + type.layout.size()};
        first += slices[type.slot].count;
    }
    return slices;
}();

// Strictly ascending channels over all of AllFields rule out duplicates, which lets
// fieldPosition's search stop at the first match. Slices within MaxTypeFields let callers size
// buffers by it.
constexpr bool ascendsAndFits() {
    for (std::size_t i = 1; i < AllFields.size(); ++i)
        if (AllFields[i].channel <= AllFields[i - 1].channel) return false;
    for (const TypeSlice& slice : TypeSlices)
        if (slice.count > MaxTypeFields) return false;
    return true;
}
static_assert(ascendsAndFits(), "fields must ascend by channel and fit MaxTypeFields");

} // namespace

std::span<const ChannelField> typeFields(decoding::FrameType type) noexcept {
    const TypeSlice slice = TypeSlices[decoding::frameTypeSlot(type)];
    return std::span<const ChannelField>(AllFields).subspan(slice.first, slice.count);
}

// Reuses fieldPosition, then indexes the owning type's slice with it.
std::optional<ChannelField> channelField(int channel) noexcept {
    const auto position = fieldPosition(channel);
    if (!position) return std::nullopt;
    return typeFields(decoding::owningFrameType(channel))[*position];
}

std::optional<std::size_t> fieldPosition(int channel) noexcept {
    // Rejects channels outside the range before owningFrameType is asked for their type.
    if (!decoding::isChannel(channel)) return std::nullopt;
    const auto fields = typeFields(decoding::owningFrameType(channel));
    const auto found = std::find_if(fields.begin(), fields.end(), [channel](const ChannelField& f) {
        return f.channel == channel;
    });
    if (found == fields.end()) return std::nullopt;
    return static_cast<std::size_t>(found - fields.begin());
}

void readRawFields(decoding::FrameType type, std::uint8_t kissCommand,
                   std::span<const std::uint8_t> ax25, std::span<std::int64_t> raw) noexcept {
    // Zero-initialised, so any bytes past the AX.25 data read as 0. The data is cut to fb.size() -
    // 1 because byte 0 holds the command.
    decoding::FrameBuffer fb{};
    fb[0] = kissCommand;
    std::copy_n(ax25.begin(), std::min(ax25.size(), fb.size() - 1), fb.begin() + 1);
    const auto fields = typeFields(type);
    // Stops at the shorter of the two spans, so with a short raw span only the leading fields are
    // written.
    for (std::size_t i = 0; i < fields.size() && i < raw.size(); ++i)
        raw[i] = static_cast<std::int64_t>(
            decoding::readField(fields[i].row.reader, fb, fields[i].row.index));
}

} // namespace takahe::archive
