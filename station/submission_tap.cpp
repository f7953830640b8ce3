/*
 * Filters each received frame and turns each one that passes into one SiDS form body for the
 * outlet.
 */
#include "station/submission_tap.h"

#include "decoding/road.h"

#include <optional>
#include <utility>

namespace takahe::station {

SubmissionTap::SubmissionTap(uplink::SidsSettings settings, FormOutlet& outlet, Roads roads)
    : m_settings(std::move(settings)), m_outlet(outlet), m_roads(roads) {}

void SubmissionTap::frameReceived(const acquisition::ReceivedFrame& frame) {
    if (!frame.telemetryType) return;
    if (m_roads == Roads::Live && !decoding::isHeardByStation(frame.road)) return;
    // A frame with no UTC time is counted and dropped rather than sent undated; framesWithoutUtc
    // reports the count.
    if (!frame.utcMs) {
        ++m_framesWithoutUtc;
        return;
    }
    m_outlet.send(
        uplink::sidsFormBody(m_settings, uplink::sidsTimestamp(*frame.utcMs), frame.ax25));
}

} // namespace takahe::station
