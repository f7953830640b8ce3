/*
 * Replays a KISS recording through the file road's FrameHandler and returns the frames its tap was
 * handed. A throwaway sink and context are used. Source and tap are set before the bytes are
 * imported, so every frame carries the file road and path.
 */
#include "support/recording_sink.h"

#include "acquisition/frame_handler.h"
#include "acquisition/kiss_file.h"
#include "context/context.h"
#include "support/files.h"

#include <memory>

namespace takahe::test {

std::vector<TappedFrame> framesOfKissRecording(const std::filesystem::path& path) {
    // A Context is large; the heap keeps it off a test's stack.
    auto context = std::make_unique<context::Context>(decoding::Retention::LatestOnly);
    RecordingSink sink;
    RecordingFrameTap tap;
    acquisition::FrameHandler handler(*context, sink);
    handler.setSource(decoding::Road::KissFile, path.string());
    handler.setTap(&tap);
    const std::string bytes = readWholeFile(path);
    acquisition::importKissBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), handler);
    return tap.frames;
}

} // namespace takahe::test
