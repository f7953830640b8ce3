// A recorded file is read whole and cut at FENDs; every part is a view into that one buffer.
#include "acquisition/kiss_file.h"

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_unescape.h"

#include <cstring>

namespace takahe::acquisition {

void forEachKissFilePart(std::span<const std::uint8_t> bytes,
                         const std::function<void(std::span<const std::uint8_t>)>& onPart) {
    const std::uint8_t* const end = bytes.data() + bytes.size();
    const auto nextFend = [end](const std::uint8_t* from) {
        const void* found = std::memchr(from, Fend, static_cast<std::size_t>(end - from));
        return found ? static_cast<const std::uint8_t*>(found) : end;
    };
    if (bytes.empty()) return;
    const std::uint8_t* open = nextFend(bytes.data());
    while (open != end) {
        const std::uint8_t* close = nextFend(open + 1);
        if (close == end) break; // what follows the last FEND is no frame
        if (close > open + 1) onPart({open + 1, close});
        open = close;
    }
}

void importKissBytes(std::span<const std::uint8_t> bytes, FrameHandler& handler) {
    forEachKissFilePart(
        bytes, [&handler](std::span<const std::uint8_t> part) { handler.handleFileFrame(part); });
}

} // namespace takahe::acquisition
