// The widest value every channel's field can produce, worked out from the frame layouts and the
// value text, and telemetry frames that carry those values.
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_layouts.h"
#include "decoding/frame_type_table.h"
#include "decoding/value_text.h"
#include "support/kiss_frames.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace takahe::test {

// The smallest and the largest number a reader can give.
inline std::array<double, 2> readerExtremes(decoding::Reader reader) {
    switch (reader) {
    case decoding::Reader::U8:
        return {0, 0xFF};
    case decoding::Reader::U16BE:
        return {0, 0xFFFF};
    case decoding::Reader::S16BE:
        return {-32768, 32767};
    case decoding::Reader::U24BE:
        return {0, 0xFFFFFF};
    case decoding::Reader::U32BE:
        return {0, 4294967295.0};
    }
    return {0, 0};
}

// A field with its channel made absolute.
struct ChannelField {
    decoding::LayoutRow row;
    int channel;
};

inline std::vector<ChannelField> channelFields(decoding::FrameType type) {
    std::vector<ChannelField> fields;
    const int first = decoding::channelRange(type).first;
    for (const decoding::LayoutRow& row : decoding::HousekeepingRows)
        fields.push_back({row, first + row.channel});
    for (const decoding::LayoutRow& row : decoding::specificRows(type))
        fields.push_back({row, row.channel});
    return fields;
}

// The decimal separator the record browser writes with.
inline std::string windowDecimalSeparator() {
    return QLocale::system().decimalPoint().toStdString();
}

inline QString valueQText(double value) {
    return QString::fromStdString(decoding::valueText(value, windowDecimalSeparator()));
}

// Of the reader's extremes, the number whose scaled value is widest in font.
inline double widestRaw(const decoding::LayoutRow& row, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    double widestPx = -1;
    for (const double raw : readerExtremes(row.reader)) {
        const double px =
            metrics.horizontalAdvance(valueQText(decoding::applyScale(raw, row.scale)));
        if (px > widestPx) {
            widestPx = px;
            widest = raw;
        }
    }
    return widest;
}

// The text a channel's box shows for its widest value; a channel no field fills shows 0.
inline QString widestText(int channel, const QFont& font) {
    const decoding::FrameType type = decoding::ChannelTable[static_cast<std::size_t>(channel)].type;
    for (const ChannelField& field : channelFields(type))
        if (field.channel == channel)
            return valueQText(decoding::applyScale(widestRaw(field.row, font), field.row.scale));
    return valueQText(0);
}

// A telemetry frame of the type whose every field holds its widest number, big-endian.
inline Bytes widestPart(decoding::FrameType type, const QFont& font) {
    Bytes part = telemetryPart(type, 0);
    for (const ChannelField& field : channelFields(type)) {
        const auto raw = static_cast<std::int64_t>(widestRaw(field.row, font));
        const auto bits = static_cast<std::uint32_t>(raw); // two's complement for S16
        const std::size_t width = decoding::readerWidth(field.row.reader);
        for (std::size_t i = 0; i < width; ++i)
            part[field.row.index + i] = static_cast<std::uint8_t>(bits >> (8 * (width - 1 - i)));
    }
    return part;
}

} // namespace takahe::test
