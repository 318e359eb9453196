// The Ovrix convenience functions: common camera settings and the camera's
// Camera Link serial port over named features. They keep no state but the
// serial bytes read from the camera that no caller has taken yet.
#include <algorithm>

#include "exports/export_checks.h"
#include "features/serial_pending.h"

using namespace gev;

namespace {

constexpr uint32_t kWidthNotMultipleOf4 = 3;
// Bit 3 of "StatusCLSerial"; OvrixGetClinkStatus hands out the same bit as status[2].
constexpr uint32_t kClStatusTxFull = 0x8;

// Slot check and the pointers the call writes.
template <class... P>
uint32_t Check(uint8_t camera, P*... pointers) {
  // A slot error takes precedence over a null pointer. With no pointers the fold below is true, so
  // Check(camera) tests the slot alone.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  return ((pointers != nullptr) && ...) ? 0 : GEV_STATUS_INVALID_PARAMETER;
}

uint32_t Integer(uint8_t camera, const char* name, int64_t* value) {
  return GEVGetFeatureInteger(camera, name, value);
}

// A Boolean feature that must exist (its value is not used).
uint32_t Gate(uint8_t camera, const char* name, uint32_t missing) {
  uint32_t value = 0;
  const uint32_t status = GEVGetFeatureBoolean(camera, name, &value);
  // Only GEV_ERR_NO_FEATURE is turned into the caller's code; other errors pass through unchanged,
  // and 0 means the feature could be read.
  return status == GEV_ERR_NO_FEATURE ? missing : status;
}

uint32_t Parameter(uint8_t camera, const char* name, FeatureParameter* p) {
  return GEVGetFeatureParameter(camera, name, p);
}

template <class Out>
uint32_t ReadLow(uint8_t camera, const char* name, Out* out) {
  int64_t v = 0;
  // *out is written only after a successful read. The cast keeps the low bits of the 64-bit value:
  // 70000 read into a uint16_t gives 4464.
  if (uint32_t status = Integer(camera, name, &v)) return status;
  *out = static_cast<Out>(v);
  return 0;
}

// The named feature's value behind a gate.
template <class Out>
uint32_t ReadGated(uint8_t camera, const char* gate, uint32_t missing, const char* name, Out* out) {
  if (uint32_t status = Check(camera, out)) return status;
  if (uint32_t status = Gate(camera, gate, missing)) return status;
  return ReadLow(camera, name, out);
}

// The upper limit of the feature's parameter record applied to value.
uint32_t WriteBelowMaximum(uint8_t camera, const char* gate, uint32_t missing, const char* name, int64_t value) {
  if (uint32_t status = Check(camera)) return status;
  if (uint32_t status = Gate(camera, gate, missing)) return status;
  FeatureParameter p;
  if (uint32_t status = Parameter(camera, name, &p)) return status;
  // A value above the maximum is lowered, not refused: 200 with a maximum of 63 writes 63 and
  // returns the status of that write. The minimum is not applied here, so a value below it goes to
  // the feature as it is.
  return GEVSetFeatureInteger(camera, name, std::min(value, p.maximum));
}

template <class Out>
uint32_t MinMax(uint8_t camera, const char* gate, uint32_t missing, const char* name, Out* minimum, Out* maximum) {
  if (uint32_t status = Check(camera, minimum, maximum)) return status;
  if (uint32_t status = Gate(camera, gate, missing)) return status;
  FeatureParameter p;
  // Both limits come from one record, so on an error neither output has been written.
  if (uint32_t status = Parameter(camera, name, &p)) return status;
  *minimum = static_cast<Out>(p.minimum);
  *maximum = static_cast<Out>(p.maximum);
  return 0;
}

uint32_t SetAuto(uint8_t camera, const char* name, uint32_t missing, uint8_t on) {
  if (uint32_t status = Check(camera)) return status;
  // The switch is its own gate: the feature that must exist is the one written below.
  if (uint32_t status = Gate(camera, name, missing)) return status;
  FeatureParameter p;
  if (uint32_t status = Parameter(camera, name, &p)) return status;
  // The feature's own on and off values are written, which need not be 1 and 0. Any nonzero on
  // selects onValue.
  return GEVSetFeatureBoolean(camera, name, on ? p.onValue : p.offValue);
}

// The packed "LUTEntry" value that holds table entry index: k entries of 8
// bits per value, k the increment of "LUTIndex" (1 to 4; others refused).
uint32_t LutValue(uint8_t camera, uint16_t index, uint32_t* byte, int64_t* value) {
  FeatureParameter p;
  if (uint32_t status = Parameter(camera, "LUTIndex", &p)) return status;
  const int32_t k = p.increment;
  // The lower bound keeps the modulo below from dividing by zero; the upper one is the number of
  // 8-bit entries that fit the 32-bit value OvrixSetLut writes back.
  if (k < 1 || k > 4) return GEV_ERR_NOT_SUPPORTED;
  *byte = static_cast<uint32_t>(index % k);
  // The index is rounded down to the start of its group. With k = 4, index 10 gives byte 2 and
  // "LUTIndex" 8. "LUTIndex" stays there afterwards, and OvrixSetLut relies on that for its write.
  if (uint32_t status = GEVSetFeatureInteger(camera, "LUTIndex", index - *byte)) return status;
  return Integer(camera, "LUTEntry", value);
}

}  // namespace

OLKTESSEL_API uint32_t OvrixGetVideoWindow(uint8_t camera, uint16_t* x, uint16_t* y, uint16_t* width,
                                           uint16_t* height) {
  if (uint32_t status = Check(camera, x, y, width, height)) return status;
  // The outputs are filled one by one, so when a later read fails the earlier ones already hold
  // new values.
  if (uint32_t status = ReadLow(camera, "Width", width)) return status;
  if (uint32_t status = ReadLow(camera, "Height", height)) return status;
  if (uint32_t status = ReadLow(camera, "OffsetX", x)) return status;
  return ReadLow(camera, "OffsetY", y);
}

OLKTESSEL_API uint32_t OvrixSetVideoWindow(uint8_t camera, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  if (uint32_t status = Check(camera)) return status;
  // Tested before the first write, so a refused width leaves the camera's window as it was.
  if (width % 4 != 0) return kWidthNotMultipleOf4;
  // Four separate writes, size before offsets. The first failure ends the sequence and the values
  // already written stay in effect.
  if (uint32_t status = GEVSetFeatureInteger(camera, "Width", width)) return status;
  if (uint32_t status = GEVSetFeatureInteger(camera, "Height", height)) return status;
  if (uint32_t status = GEVSetFeatureInteger(camera, "OffsetX", x)) return status;
  return GEVSetFeatureInteger(camera, "OffsetY", y);
}

OLKTESSEL_API uint32_t OvrixGetLut(uint8_t camera, uint16_t index, uint8_t* value) {
  if (uint32_t status = Check(camera, value)) return status;
  uint32_t byte = 0;
  int64_t packed = 0;
  // Byte 0 is the least significant: with packed 0x44332211 and byte 2 the shift by 16 gives 0x33.
  if (uint32_t status = LutValue(camera, index, &byte, &packed)) return status;
  *value = static_cast<uint8_t>(static_cast<uint64_t>(packed) >> (8 * byte));
  return 0;
}

OLKTESSEL_API uint32_t OvrixSetLut(uint8_t camera, uint16_t index, uint8_t value) {
  if (uint32_t status = Check(camera)) return status;
  uint32_t byte = 0;
  int64_t packed = 0;
  if (uint32_t status = LutValue(camera, index, &byte, &packed)) return status;
  uint32_t v = static_cast<uint32_t>(packed);
  // Only the addressed byte changes, since the write replaces the whole group: 0x44332211 with
  // byte 2 and value 0xAA becomes 0x44AA2211.
  v = (v & ~(0xFFu << (8 * byte))) | uint32_t{value} << (8 * byte);
  // Goes to the group that LutValue selected through "LUTIndex".
  return GEVSetFeatureInteger(camera, "LUTEntry", v);
}

OLKTESSEL_API uint32_t OvrixGetGain(uint8_t camera, uint8_t* gain) {
  return ReadGated(camera, "AutoGainControl", GEV_ERR_NO_AUTO_GAIN, "GlobalGain", gain);
}

OLKTESSEL_API uint32_t OvrixSetGain(uint8_t camera, uint8_t gain) {
  // Although gain is 8 bits wide, the limit is applied in 64 bits, so a maximum above 255 does not
  // wrap.
  return WriteBelowMaximum(camera, "AutoGainControl", GEV_ERR_NO_AUTO_GAIN, "GlobalGain", gain);
}

OLKTESSEL_API uint32_t OvrixGetExposureTime(uint8_t camera, uint32_t* time) {
  return ReadGated(camera, "AutoExposureControl", GEV_ERR_NO_AUTO_EXPOSURE, "ExposureTime", time);
}

OLKTESSEL_API uint32_t OvrixSetExposureTime(uint8_t camera, uint32_t time) {
  return WriteBelowMaximum(camera, "AutoExposureControl", GEV_ERR_NO_AUTO_EXPOSURE, "ExposureTime", time);
}

OLKTESSEL_API uint32_t OvrixGetPixelFormat(uint8_t camera, uint32_t* format) {
  if (uint32_t status = Check(camera, format)) return status;
  return ReadLow(camera, "PixelFormat", format);
}

OLKTESSEL_API uint32_t OvrixGetMaxVideoWindow(uint8_t camera, uint16_t* width, uint16_t* height) {
  if (uint32_t status = Check(camera, width, height)) return status;
  if (uint32_t status = ReadLow(camera, "WidthMax", width)) return status;
  return ReadLow(camera, "HeightMax", height);
}

OLKTESSEL_API uint32_t OvrixGetGainMinMax(uint8_t camera, uint8_t* minimum, uint8_t* maximum) {
  return MinMax(camera, "AutoGainControl", GEV_ERR_NO_AUTO_GAIN, "GlobalGain", minimum, maximum);
}

OLKTESSEL_API uint32_t OvrixGetExposureTimeMinMax(uint8_t camera, uint32_t* minimum, uint32_t* maximum) {
  return MinMax(camera, "AutoExposureControl", GEV_ERR_NO_AUTO_EXPOSURE, "ExposureTime", minimum, maximum);
}

OLKTESSEL_API uint32_t OvrixSetGainAuto(uint8_t camera, uint8_t on) {
  return SetAuto(camera, "AutoGainControl", GEV_ERR_NO_AUTO_GAIN, on);
}

OLKTESSEL_API uint32_t OvrixSetExposureTimeAuto(uint8_t camera, uint8_t on) {
  return SetAuto(camera, "AutoExposureControl", GEV_ERR_NO_AUTO_EXPOSURE, on);
}

OLKTESSEL_API uint32_t OvrixInitClinkSerial(uint8_t camera, uint32_t baudRate) {
  if (uint32_t status = Check(camera)) return status;
  return GEVSetFeatureInteger(camera, "CLSerialBaudrate", baudRate);
}

// The bytes waiting count those read from the camera but not yet received.
OLKTESSEL_API uint32_t OvrixGetClinkStatus(uint8_t camera, uint8_t* status) {
  if (uint32_t r = Check(camera, status)) return r;
  uint32_t s = 0;
  if (uint32_t r = ReadLow(camera, "StatusCLSerial", &s)) return r;
  // The top byte of the register is the count still in the camera. The sum is held at 255 so that
  // it does not wrap: 250 there and 10 pending give 255, not 4. The caller's array needs six
  // bytes; Check tests only the pointer.
  status[0] = static_cast<uint8_t>(std::min<size_t>(255, (s >> 24) + PendingSerialBytes(camera).size));
  status[1] = static_cast<uint8_t>(s >> 16);
  // Bits 3 to 0 go to status[2] to status[5], one byte each, 0 or 1. A register of 0x03020008 with
  // nothing pending gives 3, 2, 1, 0, 0, 0.
  for (int bit = 3; bit >= 0; --bit) status[5 - bit] = static_cast<uint8_t>(s >> bit & 1);
  return 0;
}

OLKTESSEL_API uint32_t OvrixSendClink(uint8_t camera, uint8_t count, const uint8_t* data) {
  if (uint32_t status = Check(camera, data)) return status;
  // One feature write per byte. A count of 0 sends nothing and succeeds, but data must still not
  // be null.
  for (uint8_t i = 0; i < count; ++i) {
    // The feature's own error code is replaced by the serial one, unlike that of the status read
    // below.
    if (GEVSetFeatureInteger(camera, "SendCLSerial", data[i]) != 0) return GEV_ERR_SERIAL_SEND;
    uint32_t s = 0;
    if (uint32_t status = ReadLow(camera, "StatusCLSerial", &s)) return status;
    // Tested after every byte, the last included, so data[i] has already been written when this
    // returns. The caller is not told how many bytes went out.
    if (s & kClStatusTxFull) return GEV_ERR_SERIAL_SEND;
  }
  return 0;
}

// A read of "ReceiveCLSerial" takes the next four waiting bytes off the
// port (fewer when fewer wait), right-aligned, the first most significant.
// Bytes read beyond count wait for the next call, as do those of a call whose
// read fails: none is lost.
OLKTESSEL_API uint32_t OvrixReceiveClink(uint8_t camera, uint8_t count, uint8_t* buffer, uint8_t* received) {
  if (uint32_t status = Check(camera, buffer, received)) return status;
  uint32_t s = 0;
  if (uint32_t status = ReadLow(camera, "StatusCLSerial", &s)) return status;
  // A reference to the camera's own store: what is appended here is still there in the next call.
  SerialPending& pending = PendingSerialBytes(camera);
  // The port is not read when enough bytes are pending already. waiting is the count from the one
  // status read above, so bytes that arrive during the loop are left for a later call.
  for (uint32_t waiting = s >> 24; pending.size < count && waiting > 0;) {
    uint32_t v = 0;
    if (ReadLow(camera, "ReceiveCLSerial", &v) != 0) return GEV_ERR_SERIAL_RECEIVE;
    // With 6 bytes waiting the groups are 4 and 2; the second read, say 0x0000AABB, appends AA and
    // then BB. Without the limit its two leading zero bytes would be taken for data.
    const uint32_t group = std::min<uint32_t>(4, waiting);
    // The whole group is stored even when count is reached within it, because the read has already
    // removed it from the port.
    for (uint32_t j = group; j-- > 0;) pending.Append(static_cast<uint8_t>(v >> (8 * j)));
    waiting -= group;
  }
  // n may be less than count, even 0, and the call still succeeds, so callers must go by
  // *received. It is at most count and therefore fits the 8-bit output.
  const size_t n = std::min<size_t>(count, pending.size);
  pending.Take(buffer, n);
  *received = static_cast<uint8_t>(n);
  return 0;
}
