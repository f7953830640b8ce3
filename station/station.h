// The one station every front end assembles (the window, takahe7-decode on files, live and as a
// station, takahe7-archive): the reception pipeline and the taps that conf.ini and the command
// line ask for, always in this order:
//   1. the recording: a live frame is on the disk before anything else can fail on it;
//   2. the archive, which commits at the end of each read;
//   3. the SiDS submission;
//   4. the watchers (status reports, views), in the order added;
//   5. the commit watchers, which look at the end of each read, after the archive committed.
// A front end owns its taps (their troubles are told in its own way) and puts each in its slot;
// a new road or tap is wired here, once.
#pragma once

#include "context/context.h"
#include "decoding/telemetry_sink.h"
#include "station/reception_pipeline.h"
#include "station/reception_tap.h"
#include "system/utc_time.h"

#include <vector>

namespace takahe::station {

class Station {
public:
    // The clock dates live frames and connections.
    Station(context::Context& context, decoding::TelemetrySink& sink,
            system::UtcClock clock = system::systemUtcClock());
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    [[nodiscard]] ReceptionPipeline& pipeline() noexcept { return m_pipeline; }
    [[nodiscard]] const ReceptionPipeline& pipeline() const noexcept { return m_pipeline; }

    // Each slot holds one tap, or none (null); each tap must outlive its use here.
    void setRecording(ReceptionTap* tap);
    void setArchive(ReceptionTap* tap);
    void setSubmission(ReceptionTap* tap);
    void addWatcher(ReceptionTap& tap);
    void removeWatcher(const ReceptionTap& tap);
    // Told of each frame and of the end of each read (a socket read, a file, a page) after every
    // other tap, and so after the archive has committed.
    void addCommitWatcher(ReceptionTap& tap);
    void removeCommitWatcher(const ReceptionTap& tap);

private:
    void wireInOrder();

    ReceptionPipeline m_pipeline;
    ReceptionTap* m_recording = nullptr;
    ReceptionTap* m_archive = nullptr;
    ReceptionTap* m_submission = nullptr;
    std::vector<ReceptionTap*> m_watchers;
    std::vector<ReceptionTap*> m_commitWatchers;
};

} // namespace takahe::station
