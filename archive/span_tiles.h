// Summaries of a frame type's fields over tiles of fixed width aligned to 1970-01-01, kept at a
// few widths so that a chart of any span reads a bounded number of rows. A tile holds the exact
// count, minimum, maximum and sum of every field's raw integers, so buckets built from whole
// tiles cover every record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace takahe::archive {

// Each width divides the next, so a bucket boundary on a wider tile's grid is on every
// narrower one's too.
inline constexpr std::array<std::int64_t, 5> TileWidthsMs{
    600'000,     // 10 minutes: about one pass
    3'600'000,   // 1 hour
    21'600'000,  // 6 hours
    86'400'000,  // 1 day
    604'800'000, // 7 days
};

[[nodiscard]] constexpr std::int64_t floorToMultiple(std::int64_t value,
                                                     std::int64_t step) noexcept {
    const std::int64_t quotient = value / step;
    return (value % step != 0 && value < 0 ? quotient - 1 : quotient) * step;
}
[[nodiscard]] constexpr std::int64_t ceilToMultiple(std::int64_t value,
                                                    std::int64_t step) noexcept {
    const std::int64_t floor = floorToMultiple(value, step);
    return floor == value ? value : floor + step;
}

struct FieldSummary {
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t sum = 0;

    friend bool operator==(const FieldSummary&, const FieldSummary&) = default;
};

class TileSummary {
public:
    explicit TileSummary(std::size_t fieldCount) : m_fields(fieldCount) {}

    void addRecord(std::span<const std::int64_t> raw) noexcept;
    void merge(const TileSummary& other) noexcept;

    [[nodiscard]] std::int64_t count() const noexcept { return m_count; }
    [[nodiscard]] const FieldSummary& field(std::size_t position) const {
        return m_fields[position];
    }
    [[nodiscard]] std::size_t fieldCount() const noexcept { return m_fields.size(); }

    // Zig-zag LEB128 of each field's minimum, maximum and sum, fields in typeFields order.
    [[nodiscard]] std::vector<std::uint8_t> encodedFields() const;
    // False when the bytes do not hold fieldCount fields.
    [[nodiscard]] bool decodeFields(std::int64_t count, std::span<const std::uint8_t> bytes);

    friend bool operator==(const TileSummary&, const TileSummary&) = default;

private:
    std::int64_t m_count = 0;
    std::vector<FieldSummary> m_fields;
};

// One field of one tile read without decoding the others: the wanted field's summary.
[[nodiscard]] bool decodeOneField(std::span<const std::uint8_t> bytes, std::size_t position,
                                  FieldSummary& summary);

} // namespace takahe::archive
