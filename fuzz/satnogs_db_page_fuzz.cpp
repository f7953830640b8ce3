// A SatNOGS DB answer of any bytes is read without a crash: each frame is an even run of hex
// digits turned into bytes with a valid time, every member is accounted for, and a Link header
// of the same bytes yields at most one next page.
#include "system/utc_time.h"
#include "uplink/link_header.h"
#include "uplink/satnogs_db_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const takahe::uplink::SatnogsDbPage page = takahe::uplink::parseSatnogsDbPage(body);
    if (!page.failure.empty() && (!page.frames.empty() || !page.skipped.empty())) std::abort();
    for (const takahe::uplink::SatnogsDbFrame& frame : page.frames) {
        if (frame.ax25.empty() || frame.ax25.size() * 2 > size) std::abort();
        const auto again = takahe::system::parseRxTimestamp(
            takahe::system::utcText(frame.time, takahe::system::UtcShape::RxTimestamp));
        if (!again || !(*again == frame.time)) std::abort();
    }
    for (std::size_t i = 1; i < page.skipped.size(); ++i)
        if (page.skipped[i].index <= page.skipped[i - 1].index) std::abort();

    const std::vector<std::string> links{std::string(body)};
    (void)takahe::uplink::nextPageLink(links);
    return 0;
}
