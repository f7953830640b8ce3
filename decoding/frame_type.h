// The four telemetry frame types, keyed by the byte at FrameBuffer[24].
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace takahe::decoding {

enum class FrameType : std::uint8_t { Obc = 1, Eps = 2, Adb = 3, Comms = 4 };

// Channel order (OBC, ADB, COMMS, EPS), which is not the order of the type bytes.
inline constexpr std::array<FrameType, 4> FrameTypesInChannelOrder{
    FrameType::Obc, FrameType::Adb, FrameType::Comms, FrameType::Eps};

[[nodiscard]] constexpr std::optional<FrameType> frameTypeFromByte(std::uint8_t byte) noexcept {
    if (byte >= 1 && byte <= 4) return static_cast<FrameType>(byte);
    return std::nullopt;
}

[[nodiscard]] constexpr std::string_view frameTypeName(FrameType type) noexcept {
    switch (type) {
    case FrameType::Obc:
        return "OBC";
    case FrameType::Eps:
        return "EPS";
    case FrameType::Adb:
        return "ADB";
    case FrameType::Comms:
        return "COMMS";
    }
    return "";
}

// Dense index 0..3 in channel order, for arrays kept per type.
[[nodiscard]] constexpr std::size_t frameTypeSlot(FrameType type) noexcept {
    switch (type) {
    case FrameType::Obc:
        return 0;
    case FrameType::Adb:
        return 1;
    case FrameType::Comms:
        return 2;
    case FrameType::Eps:
        return 3;
    }
    return 0;
}

} // namespace takahe::decoding
