// Copies, since a mission frame's bytes live only during its visit.
#include "archive_test_frames.h"

#include "decoding/frame_buffer.h"
#include "decoding/frame_type_table.h"

#include <cstdio>
#include <cstdlib>

namespace takahe::test {
namespace {

// The telemetry frames the frame handler decodes: a known type byte and at least 45 bytes.
std::optional<decoding::FrameType> telemetryType(const std::vector<std::uint8_t>& ax25) {
    // Bytes of a decodable frame. The type byte is read one place earlier than FrameTypeIndex
    // because ax25 lacks the leading KISS command byte, which the full frame buffer holds at index
    // 0.
    constexpr std::size_t MinimumAx25Bytes = 45;
    if (ax25.size() < MinimumAx25Bytes) return std::nullopt;
    return decoding::frameTypeFromByte(ax25[decoding::FrameTypeIndex - 1]);
}

} // namespace

archive::ArchivedFrame OwnedFrame::view() const {
    // The type is worked out from the bytes on each call, so resizing ax25 changes it.
    return {ax25, kissCommand, rxTimestamp, utcMs, road, source, telemetryType(ax25), repairedBits};
}

// Byte 0 of each generated frame becomes the KISS command and the rest the AX.25 bytes. The time
// and its text come from receivedMs. Every frame gets the KISS file road, with the pass recording
// as its source.
std::vector<OwnedFrame> missionFrames(const MissionSettings& settings) {
    std::vector<OwnedFrame> frames;
    frames.reserve(settings.frameCount);
    forEachMissionFrame(settings, [&frames](const MissionFrame& frame) {
        frames.push_back({{frame.frame.begin() + 1, frame.frame.end()},
                          frame.frame[0],
                          rxTimestampText(frame.receivedMs),
                          static_cast<std::int64_t>(frame.receivedMs),
                          decoding::Road::KissFile,
                          frame.recording});
    });
    return frames;
}

OwnedFrame otherFrame(std::int64_t utcMs, std::uint8_t fill) {
    // 20 bytes of `fill` with KISS command 0, heard live at utcMs.
    return {std::vector<std::uint8_t>(20, fill),
            0,
            rxTimestampText(static_cast<std::uint64_t>(utcMs)),
            utcMs,
            decoding::Road::Live,
            "localhost:8001"};
}

// Any error aborts the whole test process. A single commit after all adds makes the frames visible
// to other connections.
std::vector<archive::AddOutcome> addAll(archive::Archive& store,
                                        const std::vector<OwnedFrame>& frames) {
    std::vector<archive::AddOutcome> outcomes;
    for (const OwnedFrame& frame : frames) {
        const auto outcome = store.add(frame.view());
        if (!outcome) {
            std::fprintf(stderr, "add failed: %s\n", outcome.error().message.c_str());
            std::abort();
        }
        outcomes.push_back(outcome.value());
    }
    if (const auto committed = store.commit(); !committed) {
        std::fprintf(stderr, "commit failed: %s\n", committed.error().message.c_str());
        std::abort();
    }
    return outcomes;
}

// Aborts on failure, otherwise moves the opened archive out.
archive::Archive openOrFail(const std::filesystem::path& path,
                            const archive::ArchiveOptions& options) {
    auto opened = archive::Archive::open(path, options);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", opened.error().message.c_str());
        std::abort();
    }
    return std::move(opened).value();
}

} // namespace takahe::test
