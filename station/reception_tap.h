// A consumer of received frames on the one reception pipeline: it sees every data frame of
// every road, and the moments a consumer keeping files or a network queue cares about.
#pragma once

#include "acquisition/frame_tap.h"

#include <chrono>
#include <string_view>

namespace takahe::station {

struct ConnectionStart {
    std::string_view source; // "HOST:PORT"
    std::chrono::system_clock::time_point start;
};

class ReceptionTap : public acquisition::FrameTap {
public:
    // A connection to a KISS server was made; live frames follow.
    virtual void connectionOpened(const ConnectionStart& /*connection*/) {}
    // The frames of one socket read, one imported file or one fetched page have all been
    // handed on: the moment to put them on the disk.
    virtual void readEnded() {}
    // The connection ended, however it ended.
    virtual void connectionEnded() {}
};

} // namespace takahe::station
