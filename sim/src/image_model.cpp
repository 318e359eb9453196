// The image and interface commands that only report or keep a value: the
// bit alignment, the hot-pixel correction mode (where the description
// announces it), the colour settings, the secondary interface's output
// format, the white balance and the HD-SDI playback with its position.
#include "stored_commands.h"

namespace sim {

namespace {

constexpr uint32_t kCapsHotPixelCorrection = 0x40;

bool HasHotPixelCorrection(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsHotPixelCorrection) != 0; }

constexpr StoredCommand kImage[] = {
    {.get = 0x0915, .set = 0x0A15, .getName = "GET_BIT_ALIGNMENT", .setName = "SET_BIT_ALIGNMENT", .size = 2},
    {.get = 0x1E11,
     .set = 0x1F11,
     .getName = "GET_HOT_PIXEL_CORRECTION_MODE",
     .setName = "SET_HOT_PIXEL_CORRECTION_MODE",
     .size = 2,
     .present = HasHotPixelCorrection},
    {.get = 0x1015,
     .set = 0x1115,
     .getName = "GET_COLOR_SETTINGS",
     .setName = "SET_COLOR_SETTINGS",
     .size = 34,
     .getRequestSize = 7},
    {.get = 0x1116,
     .set = 0x1016,
     .getName = "GET_INTERFACE_OUTPUT_FORMAT",
     .setName = "SET_INTERFACE_OUTPUT_FORMAT",
     .size = 8,
     .getRequestSize = 7},
    // Commands that the camera only acknowledges: their parameters are kept
    // and answered back.
    {.get = 0x1215, .getName = "DO_WHITE_BALANCE", .size = 10, .getRequestSize = 15},
    {.get = 0x0B15, .getName = "PLAY_IMAGES_FROM_SEGMENT", .size = 20, .getRequestSize = 25},
    {.get = 0x0C15, .getName = "GET_PLAY_POSITION", .size = 6},
};

}  // namespace

std::span<const StoredCommand> ImageCommands() { return kImage; }

}  // namespace sim
