// The service manager's end of sd_notify, played by a test: an AF_UNIX datagram socket in a
// fresh folder, named to the process (or a child) in NOTIFY_SOCKET as systemd names its socket
// to a service. Like the manager, it reads every datagram as it comes: a datagram socket holds
// only a few, and a sender whose datagrams are not read would wait.
#pragma once

#include "support/files.h"
#include "system/unique_fd.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace takahe::test {

class ServiceManagerSocket {
public:
    // Bound and read at once; isListening() is false when that failed.
    ServiceManagerSocket();
    ~ServiceManagerSocket();
    ServiceManagerSocket(const ServiceManagerSocket&) = delete;
    ServiceManagerSocket& operator=(const ServiceManagerSocket&) = delete;

    [[nodiscard]] bool isListening() const noexcept { return m_socket.isOpen(); }
    // What NOTIFY_SOCKET must say.
    [[nodiscard]] std::string path() const { return (m_folder / "notify").string(); }

    // Every datagram received so far, in order; one that sd_notify has returned from is among
    // them.
    [[nodiscard]] std::vector<std::string> received();

private:
    void takeWaiting(); // needs m_mutex
    void readUntilStopped();

    TemporaryFolder m_folder;
    system::UniqueFd m_socket;
    system::UniqueFd m_stopEvent;
    std::mutex m_mutex;
    std::vector<std::string> m_datagrams;
    std::thread m_reader;
};

} // namespace takahe::test
