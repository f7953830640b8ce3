/*
 * Finds where a SatNOGS DB fetch starts: the archive's newest SatNOGS DB reception time, moved
 * back by the refetch margin.
 */
#include "station/fetch_start.h"

#include "uplink/satnogs_db_query.h"

namespace takahe::station {

archive::Result<std::optional<std::int64_t>> satnogsDbFetchStartMs(archive::Archive& archive) {
    auto newest = archive.newestReceptionTime(decoding::Road::SatnogsDb);
    // An archive error, or no SatNOGS DB frame yet, is returned unchanged.
    if (!newest || !newest.value()) return newest;
    return std::optional<std::int64_t>(*newest.value() - uplink::SatnogsDbRefetchMs);
}

} // namespace takahe::station
