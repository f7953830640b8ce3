// Arbitrary conf.ini text: the parser must not crash, and a port is always 0..65535.
#include "context/config_ini.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config =
        takahe::context::parseConfigIni({reinterpret_cast<const char*>(data), size});
    if (config.tcpPort < 0 || config.tcpPort > 65535) std::abort();
    return 0;
}
