// Frame layouts as data: where each channel's field lies, how it is read and scaled.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/field_readers.h"
#include "decoding/frame_buffer.h"

#include <cstdint>
#include <span>

namespace takahe::decoding {

// How applyScale turns a reader's raw integer into the stored value: AsRead keeps it, Tenths
// divides by 10 and Thousandths by 1000, so an S16BE raw of -123 with Tenths is stored as -12.3.
enum class Scale : std::uint8_t { AsRead, Tenths, Thousandths };

// One field of a frame: decodeRows reads readerWidth(reader) bytes starting at index, scales the
// result and stores it in the record's channel. fitsFrameBuffer below checks each row's index
// against the buffer size.
struct LayoutRow {
    std::uint16_t index; // FrameBuffer index of the field's most significant byte
    Reader reader;
    Scale scale;
    std::uint8_t channel; // absolute, or relative to the type's first channel in HousekeepingRows
};

// Divide rather than multiply by 0.1 or 0.001: the two differ in the last bit for some values,
// and exported values must match what the satellite team computes.
[[nodiscard]] constexpr double applyScale(double raw, Scale scale) noexcept {
    // Every enumerator has its own case; the return after the switch only serves a value cast from
    // outside the enumeration, which passes through unscaled.
    switch (scale) {
    case Scale::AsRead:
        return raw;
    case Scale::Tenths:
        return raw / 10.0;
    case Scale::Thousandths:
        return raw / 1000.0;
    }
    return raw;
}

// Common to every frame type; channel is relative to the first channel of the type's range.
inline constexpr LayoutRow HousekeepingRows[] = {
    {25, Reader::U8, Scale::AsRead, 0},    {26, Reader::U8, Scale::AsRead, 1},
    {27, Reader::U24BE, Scale::AsRead, 2}, {30, Reader::U32BE, Scale::AsRead, 3},
    {34, Reader::U32BE, Scale::AsRead, 4}, {38, Reader::U8, Scale::AsRead, 5},
    {39, Reader::S16BE, Scale::Tenths, 6},
};

// The housekeeping block ends with the S16BE at bytes 39..40, so every type's own fields start at
// byte 41. OBC writes channels 7..9 of its range 0..10, right after housekeeping's 0..6.
inline constexpr LayoutRow ObcRows[] = {
    {41, Reader::U8, Scale::AsRead, 7},
    {42, Reader::U16BE, Scale::Thousandths, 8},
    {44, Reader::U16BE, Scale::AsRead, 9},
};

// ADB's range starts at 11, so housekeeping fills 11..17 and these rows fill 18..21.
inline constexpr LayoutRow AdbRows[] = {
    {41, Reader::U8, Scale::AsRead, 18},
    {42, Reader::S16BE, Scale::AsRead, 19},
    {44, Reader::U16BE, Scale::Thousandths, 20},
    {46, Reader::S16BE, Scale::Tenths, 21},
};

// COMMS housekeeping lands on 22..28 and these rows start at 29. The fields are packed: each row's
// index is the previous index plus the previous field's width.
inline constexpr LayoutRow CommsRows[] = {
    {41, Reader::U8, Scale::AsRead, 29},    {42, Reader::U16BE, Scale::Thousandths, 30},
    {44, Reader::S16BE, Scale::AsRead, 31}, {46, Reader::S16BE, Scale::Tenths, 32},
    {48, Reader::S16BE, Scale::AsRead, 33}, {50, Reader::U16BE, Scale::AsRead, 34},
    {52, Reader::S16BE, Scale::AsRead, 35}, {54, Reader::U16BE, Scale::Thousandths, 36},
    {56, Reader::S16BE, Scale::AsRead, 37}, {58, Reader::S16BE, Scale::Tenths, 38},
};

// EPS housekeeping fills 40..46. One U32BE at 41..44 is followed by two-byte fields up to the
// U16BE at 133..134, for channels 47..92.
inline constexpr LayoutRow EpsRows[] = {
    {41, Reader::U32BE, Scale::AsRead, 47},       {45, Reader::S16BE, Scale::AsRead, 48},
    {47, Reader::U16BE, Scale::Thousandths, 49},  {49, Reader::S16BE, Scale::AsRead, 50},
    {51, Reader::U16BE, Scale::Thousandths, 51},  {53, Reader::U16BE, Scale::Thousandths, 52},
    {55, Reader::U16BE, Scale::Thousandths, 53},  {57, Reader::S16BE, Scale::AsRead, 54},
    {59, Reader::U16BE, Scale::Tenths, 55},       {61, Reader::S16BE, Scale::Tenths, 56},
    {63, Reader::S16BE, Scale::Tenths, 57},       {65, Reader::S16BE, Scale::AsRead, 58},
    {67, Reader::S16BE, Scale::AsRead, 59},       {69, Reader::S16BE, Scale::AsRead, 60},
    {71, Reader::S16BE, Scale::AsRead, 61},       {73, Reader::U16BE, Scale::Thousandths, 62},
    {75, Reader::U16BE, Scale::Thousandths, 63},  {77, Reader::U16BE, Scale::Thousandths, 64},
    {79, Reader::U16BE, Scale::Thousandths, 65},  {81, Reader::S16BE, Scale::AsRead, 66},
    {83, Reader::S16BE, Scale::AsRead, 67},       {85, Reader::S16BE, Scale::AsRead, 68},
    {87, Reader::S16BE, Scale::AsRead, 69},       {89, Reader::U16BE, Scale::Thousandths, 70},
    {91, Reader::U16BE, Scale::Thousandths, 71},  {93, Reader::U16BE, Scale::Thousandths, 72},
    {95, Reader::U16BE, Scale::Thousandths, 73},  {97, Reader::S16BE, Scale::Tenths, 74},
    {99, Reader::S16BE, Scale::Tenths, 75},       {101, Reader::S16BE, Scale::Tenths, 76},
    {103, Reader::S16BE, Scale::Tenths, 77},      {105, Reader::S16BE, Scale::AsRead, 78},
    {107, Reader::S16BE, Scale::AsRead, 79},      {109, Reader::S16BE, Scale::AsRead, 80},
    {111, Reader::S16BE, Scale::AsRead, 81},      {113, Reader::U16BE, Scale::Thousandths, 82},
    {115, Reader::U16BE, Scale::Thousandths, 83}, {117, Reader::U16BE, Scale::Thousandths, 84},
    {119, Reader::U16BE, Scale::Thousandths, 85}, {121, Reader::S16BE, Scale::AsRead, 86},
    {123, Reader::S16BE, Scale::AsRead, 87},      {125, Reader::S16BE, Scale::AsRead, 88},
    {127, Reader::S16BE, Scale::AsRead, 89},      {129, Reader::U16BE, Scale::Thousandths, 90},
    {131, Reader::U16BE, Scale::Thousandths, 91}, {133, Reader::U16BE, Scale::Thousandths, 92},
};

namespace detail {
// Runs only at compile time. For EPS's last row, 133 + 2 = 135 must not exceed FrameBufferSize, or
// the table is rejected.
consteval bool fitsFrameBuffer(std::span<const LayoutRow> rows) {
    for (const LayoutRow& row : rows)
        if (row.index + readerWidth(row.reader) > FrameBufferSize) return false;
    return true;
}
} // namespace detail

// An edited row whose field would read past the buffer stops the build here, instead of reading
// out of bounds at run time.
static_assert(detail::fitsFrameBuffer(HousekeepingRows));
static_assert(detail::fitsFrameBuffer(ObcRows) && detail::fitsFrameBuffer(AdbRows) &&
              detail::fitsFrameBuffer(CommsRows) && detail::fitsFrameBuffer(EpsRows));

} // namespace takahe::decoding
