// The OBC export and the per-type files share the line format; they differ in the channels
// a row holds and in the decimal separator (the user's in the window, "." for scripts).
#include "export/csv_text.h"

#include "decoding/frame_type_table.h"
#include "decoding/value_text.h"

#include <vector>

namespace takahe::exporting {
namespace {

// Captions of the type's channels from first to last inclusive: a range of 3 to 5 gives those of
// channels 3, 4 and 5, in ChannelTable order.
std::vector<std::string_view> rangeCaptions(decoding::FrameType type) {
    const decoding::ChannelRange range = decoding::channelRange(type);
    std::vector<std::string_view> captions;
    for (int channel = range.first; channel <= range.last; ++channel)
        captions.push_back(decoding::ChannelTable[static_cast<std::size_t>(channel)].caption);
    return captions;
}

} // namespace

// The header's columns line up with appendCsvRow's only when captions and values agree in count
// and order, with "time" standing over the timestamp.
void appendCsvHeader(std::string& out, std::span<const std::string_view> captions) {
    out += "time;";
    for (const std::string_view caption : captions) {
        out += caption;
        out += ';';
    }
    out += "\r\n";
}

void appendCsvRow(std::string& out, std::string_view rxTimestamp, std::span<const double> values,
                  std::string_view decimalSeparator) {
    out += rxTimestamp;
    out += ';';
    for (const double value : values) {
        out += decoding::valueText(value, decimalSeparator);
        out += ';';
    }
    out += "\r\n";
}

// Rows come from the OBC history alone and stop at its count: records past it are stale.
std::string obcCsvText(const ChannelTexts& captions, const decoding::TelemetryHistory& history,
                       std::string_view decimalSeparator) {
    // The views borrow the caption strings for this call only; both arrays have ChannelCount
    // slots, so the loop fills every one.
    std::array<std::string_view, decoding::ChannelCount> captionViews;
    for (std::size_t i = 0; i < captions.size(); ++i) captionViews[i] = captions[i];

    std::string text;
    appendCsvHeader(text, captionViews);
    const std::size_t recordCount = history.count(decoding::FrameType::Obc);
    // Records are looked up by number from 1 through the OBC count, one row each in that order.
    for (std::size_t n = 1; n <= recordCount; ++n) {
        const decoding::TelemetryRecord* record =
            history.find(decoding::FrameType::Obc, static_cast<long long>(n));
        appendCsvRow(text, record->rxTimestamp, record->values, decimalSeparator);
    }
    return text;
}

std::string typeCsvFileName(decoding::FrameType type) {
    return std::string(decoding::frameTypeRow(type).csvFileName);
}

void appendTypeCsvHeader(std::string& out, decoding::FrameType type) {
    appendCsvHeader(out, rangeCaptions(type));
}

void appendTypeCsvRow(std::string& out, decoding::FrameType type,
                      const decoding::TelemetryRecord& record) {
    const decoding::ChannelRange range = decoding::channelRange(type);
    // The row takes only the type's slice of the record's values, from range.first for
    // range.size() channels, so its fields start at the type's first channel.
    const std::span<const double> values(record.values);
    appendTypeCsvRow(out, record.rxTimestamp,
                     values.subspan(static_cast<std::size_t>(range.first),
                                    static_cast<std::size_t>(range.size())));
}

void appendTypeCsvRow(std::string& out, std::string_view rxTimestamp,
                      std::span<const double> rangeValues) {
    // The separator is always ".", whatever the window uses, so both overloads write the same text
    // for the same values.
    appendCsvRow(out, rxTimestamp, rangeValues, ".");
}

} // namespace takahe::exporting
