// Fetches a satellite's frames from the SatNOGS DB API on the calling thread: it drives a
// SatnogsDbFetch with a transport and the steady clock, hands each page to a receiver, and
// can be stopped from another thread between pages, during a wait and during a transfer.
#pragma once

#include "uplink/http_transport.h"
#include "uplink/satnogs_db_fetch.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace takahe::uplink {

// What a fetch tells its front-end (the window's worker, the command line, a test).
class SatnogsDbReceiver {
public:
    virtual ~SatnogsDbReceiver() = default;
    // One page's frames and skipped members in the order of the answer, and the counts so far.
    virtual void page(std::string_view pageUrl, const SatnogsDbPage& page,
                      const SatnogsDbProgress& progress) = 0;
    // The same page is asked for again after wait, for reason ("503 Service Unavailable").
    virtual void waiting(std::chrono::milliseconds wait, std::string_view reason) = 0;
};

enum class FetchEnd : std::uint8_t { Complete, Failed, Stopped };

struct SatnogsDbFetchResult {
    FetchEnd end = FetchEnd::Complete;
    std::string failure; // for Failed: names the page, never the token
    SatnogsDbProgress progress;
};

class SatnogsDbRunner {
public:
    // Without a transport, a CurlTransport with the limits' timeouts asks for the pages.
    explicit SatnogsDbRunner(SatnogsDbLimits limits = {},
                             std::unique_ptr<HttpTransport> transport = {});

    // Every page from the first to the last, a failure or a stop. settings are checked ones.
    [[nodiscard]] SatnogsDbFetchResult run(const SatnogsDbSettings& settings,
                                           const SatnogsDbSpan& span, SatnogsDbReceiver& receiver);
    // From any thread: run() ends as soon as it can, and every later run() at once.
    void stop();

private:
    [[nodiscard]] bool isStopped() const;
    // False when a stop came before until.
    [[nodiscard]] bool waitUntil(SteadyTime until);

    const SatnogsDbLimits m_limits;
    const std::unique_ptr<HttpTransport> m_transport;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopAsked;
    bool m_isStopped = false;
};

} // namespace takahe::uplink
