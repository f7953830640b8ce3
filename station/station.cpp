/*
 * Keeps one reception pipeline and rebuilds its tap list from scratch after every change, so the
 * order the header sets holds whatever the order of the calls. Each setter, add or remove first
 * stores or drops the pointer, then wireInOrder adds the three fixed slots, then the watchers,
 * then the commit watchers.
 */
#include "station/station.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace takahe::station {

Station::Station(context::Context& context, decoding::TelemetrySink& sink, system::UtcClock clock)
    : m_pipeline(context, sink, std::move(clock)) {
    wireInOrder();
}

void Station::setRecording(ReceptionTap* tap) {
    m_recording = tap;
    wireInOrder();
}

void Station::setArchive(ReceptionTap* tap) {
    m_archive = tap;
    wireInOrder();
}

void Station::setSubmission(ReceptionTap* tap) {
    m_submission = tap;
    wireInOrder();
}

void Station::addWatcher(ReceptionTap& tap) {
    m_watchers.push_back(&tap);
    wireInOrder();
}

void Station::removeWatcher(const ReceptionTap& tap) {
    std::erase(m_watchers, &tap);
    wireInOrder();
}

void Station::addCommitWatcher(ReceptionTap& tap) {
    m_commitWatchers.push_back(&tap);
    wireInOrder();
}

void Station::removeCommitWatcher(const ReceptionTap& tap) {
    std::erase(m_commitWatchers, &tap);
    wireInOrder();
}

void Station::wireInOrder() {
    // Clearing first means a replaced or removed tap never stays in the pipeline and no tap is
    // added twice.
    m_pipeline.clearTaps();
    for (ReceptionTap* tap : {m_recording, m_archive, m_submission})
        if (tap != nullptr) m_pipeline.addTap(*tap);
    for (ReceptionTap* tap : m_watchers) m_pipeline.addTap(*tap);
    for (ReceptionTap* tap : m_commitWatchers) m_pipeline.addTap(*tap);
}

} // namespace takahe::station
