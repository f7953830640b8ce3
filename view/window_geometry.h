// Where every control of the main window stands, in twips as the form was laid out, and the
// rule that places the 94 channel rows. Converted to pixels at 15 twips a pixel (96 dpi).
#pragma once

#include "decoding/channel_table.h"
#include "decoding/frame_type.h"

#include <QRect>
#include <QSize>
#include <array>
#include <string_view>

namespace takahe::view {

inline constexpr int TwipsPerPixel = 15;

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

[[nodiscard]] constexpr QRect toPixels(TwipsRect twips) noexcept {
    return {twips.left / TwipsPerPixel, twips.top / TwipsPerPixel, twips.width / TwipsPerPixel,
            twips.height / TwipsPerPixel};
}

inline constexpr int ClientWidthTwips = 11025;
// With the archive's line under the chart and the station's status bar at the foot, both added
// to the form.
inline constexpr int ClientHeightTwips = 13095;
inline constexpr QSize ClientSizePixels{ClientWidthTwips / TwipsPerPixel,
                                        ClientHeightTwips / TwipsPerPixel};

struct ControlPlacement {
    std::string_view objectName;
    TwipsRect twips; // from the top left of the parent's client area
};

// Controls of the window, of the tab control (measured from the tab control's own top left,
// tab headers included) and of the chart frame.
inline constexpr std::array ControlPlacements{
    ControlPlacement{"Check5", {120, 120, 1215, 255}},
    ControlPlacement{"Shape10", {1560, 180, 255, 135}},
    ControlPlacement{"Label2", {1920, 120, 4215, 255}},
    ControlPlacement{"Label5", {6000, 120, 4455, 255}},
    ControlPlacement{"SSTab1", {120, 480, 10815, 6015}},
    ControlPlacement{"SpanLabel", {120, 6600, 495, 255}},
    ControlPlacement{"SpanChooser", {675, 6555, 2400, 330}},
    // The sound card in the span row's free middle: the top row's controls keep their places.
    ControlPlacement{"SoundCardBox", {3240, 6600, 1215, 255}},
    ControlPlacement{"AudioLevel", {4560, 6645, 1560, 180}},
    ControlPlacement{"Label4", {6240, 6600, 4575, 255}},
    ControlPlacement{"Frame1", {120, 6960, 10815, 4935}},
    // Below the chart frame everything moves with its height.
    ControlPlacement{"ArchiveLine", {120, 11940, 10815, 255}},
    ControlPlacement{"Command1", {120, 12270, 495, 315}},
    ControlPlacement{"Text4", {720, 12270, 7575, 285}},
    ControlPlacement{"Text2", {8520, 12270, 975, 285}},
    ControlPlacement{"HScroll1", {9600, 12270, 1335, 375}},
    ControlPlacement{"StationStatus", {120, 12690, 10815, 315}},
    // on the tab control
    ControlPlacement{"Frame2", {120, 480, 10455, 1575}},
    ControlPlacement{"Frame3", {120, 2160, 10455, 1575}},
    ControlPlacement{"COMM", {120, 3840, 10455, 2055}},
    ControlPlacement{"Frame4", {120, 480, 10455, 5415}},
    ControlPlacement{"Text5", {120, 360, 10575, 5535}},
    // in the chart frame
    ControlPlacement{"MSChart1", {120, 240, 10575, 4575}},
    ControlPlacement{"Check1", {10080, 4560, 375, 255}},
};

// The chart frame gives up height first when the screen is too small for the window, down to
// this: a chart that still shows its axes, legend and a readable trace.
inline constexpr int SmallestChartFramePx = 150;

// The placement of a control in the table; a name missing from it is a programming error.
[[nodiscard]] constexpr TwipsRect controlTwips(std::string_view objectName) noexcept {
    for (const ControlPlacement& placement : ControlPlacements)
        if (placement.objectName == objectName) return placement.twips;
    return {0, 0, 0, 0};
}

inline constexpr std::array<std::string_view, 3> TabCaptions{"OBC / ADB / COMMS", "EPS", "debug"};

struct ChannelFrame {
    std::string_view objectName;
    std::string_view caption;
    decoding::FrameType type; // the frame holds this type's channel range
    int tab;
    bool isCaptionBold;
};

inline constexpr std::array ChannelFrames{
    ChannelFrame{"Frame2", "OBC Telemetry", decoding::FrameType::Obc, 0, true},
    ChannelFrame{"Frame3", "ADB Telemetry", decoding::FrameType::Adb, 0, true},
    ChannelFrame{"COMM", "COMMS Telemetry", decoding::FrameType::Comms, 0, true},
    ChannelFrame{"Frame4", "Frame4", decoding::FrameType::Eps, 1, false},
};

struct ChannelRowTwips {
    TwipsRect option;
    TwipsRect valueBox;
    TwipsRect unitLabel;
};

// Three channels a line; from the third line on, the lines sit 120 twips lower.
[[nodiscard]] constexpr ChannelRowTwips channelRowTwips(int slot) noexcept {
    constexpr int ColumnStep = 3480;
    const int line = slot / 3;
    const int column = slot % 3;
    const int top = 360 + 240 * line + (line >= 2 ? 120 : 0);
    return {{120 + ColumnStep * column, top, 1815, 255},
            {2040 + ColumnStep * column, top, 735, 285},
            {2880 + ColumnStep * column, top, 495, 255}};
}

namespace detail {
consteval bool isWholePixels(TwipsRect twips) {
    return twips.left % TwipsPerPixel == 0 && twips.top % TwipsPerPixel == 0 &&
           twips.width % TwipsPerPixel == 0 && twips.height % TwipsPerPixel == 0;
}
consteval bool placementsConvertExactly() {
    for (const ControlPlacement& placement : ControlPlacements)
        if (!isWholePixels(placement.twips)) return false;
    for (int slot = 0; slot < decoding::ChannelCount; ++slot) {
        const ChannelRowTwips row = channelRowTwips(slot);
        if (!isWholePixels(row.option) || !isWholePixels(row.valueBox) ||
            !isWholePixels(row.unitLabel))
            return false;
    }
    return true;
}
consteval bool placementNamesAreUnique() {
    for (std::size_t i = 0; i < ControlPlacements.size(); ++i)
        for (std::size_t j = i + 1; j < ControlPlacements.size(); ++j)
            if (ControlPlacements[i].objectName == ControlPlacements[j].objectName) return false;
    return true;
}
} // namespace detail
static_assert(detail::placementsConvertExactly(), "a place falls between two pixels");
static_assert(detail::placementNamesAreUnique(), "a control is placed twice");

} // namespace takahe::view
