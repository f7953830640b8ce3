// A TCP connection to a host and port, made with a bounded wait that a stop descriptor can cut.
#pragma once

#include "system/unique_fd.h"

#include <string>

namespace takahe::system {

struct TcpConnectResult {
    UniqueFd socket;        // connected and non-blocking; closed when the connection failed
    std::string error;      // the OS or resolver reason when it failed
    bool isStopped = false; // stopFd became readable before a connection was made
};

// Tries every address the host resolves to, in the resolver's order, each for at most
// timeoutMs; the reason of the last failure is kept. stopFd may be -1.
[[nodiscard]] TcpConnectResult connectTcp(const std::string& host, const std::string& port,
                                          int stopFd, int timeoutMs);

} // namespace takahe::system
