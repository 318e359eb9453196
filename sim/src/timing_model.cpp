// The timing commands that only keep and report a value, each where the
// profile announces its feature: a setter echoes what it stored. The delay
// and exposure setter and the FPS exposure setter are the telegram model's
// (the exposure drives the stream).
#include "sim/wire.h"
#include "stored_commands.h"

namespace sim {

namespace {

constexpr size_t kModulationCapsAt = 60;  // dwModulationCapsDESC in description 2's answer bytes

bool HasPowerDown(const DescriptionProfile& p) { return p.powerDownMode != 0; }
bool HasModulation(const DescriptionProfile& p) {
  return (p.generalCaps1 & kCapsDescription2) && (wire::GetLe32(p.description2 + kModulationCapsAt) & 1);
}
bool HasIntensifier(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsIntensified) != 0; }

// Both time bases in microseconds.
void Microseconds(const TelegramSettings&, uint8_t* value) {
  wire::PutLe16(value, 1);
  wire::PutLe16(value + 2, 1);
}
// No delay, the stream's power-up exposure (microseconds).
void PowerUpExposure(const TelegramSettings&, uint8_t* value) { wire::PutLe32(value + 4, 10000); }
// The first pair of the table as the single pair.
void PowerUpTable(const TelegramSettings& s, uint8_t* value) { PowerUpExposure(s, value); }
// FPS exposure mode 0 with the power-up exposure.
void PowerUpFps(const TelegramSettings&, uint8_t* value) { wire::PutLe32(value + 2, 10000); }
// Status 0 at 10 images a second (mHz) with the power-up exposure (ns).
void PowerUpFrameRate(const TelegramSettings&, uint8_t* value) {
  wire::PutLe32(value + 2, 10000);
  wire::PutLe32(value + 6, 10000000);
}
// The eight values of the image timing: 1..8.
void ImageTiming(const TelegramSettings&, uint8_t* value) {
  for (uint32_t i = 0; i < 8; ++i) wire::PutLe32(value + 4 * i, i + 1);
}

constexpr StoredCommand kTiming[] = {
    {.get = 0x0C12, .set = 0x0D12, .getName = "GET_TIMEBASE", .setName = "SET_TIMEBASE", .size = 4,
     .powerUp = Microseconds},
    {.get = 0x0112, .getName = "GET_DELAY_EXPOSURE_TIME", .size = 8, .powerUp = PowerUpExposure},
    {.get = 0x0A12, .set = 0x0B12, .getName = "GET_DELAY_EXPOSURE_TIME_TABLE",
     .setName = "SET_DELAY_EXPOSURE_TIME_TABLE", .size = 128, .powerUp = PowerUpTable},
    {.get = 0x0612, .getName = "GET_CAMERA_BUSY_STATUS", .size = 2},
    {.get = 0x0912, .getName = "GET_EXP_TRIG_SIGNAL_STATUS", .size = 2},
    {.get = 0x0E12, .set = 0x0F12, .getName = "GET_POWER_DOWN_MODE", .setName = "SET_POWER_DOWN_MODE", .size = 2,
     .present = HasPowerDown},
    {.get = 0x0712, .set = 0x0812, .getName = "GET_USER_POWER_DOWN_TIME", .setName = "SET_USER_POWER_DOWN_TIME",
     .size = 4, .present = HasPowerDown},
    {.get = 0x1312, .getName = "GET_FPS_EXPOSURE_MODE", .size = 6, .powerUp = PowerUpFps},
    {.get = 0x1512, .set = 0x1612, .getName = "GET_MODULATION_MODE", .setName = "SET_MODULATION_MODE", .size = 16,
     .present = HasModulation},
    {.get = 0x1712, .set = 0x1812, .getName = "GET_FRAMERATE", .setName = "SET_FRAMERATE", .size = 10,
     .powerUp = PowerUpFrameRate},
    {.get = 0x1C12, .set = 0x1D12, .getName = "GET_CAMERA_SYNC_MODE", .setName = "SET_CAMERA_SYNC_MODE", .size = 2},
    {.get = 0x1E12, .getName = "GET_IMAGE_TIMING", .size = 48, .powerUp = ImageTiming},
    {.get = 0x1F12, .set = 0x2012, .getName = "GET_FAST_TIMING_MODE", .setName = "SET_FAST_TIMING_MODE", .size = 10},
    {.get = 0x2112, .getName = "GET_SENSOR_SIGNAL_STATUS", .size = 16},
    {.get = 0x2212, .set = 0x2312, .getName = "GET_CMOS_LINETIMING", .setName = "SET_CMOS_LINETIMING", .size = 24},
    {.get = 0x2412, .set = 0x2512, .getName = "GET_CMOS_LINE_EXPOSURE_DELAY",
     .setName = "SET_CMOS_LINE_EXPOSURE_DELAY", .size = 24},
    {.get = 0x2812, .set = 0x2912, .getName = "GET_HW_LED_SIGNAL", .setName = "SET_HW_LED_SIGNAL", .size = 4},
    {.get = 0x3012, .set = 0x3112, .getName = "GET_INTENSIFIED_LOOP_COUNT", .setName = "SET_INTENSIFIED_LOOP_COUNT",
     .size = 4, .present = HasIntensifier},
};

}  // namespace

std::span<const StoredCommand> TimingCommands() { return kTiming; }

}  // namespace sim
