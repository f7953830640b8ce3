// Variable-length integers keep a tile's blob near 5 bytes per field and figure rather than 24.
#include "archive/span_tiles.h"

#include <algorithm>

namespace takahe::archive {
namespace {

// Zig-zag maps 0, -1, 1, -2 to 0, 1, 2, 3, and then 7 bits are written per byte, low first, with
// the high bit marking more to come. For example, 300 becomes 600, written as 0xD8 0x04.
void appendVarint(std::vector<std::uint8_t>& out, std::int64_t value) {
    auto bits = (static_cast<std::uint64_t>(value) << 1U) ^
                static_cast<std::uint64_t>(value >> 63); // zig-zag: small magnitudes, few bytes
    while (bits >= 0x80U) {
        out.push_back(static_cast<std::uint8_t>(bits | 0x80U));
        bits >>= 7U;
    }
    out.push_back(static_cast<std::uint8_t>(bits));
}

// Reads at most ten bytes, covering shifts 0 to 63. It returns false when the bytes run out, or
// when the last allowed byte still has its continuation bit set.
bool readVarint(std::span<const std::uint8_t> bytes, std::size_t& at, std::int64_t& value) {
    std::uint64_t bits = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size()) return false;
        const std::uint8_t byte = bytes[at++];
        bits |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
        if ((byte & 0x80U) == 0) {
            // Undoes the zig-zag: the low bit chooses the sign, and the rest shifted right is the
            // magnitude.
            value = static_cast<std::int64_t>(bits >> 1U) ^ -static_cast<std::int64_t>(bits & 1U);
            return true;
        }
    }
    return false;
}

bool readSummary(std::span<const std::uint8_t> bytes, std::size_t& at, FieldSummary& summary) {
    return readVarint(bytes, at, summary.minimum) && readVarint(bytes, at, summary.maximum) &&
           readVarint(bytes, at, summary.sum);
}

} // namespace

// The first record seeds each field's minimum, maximum and sum. Fields past raw.size() are left as
// they were, yet m_count still counts the record.
void TileSummary::addRecord(std::span<const std::int64_t> raw) noexcept {
    const std::size_t count = std::min(raw.size(), m_fields.size());
    for (std::size_t i = 0; i < count; ++i) {
        FieldSummary& field = m_fields[i];
        if (m_count == 0) {
            field = {raw[i], raw[i], raw[i]};
        } else {
            field.minimum = std::min(field.minimum, raw[i]);
            field.maximum = std::max(field.maximum, raw[i]);
            field.sum += raw[i];
        }
    }
    ++m_count;
}

// Merging an empty summary changes nothing. An empty target takes the other one whole, field count
// included.
void TileSummary::merge(const TileSummary& other) noexcept {
    if (other.m_count == 0) return;
    if (m_count == 0) {
        *this = other;
        return;
    }
    for (std::size_t i = 0; i < m_fields.size() && i < other.m_fields.size(); ++i) {
        m_fields[i].minimum = std::min(m_fields[i].minimum, other.m_fields[i].minimum);
        m_fields[i].maximum = std::max(m_fields[i].maximum, other.m_fields[i].maximum);
        m_fields[i].sum += other.m_fields[i].sum;
    }
    m_count += other.m_count;
}

std::vector<std::uint8_t> TileSummary::encodedFields() const {
    std::vector<std::uint8_t> out;
    out.reserve(m_fields.size() * 8);
    for (const FieldSummary& field : m_fields) {
        appendVarint(out, field.minimum);
        appendVarint(out, field.maximum);
        appendVarint(out, field.sum);
    }
    return out;
}

// The count comes from the caller and is not encoded. The result is false too when bytes remain
// after the last field, and fields already read stay overwritten.
bool TileSummary::decodeFields(std::int64_t count, std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    for (FieldSummary& field : m_fields)
        if (!readSummary(bytes, at, field)) return false;
    m_count = count;
    return at == bytes.size();
}

// Varints have no fixed width, so every earlier field's triple is read to reach the wanted one.
// summary ends holding the field at position.
bool decodeOneField(std::span<const std::uint8_t> bytes, std::size_t position,
                    FieldSummary& summary) {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= position; ++i)
        if (!readSummary(bytes, at, summary)) return false;
    return true;
}

} // namespace takahe::archive
