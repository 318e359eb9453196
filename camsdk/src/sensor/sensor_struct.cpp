// OLK_GetSensorStruct and OLK_SetSensorStruct: strSensor as a whole, through
// StructureSteps (frame/structure_steps.h). Three caller layouts are
// accepted: the full one, its first 1872 bytes, and the old 552-byte one
// (the standard description, then the settings words at kOldSettingsAt).
#include <cstddef>

#include "camsdk/error_code.h"
#include "description/description.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "rows/rows.h"
#include "sensor/sensor.h"
#include "signals/hw_io_signals.h"

namespace camsdk {

namespace {

constexpr uint16_t kOldSize = 552;
constexpr uint16_t kShortSize = 1872;
constexpr uint16_t kFullSize = sizeof(strSensor);
constexpr uint16_t kAcceptedSizes[] = {kOldSize, kShortSize, kFullSize};
// The old layout's settings lie this much before those of the full layout.
constexpr size_t kOldSettingsShift = offsetof(strSensor, wSensorformat) - 440;
// The wSize given to a description block when the camera does not announce it, so that the block
// still states a size. Where it is announced, the size in the record is used.
constexpr uint16_t kEmptyDescription2 = 296;
constexpr uint16_t kEmptyIntensified = 160;
constexpr uint16_t kEmptyDescription3 = 192;
constexpr uint16_t kSignalDescSize = sizeof(strSignalDesc);
constexpr uint16_t kSingleSignalDescSize = sizeof(strSingleSignalDesc);

constexpr StructurePolicy kGetPolicy{
    .function = "OLK_GetSensorStruct",
    .fullSize = kFullSize,
    .sizes = kAcceptedSizes,
};

// Unlike the get policy, this one names a fill range, from dwReserved to the end in 4-byte units,
// with the warning that tells the caller to clear the structure first.
constexpr StructurePolicy kSetPolicy{
    .function = "OLK_SetSensorStruct",
    .fullSize = kFullSize,
    .sizes = kAcceptedSizes,
    .fillFirst = offsetof(strSensor, dwReserved),
    .fillEnd = kFullSize,
    .fillWidth = 4,
    .fillWarning =
        "---OLK_SetSensorStruct warning! Set struct to zero!!\r\n"
        "       Please do a memset(&strSensor.wSize, 0, sizeof(strSensor));\r\n",
};

// The settings both layouts carry, by their place in the full one.
struct Setting {
  size_t at;
  uint8_t width;
};
// Takes offset and width from the member itself, so the table follows any change in the structure.
#define CAMSDK_SETTING(member) Setting{offsetof(strSensor, member), sizeof(strSensor::member)}
// SettingAt moves all of these by one constant for the old layout, placing wSensorformat at 440,
// so a setting belongs here only if it has the same distance from wSensorformat in both layouts.
// wCDIMode is not among them: ReadSettings reads it, but SetSensorStruct does not apply it.
constexpr Setting kSettings[] = {
    CAMSDK_SETTING(wSensorformat), CAMSDK_SETTING(wRoiX0),     CAMSDK_SETTING(wRoiY0),
    CAMSDK_SETTING(wRoiX1),        CAMSDK_SETTING(wRoiY1),     CAMSDK_SETTING(wBinHorz),
    CAMSDK_SETTING(wBinVert),      CAMSDK_SETTING(dwPixelRate), CAMSDK_SETTING(wConvFact),
    CAMSDK_SETTING(wDoubleImage),  CAMSDK_SETTING(wADCOperation), CAMSDK_SETTING(wIR),
    CAMSDK_SETTING(sCoolSet),      CAMSDK_SETTING(wOffsetRegulation), CAMSDK_SETTING(wNoiseFilterMode),
};
#undef CAMSDK_SETTING

// Where a setting lies in a caller's layout of size bytes.
size_t SettingAt(size_t at, uint16_t size) { return size == kOldSize ? at - kOldSettingsShift : at; }

// A field of the caller's embedded standard description.
uint32_t CallerDescription(const CallerStruct& caller, size_t member, size_t width) {
  // The description starts at the same offset in each accepted layout, so unlike the settings it
  // needs no shift.
  return caller.Get(offsetof(strSensor, description) + member, width);
}
#define CAMSDK_CALLER_DESC(caller, member) \
  CallerDescription(caller, offsetof(strDescription, member), sizeof(strDescription::member))

// Narrower than CoolingPresent: a default setpoint alone does not pass, because reading or setting
// the temperature needs a range or a setpoint list.
bool CoolingSetpointGate(const strDescription& d) {
  return d.sMinCoolSetDESC + 1 < d.sMaxCoolSetDESC || (d.dwGeneralCapsDESC1 & GENERALCAPS1_COOLING_SETPOINTS);
}

// A description read: its wrong-size refusal becomes the embedded-size code
// with the read's name; every other result is left alone.
uint32_t DescriptionRead(uint32_t result, const char* read) {
  // Other failures also become 0 here, so the structure read carries on after them.
  return result == err::kBufferTooSmall ? Refuse(kGetPolicy.function, read, err::kEmbeddedTooSmall) : 0;
}

uint32_t ReadDescriptions(const void* handle, const strCamera& camera, strSensor& local) {
  // Each read is given the size held in the record, since a wrong wSize is what it refuses.
  local.description.wSize = camera.sensor.description.wSize;
  if (const uint32_t r = DescriptionRead(GetCameraDescription(handle, &local.description), "(Get camera desc)"))
    return r;
  const uint32_t caps = camera.sensor.description.dwGeneralCapsDESC1;
  // Set before the capability test, so the block has a size either way; an announced description
  // replaces it. The two blocks below follow the same pattern.
  local.description2.wSize = kEmptyDescription2;
  if (caps & GENERALCAPS1_DESCRIPTION2) {
    local.description2.wSize = camera.sensor.description2.wSize;
    if (const uint32_t r = DescriptionRead(GetCameraDescriptionEx(handle, &local.description2, kDescription2),
                                           "(Get camera desc 2)"))
      return r;
  }
  local.descriptionIntensified.wSize = kEmptyIntensified;
  if (caps & GENERALCAPS1_INTENSIFIED) {
    // The result of this read is dropped entirely, so even a wrong size does not end the function,
    // in contrast to the other descriptions.
    local.descriptionIntensified.wSize = camera.sensor.descriptionIntensified.wSize;
    (void)GetCameraDescriptionEx(handle, &local.descriptionIntensified, kDescriptionIntensified);
  }
  local.description3.wSize = kEmptyDescription3;
  if (caps & GENERALCAPS1_DESCRIPTION3) {
    local.description3.wSize = camera.sensor.description3.wSize;
    return DescriptionRead(GetCameraDescriptionEx(handle, &local.description3, kDescription3), "(Get camera desc 3)");
  }
  return 0;
}

// The signal count (at most kMaxSignals) and its descriptors; none without
// the signals.
uint32_t ReadSignals(const void* handle, const strCamera& camera, strSensor& local) {
  strSignalDesc& signals = local.signalDesc;
  signals.wSize = kSignalDescSize;
  // Every descriptor gets its size before the capability test, so the caller receives sized
  // entries even from a camera without signals.
  for (strSingleSignalDesc& d : signals.singleSignalDesc) d.wSize = kSingleSignalDescSize;
  if (!(camera.sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_HW_IO_SIGNALS)) return 0;
  uint16_t count = 0;
  // Unlike the description reads, a failure here or in a descriptor read ends the function with
  // that error.
  if (const uint32_t r = GetHWIOSignalCount(handle, &count); r != 0) return r;
  // The loop below writes into a fixed array, so a larger count from the camera is cut to its
  // length.
  signals.wNumOfSignals = count < kMaxSignals ? count : kMaxSignals;
  for (uint16_t i = 0; i < signals.wNumOfSignals; ++i)
    if (const uint32_t r = GetHWIOSignalDescriptor(handle, i, &signals.singleSignalDesc[i]); r != 0) return r;
  return 0;
}

// The settings in their order; the optional ones only where the description
// announces them, 0 where it does not.
bool ReadSettings(const void* handle, const strCamera& camera, strSensor& local, StructureSteps& run) {
  // The first failing step ends the sequence, and run keeps its result for the caller. GetROI and
  // GetBinning examine their outputs on entry: local starts zeroed, so neither special request is
  // made. The structure therefore gets the soft ROI while that is on, and binning without mode
  // bits.
  if (!run.Step(RunCommand(rows::kGetSensorFormat, handle, {Out(&local.wSensorformat)})) ||
      !run.Step(GetROI(handle, &local.wRoiX0, &local.wRoiY0, &local.wRoiX1, &local.wRoiY1)) ||
      !run.Step(GetBinning(handle, &local.wBinHorz, &local.wBinVert)) ||
      !run.Step(RunCommand(rows::kGetPixelRate, handle, {Out(&local.dwPixelRate)})) ||
      !run.Step(RunCommand(rows::kGetConversionFactor, handle, {Out(&local.wConvFact)})) ||
      !run.Step(RunCommand(rows::kGetADCOperation, handle, {Out(&local.wADCOperation)})))
    return false;
  const strDescription& d = camera.sensor.description;
  const uint32_t caps = d.dwGeneralCapsDESC1;
  struct Optional {
    bool present;
    const CommandRow& row;
    // Untyped because the targets differ in signedness; the value is stored by width, so a
    // negative setpoint keeps its bit pattern.
    void* value;
    size_t width;
  };
  const Optional optional[] = {
      {d.wDoubleImageDESC != 0, rows::kGetDoubleImageMode, &local.wDoubleImage, 2},
      {d.wIRDESC != 0, rows::kGetIRSensitivity, &local.wIR, 2},
      {CoolingSetpointGate(d), rows::kGetCoolingSetpointTemperature, &local.sCoolSet, 2},
      {d.wOffsetRegulationDESC != 0, rows::kGetOffsetMode, &local.wOffsetRegulation, 2},
      {(caps & GENERALCAPS1_NOISE_FILTER) != 0, rows::kGetNoiseFilterMode, &local.wNoiseFilterMode, 2},
      {(caps & GENERALCAPS1_CDI_MODE) != 0, rows::kGetCDIMode, &local.wCDIMode, 2},
  };
  for (const Optional& o : optional) {
    // Cleared before any test, so a setting that is absent or not available reads as 0.
    StoreValue(o.value, o.width, 0);
    if (!o.present) continue;
    uint16_t value = 0;
    const uint32_t result = RunCommand(o.row, handle, {Out(&value)});
    // An option the camera turns down despite its description is skipped. This is tested before
    // Step, so it does not count as a failure of the sequence.
    if (result == err::kOptionNotAvailable) continue;
    if (!run.Step(result)) return false;
    StoreValue(o.value, o.width, value);
  }
  return true;
}

// The copy to the caller by its layout; the embedded sizes of the shorter
// layouts must be those of the cached blocks.
uint32_t CopyToCaller(const strCamera& camera, const strSensor& local, CallerStruct& caller) {
  // The three layouts draw on different sources: the full one is the freshly read local copy, the
  // old one joins the cached description with fresh settings, and the short one is the start of
  // the cached record.
  const strSensor& cached = camera.sensor;
  const uint16_t size = caller.Size();
  if (size == kFullSize) {
    caller.CopyFrom(&local, sizeof local);
    return 0;
  }
  // Tested only for the two shorter layouts; the full one is copied without looking at the
  // embedded sizes.
  const bool descriptionSet = caller.Get(offsetof(strSensor, description), 2) == cached.description.wSize;
  if (size == kOldSize) {
    if (!descriptionSet)
      return Refuse(kGetPolicy.function, "size of strSensor.strDescription.wSize not set.", err::kEmbeddedTooSmall);
    caller.PutBlock(offsetof(strSensor, description), &cached.description, sizeof cached.description);
    // Local always has the full layout, so a value is read at its own offset and shifted only for
    // writing.
    for (const Setting& s : kSettings)
      caller.Put(SettingAt(s.at, size), s.width, LoadValue(reinterpret_cast<const uint8_t*>(&local) + s.at, s.width));
    return 0;
  }
  if (!descriptionSet || caller.Get(offsetof(strSensor, description2), 2) != cached.description2.wSize)
    return Refuse(kGetPolicy.function, "size of strSensor.strDescription(2).wSize not set.", err::kBufferTooSmall);
  caller.CopyFrom(&cached, kShortSize);
  return 0;
}

}  // namespace

uint32_t GetSensorStruct(const void* handle, strSensor* sensor) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, sensor, kGetPolicy)) return refused;
  strCamera& camera = run.Camera();
  // Everything is gathered in this zeroed local copy, so a failed read returns before CopyToCaller
  // has written anything.
  strSensor local{};
  local.wSize = kFullSize;
  if (const uint32_t r = ReadDescriptions(handle, camera, local)) return r;
  // The shorter layouts do not carry the signal descriptors, so they are spared the extra
  // commands.
  if (run.Full()) {
    if (const uint32_t r = ReadSignals(handle, camera, local)) return r;
  }
  if (!ReadSettings(handle, camera, local, run)) return run.Result();
  if (const uint32_t r = CopyToCaller(camera, local, run.Caller())) return r;
  // Runs after the caller has been served. The setpoints land in a scratch array, and what remains
  // is the list that CoolingSetpointsTail refreshes in the record. A failure here is still the
  // function's result.
  if (!(camera.sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_COOLING_SETPOINTS)) return 0;
  uint16_t count = kCoolingSetpointsBlock;
  int16_t setpoints[kCoolingSetpointsBlock];
  const uint32_t result = GetCoolingSetpoints(handle, 0, &count, setpoints);
  // Count can come back above the block size although at most ten setpoints were copied, so this
  // only logs that the list is incomplete.
  if (count > kCoolingSetpointsBlock)
    TheLog().Write(0, "Attention: More than COOLING_SETPOINTS_BLOCKSIZE cooling points available!!!\r\n");
  return result;
}

uint32_t SetSensorStruct(const void* handle, const strSensor* sensor) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, const_cast<strSensor*>(sensor), kSetPolicy)) return refused;
  strCamera& camera = run.Camera();
  const CallerStruct& caller = run.Caller();
  const uint16_t size = caller.Size();
  // All settings enter the record before the first setter runs, because the setters' checks read
  // it: SetRoiPrepare takes the sensor format, the binning and the ADC operation from there and
  // must see the new ones.
  for (const Setting& s : kSettings)
    StoreValue(reinterpret_cast<uint8_t*>(&camera.sensor) + s.at, s.width, caller.Get(SettingAt(s.at, size), s.width));
  // Returns 16 bits, enough for each setting except the pixel rate, which is therefore fetched
  // separately with width 4.
  const auto get = [&](size_t member, size_t width) {
    return static_cast<uint16_t>(caller.Get(SettingAt(member, size), width));
  };
#define CAMSDK_GET(member) get(offsetof(strSensor, member), sizeof(strSensor::member))
  const strDescription& d = camera.sensor.description;
  // The setters stop at the first failure, and later settings are then not sent to the camera.
  if (!run.Step(RunCommand(rows::kSetSensorFormat, handle, {In(CAMSDK_GET(wSensorformat))})) ||
      !run.Step(SetROI(handle, CAMSDK_GET(wRoiX0), CAMSDK_GET(wRoiY0), CAMSDK_GET(wRoiX1), CAMSDK_GET(wRoiY1))) ||
      !run.Step(RunCommand(rows::kSetBinning, handle, {In(CAMSDK_GET(wBinHorz)), In(CAMSDK_GET(wBinVert))})) ||
      !run.Step(RunCommand(rows::kSetPixelRate, handle,
                           {In(caller.Get(SettingAt(offsetof(strSensor, dwPixelRate), size), 4))})) ||
      !run.Step(RunCommand(rows::kSetConversionFactor, handle, {In(CAMSDK_GET(wConvFact))})))
    return run.Result();
  // For double image, ADC operation, IR sensitivity and offset regulation, the description inside
  // the caller's structure decides, not the record. A caller who leaves that description zeroed
  // has these four skipped.
  if (CAMSDK_CALLER_DESC(caller, wDoubleImageDESC) == 1 &&
      !run.Step(RunCommand(rows::kSetDoubleImageMode, handle, {In(CAMSDK_GET(wDoubleImage))})))
    return run.Result();
  if (CAMSDK_CALLER_DESC(caller, wNumADCsDESC) > 1 && !run.Step(SetADCOperation(handle, CAMSDK_GET(wADCOperation))))
    return run.Result();
  if (CAMSDK_CALLER_DESC(caller, wIRDESC) == 1 &&
      !run.Step(RunCommand(rows::kSetIRSensitivity, handle, {In(CAMSDK_GET(wIR))})))
    return run.Result();
  // The gate uses the cached description here. The cast back to a signed value is needed because
  // get returns the bits unsigned: 0xFFFB has to go out as -5.
  if (CoolingSetpointGate(d) &&
      !run.Step(RunCommand(rows::kSetCoolingSetpointTemperature, handle,
                           {In(static_cast<int16_t>(CAMSDK_GET(sCoolSet)))})))
    return run.Result();
  if (CAMSDK_CALLER_DESC(caller, wOffsetRegulationDESC) == 1 &&
      !run.Step(RunCommand(rows::kSetOffsetMode, handle, {In(CAMSDK_GET(wOffsetRegulation))})))
    return run.Result();
  if ((d.dwGeneralCapsDESC1 & GENERALCAPS1_NOISE_FILTER) &&
      !run.Step(RunCommand(rows::kSetNoiseFilterMode, handle, {In(CAMSDK_GET(wNoiseFilterMode))})))
    return run.Result();
#undef CAMSDK_GET
  return 0;
}

#undef CAMSDK_CALLER_DESC

}  // namespace camsdk
