// The sensor commands that only keep and report a value, each where the
// profile announces its feature: a setter echoes what it stored.
#include <cstring>

#include "sim/wire.h"
#include "stored_commands.h"

namespace sim {

namespace {

// Each mask is a single bit of the profile's generalCaps1; the Has tests below decide whether
// RunStoredCommand answers a row or reports kErrNotSupported.
constexpr uint32_t kCapsNoiseFilter = 0x00000001;
constexpr uint32_t kCapsCdiMode = 0x00010000;
constexpr uint32_t kCapsCoolingSetpoints = 0x02000000;

bool HasNoiseFilter(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsNoiseFilter) != 0; }
bool HasCdiMode(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsCdiMode) != 0; }
bool HasCoolingSetpoints(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsCoolingSetpoints) != 0; }
bool HasIntensifier(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsIntensified) != 0; }
bool HasOffsetRegulation(const DescriptionProfile& p) { return p.offsetRegulation != 0; }
// One sign of cooling is enough: a default setpoint other than 0, a usable range or a setpoint
// table. The range must span more than one step, so min 0 with max 1 does not count while min 0
// with max 2 does.
bool HasCooling(const DescriptionProfile& p) {
  return p.defaultCoolSet != 0 || p.minCoolSet + 1 < p.maxCoolSet || HasCoolingSetpoints(p);
}

// Two 16-bit ones fill the four bytes that the row declares.
void Binning(const TelegramSettings&, uint8_t* value) {
  wire::PutLe16(value, 1);
  wire::PutLe16(value + 2, 1);
}
// The first entry of the profile's list is the power-up choice, as in ConversionFactor below.
void PixelRate(const TelegramSettings& s, uint8_t* value) { wire::PutLe32(value, s.profile.pixelRate[0]); }
void ConversionFactor(const TelegramSettings& s, uint8_t* value) { wire::PutLe16(value, s.profile.convFact[0]); }
void OneAdc(const TelegramSettings&, uint8_t* value) { wire::PutLe16(value, 1); }
// The cast keeps the two's complement pattern of a setpoint below zero: -5 is stored as 0xFFFB.
void DefaultCoolSet(const TelegramSettings& s, uint8_t* value) {
  wire::PutLe16(value, static_cast<uint16_t>(s.profile.defaultCoolSet));
}

// A word the camera does not use, the count, ten setpoints.
void CoolingSetpoints(const TelegramSettings& s, uint8_t* value) {
  // Bytes 0 and 1 keep the zeros that PowerUpStoredCommands put there. All ten setpoints are
  // written whatever the count says; the last starts at 4 + 2 * 9 = 22 and ends the value at 24
  // bytes, the row's size.
  wire::PutLe16(value + 2, s.profile.coolingSetpointCount);
  for (int i = 0; i < 10; ++i) wire::PutLe16(value + 4 + 2 * i, static_cast<uint16_t>(s.profile.coolingSetpoints[i]));
}

// The count, then ten records of 26 bytes.
void LookupTables(const TelegramSettings& s, uint8_t* value) {
  // The size in the row follows from this layout: 2 + 10 * 26 = 262 bytes. Record 9 starts at 236
  // and ends exactly there, so a longer record needs a larger size too.
  wire::PutLe16(value, s.profile.lookupTableCount);
  for (int i = 0; i < 10; ++i) {
    const LookupTableProfile& t = s.profile.lookupTables[i];
    uint8_t* record = value + 2 + 26 * i;
    // The array is copied whole, with no terminator added; the numbers behind it start at byte 20
    // of the record.
    std::memcpy(record, t.description, sizeof t.description);
    wire::PutLe16(record + 20, t.identifier);
    record[22] = t.inputWidth;
    record[23] = t.outputWidth;
    wire::PutLe16(record + 24, t.format);
  }
}

// The identity, as nine numbers of eight characters.
void IdentityMatrix(const TelegramSettings&, uint8_t* value) {
  // In a 3 by 3 matrix stored row by row the diagonal is at 0, 4 and 8, the multiples of 4. Each
  // text is exactly eight characters and goes in without its terminator, which gives the row's 72
  // bytes.
  for (int i = 0; i < 9; ++i) std::memcpy(value + 8 * i, i % 4 == 0 ? "  1.0000" : "  0.0000", 8);
}

// A row's size must cover what its powerUp writes, since the function gets a buffer of just that
// many bytes. Rows without powerUp start as zeros, rows without set are read only, and rows
// without present exist on every camera. No code may appear twice, because the lookup stops at the
// first match.
constexpr StoredCommand kSensor[] = {
    {.get = 0x0411, .set = 0x0511, .getName = "GET_BINNING", .setName = "SET_BINNING", .size = 4, .powerUp = Binning},
    {.get = 0x0611,
     .set = 0x0711,
     .getName = "GET_PIXELRATE",
     .setName = "SET_PIXELRATE",
     .size = 4,
     .powerUp = PixelRate},
    {.get = 0x0811,
     .set = 0x0911,
     .getName = "GET_CONVERSION_FACTOR",
     .setName = "SET_CONVERSION_FACTOR",
     .size = 2,
     .powerUp = ConversionFactor},
    {.get = 0x0C11,
     .set = 0x0D11,
     .getName = "GET_ADC_OPERATION",
     .setName = "SET_ADC_OPERATION",
     .size = 2,
     .powerUp = OneAdc},
    {.get = 0x1011,
     .set = 0x1111,
     .getName = "GET_COOLING_SETPOINT_TEMPERATURE",
     .setName = "SET_COOLING_SETPOINT_TEMPERATURE",
     .size = 2,
     .powerUp = DefaultCoolSet,
     .present = HasCooling},
    {.get = 0x1211,
     .set = 0x1311,
     .getName = "GET_OFFSET_MODE",
     .setName = "SET_OFFSET_MODE",
     .size = 2,
     .present = HasOffsetRegulation},
    {.get = 0x1411, .set = 0x1511, .getName = "GET_SENSOR_FORMAT", .setName = "SET_SENSOR_FORMAT", .size = 2},
    {.get = 0x1911,
     .set = 0x1A11,
     .getName = "GET_NOISE_FILTER_MODE",
     .setName = "SET_NOISE_FILTER_MODE",
     .size = 2,
     .present = HasNoiseFilter},
    {.get = 0x2711, .set = 0x2811, .getName = "GET_BAYER_MULTIPLIER", .setName = "SET_BAYER_MULTIPLIER", .size = 10},
    {.get = 0x2911, .getName = "GET_COLOR_CORRECTION_MATRIX", .size = 72, .powerUp = IdentityMatrix},
    {.get = 0x2C11, .set = 0x2D11, .getName = "GET_DSNU_ADJUST_MODE", .setName = "SET_DSNU_ADJUST_MODE", .size = 4},
    {.get = 0x2F11,
     .set = 0x3011,
     .getName = "GET_CDI_MODE",
     .setName = "SET_CDI_MODE",
     .size = 4,
     .present = HasCdiMode},
    {.get = 0x3111, .getName = "GET_LOOKUPTABLE_INFO", .size = 262, .powerUp = LookupTables},
    {.get = 0x3211, .set = 0x3311, .getName = "GET_LOOKUPTABLE", .setName = "SET_LOOKUPTABLE", .size = 4},
    {.get = 0x3711,
     .getName = "GET_COOLING_SETPOINTS",
     .size = 24,
     .getRequestSize = 7,
     .powerUp = CoolingSetpoints,
     .present = HasCoolingSetpoints},
    {.get = 0x3811,
     .set = 0x3911,
     .getName = "GET_INTENSIFIED_MCP",
     .setName = "SET_INTENSIFIED_MCP",
     .size = 16,
     .present = HasIntensifier},
    {.get = 0x3A11,
     .set = 0x3B11,
     .getName = "GET_INTENSIFIED_GATING_MODE",
     .setName = "SET_INTENSIFIED_GATING_MODE",
     .size = 4,
     .present = HasIntensifier},
};

}  // namespace

// The span points at a constant array with static lifetime, so pointers to its rows stay valid.
std::span<const StoredCommand> SensorCommands() { return kSensor; }

}  // namespace sim
