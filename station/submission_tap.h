// The SiDS front-end both programs share: which received frames go to the network, dated in
// UTC, as the form body of one request each. Where a body goes (a queue that never waits, a
// queue a file decode waits on, standard output for a dry run) is the front-end's outlet.
#pragma once

#include "station/reception_tap.h"
#include "uplink/sids_form.h"

#include <cstdint>
#include <string>

namespace takahe::station {

class FormOutlet {
public:
    virtual ~FormOutlet() = default;
    virtual void send(std::string formBody) = 0;
};

class SubmissionTap final : public ReceptionTap {
public:
    enum class Roads : std::uint8_t {
        Live, // only what the station itself receives: imported files came from elsewhere
        All,
    };

    SubmissionTap(uplink::SidsSettings settings, FormOutlet& outlet, Roads roads);

    // Every telemetry frame of the roads, decoded or refused by a full history; other frames
    // do not go.
    void frameReceived(const acquisition::ReceivedFrame& frame) override;

    // Frames passed over because their RxTimestamp is no full UTC time.
    [[nodiscard]] std::uint64_t framesWithoutUtc() const noexcept { return m_framesWithoutUtc; }

private:
    uplink::SidsSettings m_settings;
    FormOutlet& m_outlet;
    Roads m_roads;
    std::uint64_t m_framesWithoutUtc = 0;
};

} // namespace takahe::station
