// Arbitrary bytes cut into arbitrary reads: the de-framer must give the same frames however
// the stream is split, and never hold more than one frame's worth of bytes.
#include "acquisition/kiss_deframer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using takahe::acquisition::KissDeframer;

namespace {

std::vector<std::vector<std::uint8_t>> frames(std::span<const std::uint8_t> stream,
                                              std::span<const std::uint8_t> splits) {
    KissDeframer deframer(KissDeframer::State::Collecting, 64);
    std::vector<std::vector<std::uint8_t>> out;
    const auto collect = [&out](std::span<const std::uint8_t> frame) {
        if (frame.empty() || frame.size() > 64) std::abort();
        out.emplace_back(frame.begin(), frame.end());
    };
    std::size_t at = 0;
    for (const std::uint8_t split : splits) {
        const std::size_t length = std::min<std::size_t>(split, stream.size() - at);
        deframer.feed(stream.subspan(at, length), collect);
        if (deframer.pendingBytes() > 64) std::abort();
        at += length;
    }
    deframer.feed(stream.subspan(at), collect);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many of the following bytes are read sizes.
    const std::size_t splitCount = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> splits(data + 1, splitCount);
    const std::span<const std::uint8_t> stream(data + 1 + splitCount, size - 1 - splitCount);
    if (frames(stream, splits) != frames(stream, {})) std::abort();
    return 0;
}
