// The SiDS front-end both programs share: which frames go, with which timestamp and body.
#include "station/submission_tap.h"
#include "support/kiss_frames.h"
#include "system/utc_time.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace takahe::test {
namespace {

using decoding::FrameType;
using decoding::Road;

// Keeps each body the tap sends, in the order sent, so a case can count the sends and compare
// their text.
class KeptForms final : public station::FormOutlet {
public:
    void send(std::string formBody) override { bodies.push_back(std::move(formBody)); }
    std::vector<std::string> bodies;
};

// obcAx25Frame(1) as the form writes it.
constexpr std::string_view ObcFrameHex =
    "10171E252C333A41484F161D242B323940474E151C232A0101C00000DB00000E10000151800300FB0F0CE4007B";

// Every expected body is built from these settings: 99999 and ZL1ABC appear as given. The position
// is written with hemisphere letters, so -36.8485 becomes 36.8485S and 174.7633 becomes 174.7633E.
const uplink::SidsSettings Station{"http://127.0.0.1/api/telemetry/", 99999, "ZL1ABC", -36.8485,
                                   174.7633};

// Dated as the frame handler dates it: with the time of a full UTC RxTimestamp, none for free
// text.
acquisition::ReceivedFrame frameOf(Road road, std::string_view rxTimestamp,
                                   std::optional<FrameType> type, const Bytes& ax25) {
    // utcMs stays empty when parseRxTimestamp yields nothing, as for the empty and free-text
    // cases. The tap then counts the frame as without UTC and does not send it.
    std::optional<std::int64_t> utcMs;
    if (const std::optional<system::UtcTime> time = system::parseRxTimestamp(rxTimestamp))
        utcMs = system::millisecondsOf(*time);
    return {road, "source", 0, ax25, rxTimestamp, utcMs, type};
}

// One row per case: the roads the tap takes, the road the frame arrives on, and its timestamp text
// and type. It also holds what should follow: whether one form goes out, whether the frame is
// counted without UTC, and the encoded timestamp expected in the body.
struct OfferCase {
    std::string_view name;
    station::SubmissionTap::Roads roads;
    Road road;
    std::string_view rxTimestamp;
    std::optional<FrameType> type;
    bool isSent;
    bool isWithoutUtc;
    std::string_view sidsTimestamp = {}; // as the form carries it, where sent
};

// Lets GoogleTest name a failing case by its name field instead of dumping its bytes.
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class SubmissionOffer : public testing::TestWithParam<OfferCase> {};

TEST_P(SubmissionOffer, SendsTelemetryOfItsRoadsDatedInUtc) {
    const OfferCase& c = GetParam();
    KeptForms forms;
    station::SubmissionTap tap(Station, forms, c.roads);
    const Bytes ax25 = obcAx25Frame(1);
    // Each case offers exactly one frame, so at most one body and at most one frame without UTC
    // can result.
    tap.frameReceived(frameOf(c.road, c.rxTimestamp, c.type, ax25));

    // ASSERT stops the case here when nothing was sent, before bodies[0] is read.
    ASSERT_EQ(forms.bodies.size(), c.isSent ? 1U : 0U);
    EXPECT_EQ(tap.framesWithoutUtc(), c.isWithoutUtc ? 1U : 0U);
    if (c.isSent) {
        // The timestamp is sent URL-encoded in ISO form: 2026-11-03 14:02:17.250 becomes
        // 2026-11-03T14%3A02%3A17.250Z. Any trailing " UTC" is dropped, a T and Z are added, and
        // colons become %3A.
        EXPECT_EQ(forms.bodies[0],
                  "noradID=99999&source=ZL1ABC&timestamp=" + std::string(c.sidsTimestamp) +
                      "&frame=" + std::string(ObcFrameHex) +
                      "&locator=longLat&longitude=174.7633E&latitude=36.8485S");
    }
}

// A Live tap sends typed frames from Live and Audio but not from KissFile. An All tap also sends
// KissFile and SatnogsExport frames. A frame with no type is neither sent nor counted. An empty or
// free-text time is counted without UTC and not sent.
INSTANTIATE_TEST_SUITE_P(
    Frames, SubmissionOffer,
    testing::Values(OfferCase{"LiveTelemetry", station::SubmissionTap::Roads::Live, Road::Live,
                              "2026-11-03 14:02:17.250", FrameType::Obc, true, false,
                              "2026-11-03T14%3A02%3A17.250Z"},
                    OfferCase{"LiveNotTelemetry", station::SubmissionTap::Roads::Live, Road::Live,
                              "2026-11-03 14:02:17.250", std::nullopt, false, false},
                    OfferCase{"HeardFromTheSoundCard", station::SubmissionTap::Roads::Live,
                              Road::Audio, "2026-11-03 14:02:17.250 UTC", FrameType::Obc, true,
                              false, "2026-11-03T14%3A02%3A17.250Z"},
                    OfferCase{"ImportedWhereOnlyLiveGoes", station::SubmissionTap::Roads::Live,
                              Road::KissFile, "2026-11-03 14:02:17.250 UTC", FrameType::Eps, false,
                              false},
                    OfferCase{"ImportedKiss", station::SubmissionTap::Roads::All, Road::KissFile,
                              "2026-11-03 14:02:17.250 UTC", FrameType::Eps, true, false,
                              "2026-11-03T14%3A02%3A17.250Z"},
                    OfferCase{"ImportedExport", station::SubmissionTap::Roads::All,
                              Road::SatnogsExport, "2026-11-03 14:02:17.000 UTC", FrameType::Adb,
                              true, false, "2026-11-03T14%3A02%3A17.000Z"},
                    OfferCase{"NoTimeYet", station::SubmissionTap::Roads::All, Road::KissFile, "",
                              FrameType::Comms, false, true},
                    OfferCase{"FreeTextTime", station::SubmissionTap::Roads::All, Road::KissFile,
                              "pass of 3 November UTC", FrameType::Comms, false, true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
} // namespace takahe::test
