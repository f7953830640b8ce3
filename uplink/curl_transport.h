// The one HttpTransport that goes on the network, through libcurl.
#pragma once

#include "uplink/http_transport.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace takahe::uplink {

struct TransferTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds request{30000}; // the whole exchange, redirects included
};

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(TransferTimeouts timeouts = {});
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    [[nodiscard]] HttpResponse perform(const HttpRequest& request) override;
    void stop() override;

private:
    class Handle; // libcurl's easy handle and what one exchange collects
    std::atomic<bool> m_isStopped = false;
    std::unique_ptr<Handle> m_handle;
};

} // namespace takahe::uplink
