/*
 * Adds to the sensor commands the checks and conversions that need the camera's record or more
 * than one argument. A public function packs its arguments and passes them to RunCommand with a
 * row; Prepare hooks check them and complete the request, and Tail hooks work on the answer, the
 * outputs and the record. Hooks address arguments by position, so the order in each RunCommand
 * list and the indexes in its hooks must change together. The soft ROI in apiManager links several
 * steps: SetRoiTail stores it, GetRoiTail reports it and SetAdcOperationTail applies it again.
 * GetSensorDarkOffset stands apart and answers from the record without a command.
 */
#include "sensor/sensor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>

#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

// A binning word holds a mode in its top four bits and the factor in the lower twelve: 0x1002 is
// mode bits 0x1000 with binning 2.
constexpr uint16_t kBinningModeBits = 0xF000;
constexpr uint16_t kBinningValue = 0x0FFF;

uint16_t NonZero(uint16_t v) { return v ? v : 1; }

bool SoftRoiOn(const strCamera& camera) { return (camera.apiManager.wAPIManagementFlags & kApiFlagSoftRoi) != 0; }

bool TypeIn(const strCamera& camera, std::initializer_list<uint16_t> types) {
  const uint16_t type = camera.general.camType.wCamType;
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Corners count from 1 and are inclusive, so the width is x1 - x0 + 1. They are signed and wider
// than the 16-bit parameters, so differences in the widening steps do not wrap.
struct Roi {
  int32_t x0, y0, x1, y1;
};

Roi RoiOf(const Call& call) {
  return Roi{static_cast<int32_t>(call.args[0].value), static_cast<int32_t>(call.args[1].value),
             static_cast<int32_t>(call.args[2].value), static_cast<int32_t>(call.args[3].value)};
}

void LogRoi(const char* line, const Roi& r) { LogF(0, line, r.x0, r.y0, r.x1, r.y1); }

struct Maximum {
  int32_t x, y;
};

// The limits are in unbinned pixels; callers divide them by the binning where they need the binned
// extent.
Maximum MaximumOf(const strCamera& camera) {
  const strDescription& d = camera.sensor.description;
  if (camera.sensor.wSensorformat == 0) return {d.wMaxHorzResStdDESC, d.wMaxVertResStdDESC};
  return {d.wMaxHorzResExtDESC, d.wMaxVertResExtDESC};
}

// The first pixel onto the step grid 1, 1 + step, ..., the last one up to a
// multiple of the step.
void OntoGrid(int32_t& first, int32_t& last, int32_t step) {
  // Both ends move outwards only, so the requested pixels stay inside. With step 32, first 50
  // becomes 49 / 32 * 32 + 1 = 33 and last 100 becomes 128. With step 1 both values stay as they
  // are.
  if (first % step != 1) first = (first - 1) / step * step + 1;
  if (last % step != 0) last = (last / step + 1) * step;
}

// One step wider (down when there is room, else up) when below the minimum.
void UpToMinimum(int32_t& first, int32_t& last, int32_t step, int32_t minimum) {
  if (last - first + 1 >= minimum) return;
  // Expects ends already on the grid. First 33 with step 32 can go down to 1, but first 1 has no
  // room below, so last grows instead.
  if (first > step)
    first -= step;
  else
    last += step;
}

// Centred on the sensor of extent pixels (binned).
void Symmetric(int32_t& first, int32_t& last, int32_t extent) {
  // Compares the margins on both sides and enlarges the ROI towards the smaller one, so it never
  // loses requested pixels. With extent 2048, 101 to 2000 becomes 49 to 2000 and leaves 48 pixels
  // on each side; 33 to 1024 becomes 33 to 2016.
  if (first > extent - last)
    first = extent - last + 1;
  else
    last = extent - first + 1;
}

// The camera ROI around the requested soft ROI, on the camera's steps and at
// least its minimum, symmetric where the camera needs it.
Roi WidenedForSoftRoi(const strCamera& camera, Roi r) {
  const strDescription& d = camera.sensor.description;
  // A step of 0 would divide by zero in OntoGrid.
  const int32_t sh = NonZero(d.wRoiHorzStepDESC), sv = NonZero(d.wRoiVertStepDESC);
  // The order matters: UpToMinimum moves by whole steps and so keeps the grid made here, and
  // Symmetric comes last because either of the earlier steps could upset the centring.
  OntoGrid(r.x0, r.x1, sh);
  OntoGrid(r.y0, r.y1, sv);
  UpToMinimum(r.x0, r.x1, sh, d.wMinRoiHorzDESC);
  UpToMinimum(r.y0, r.y1, sv, d.wMinRoiVertDESC);
  const Maximum max = MaximumOf(camera);
  const uint32_t caps = d.dwGeneralCapsDESC1;
  // These camera types need symmetry on both axes whatever their capability bits say; the types in
  // the next test need it vertically only.
  const bool bothAxes = TypeIn(camera, {0x1000, 0x1010, 0x1020});
  if (bothAxes || TypeIn(camera, {0x1300, 0x1310, 0x1302}) || (caps & GENERALCAPS1_ROI_VERT_SYMM))
    Symmetric(r.y0, r.y1, max.y / NonZero(camera.sensor.wBinVert));
  // ADC operation 2 requires horizontal symmetry on every camera, which is why SetAdcOperationTail
  // sends the ROI again after switching to it.
  if (bothAxes || camera.sensor.wADCOperation == 2 || (caps & GENERALCAPS1_ROI_HORZ_SYMM))
    Symmetric(r.x0, r.x1, max.x / NonZero(camera.sensor.wBinHorz));
  return r;
}

}  // namespace

bool CoolingPresent(const strCamera& camera) {
  const strDescription& d = camera.sensor.description;
  // A setpoint range counts only when it spans more than one unit: 0 to 1 is no range, 0 to 2 is
  // one.
  return d.sDefaultCoolSetDESC != 0 || d.sMinCoolSetDESC + 1 < d.sMaxCoolSetDESC ||
         (d.dwGeneralCapsDESC1 & GENERALCAPS1_COOLING_SETPOINTS);
}

// ---------------------------------------------------------------- ROI

uint32_t GetROI(const void* handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1) {
  // The outputs are read here, before the command can overwrite them. A null pointer or a single
  // differing value makes this an ordinary request.
  const bool cameraRoi = x0 && y0 && x1 && y1 && *x0 == kCameraRoiRequest && *y0 == kCameraRoiRequest &&
                         *x1 == kCameraRoiRequest && *y1 == kCameraRoiRequest;
  // The fifth argument has no output; it carries the decision to GetRoiTail.
  return RunCommand(rows::kGetROI, handle, {Out(x0), Out(y0), Out(x1), Out(y1), In<uint16_t>(cameraRoi)});
}

uint32_t GetRoiTail(Call& call) {
  const strCamera& camera = call.camera;
  // With the soft ROI off, or when the camera ROI was asked for, the outputs stay as the command
  // left them.
  if (!SoftRoiOn(camera) || call.args[4].value) return 0;
  const strAPIManager& m = camera.apiManager;
  const uint16_t soft[4] = {m.wSoftROIX0, m.wSoftROIY0, m.wSoftROIX1, m.wSoftROIY1};
  for (int i = 0; i < 4; ++i) StoreValue(call.args[i].out, 2, soft[i]);
  LogRoi("***OLK_GetROI SoftROI x0: %d y0: %d x1: %d y1: %d\r\n", Roi{soft[0], soft[1], soft[2], soft[3]});
  // The second log line shows the camera ROI from the record, which can be larger than the soft
  // ROI returned to the caller.
  const strSensor& s = camera.sensor;
  LogRoi("***OLK_GetROI Cam.ROI x0: %d y0: %d x1: %d y1: %d\r\n", Roi{s.wRoiX0, s.wRoiY0, s.wRoiX1, s.wRoiY1});
  return 0;
}

uint32_t SetROI(const void* handle, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  return RunCommand(rows::kSetROI, handle, {In(x0), In(y0), In(x1), In(y1)});
}

// Checks the requested corners and, with the soft ROI on, replaces those in the request by the
// widened camera ROI.
uint32_t SetRoiPrepare(Call& call) {
  const strCamera& camera = call.camera;
  const char* function = call.row.function;
  const Maximum max = MaximumOf(camera);
  const Roi r = RoiOf(call);
  // The checks do not stop at the first failure, so one call can log several reasons; the code is
  // the same for each.
  uint32_t refused = 0;
  if (r.x1 > max.x) refused = Refuse(function, "Check ROIX limits", err::kWrongParameter);
  if (r.y1 > max.y) refused = Refuse(function, "Check ROIY limits", err::kWrongParameter);
  if (r.x0 >= r.x1) refused = Refuse(function, "Check ROIX order", err::kWrongParameter);
  // Exceeding the binned extent is only logged and does not refuse the call. With a maximum of
  // 2048 and binning 2, x1 = 1500 is beyond 1024, yet it passes if the other checks do.
  if (r.x1 > max.x / NonZero(camera.sensor.wBinHorz))
    (void)Refuse(function, "Check ROIX limits related to binning", refused);
  if (r.y1 > max.y / NonZero(camera.sensor.wBinVert))
    (void)Refuse(function, "Check ROIY limits related to binning", refused);
  if (r.y0 >= r.y1) return Refuse(function, "Check ROIY order", err::kWrongParameter);
  if (refused || !SoftRoiOn(camera)) return refused;
  const Roi wide = WidenedForSoftRoi(camera, r);
  const int32_t corners[4] = {wide.x0, wide.y0, wide.x1, wide.y1};
  // Only the request changes. The arguments keep the caller's corners, which SetRoiTail needs. The
  // row's first four request fields must be in the order x0, y0, x1, y1.
  for (int i = 0; i < 4; ++i) tel::PutLe(call.request + call.row.request[i].at, 2, static_cast<uint32_t>(corners[i]));
  return 0;
}

uint32_t SetRoiTail(Call& call) {
  strCamera& camera = call.camera;
  if (!SoftRoiOn(camera)) return 0;
  // Taken from the arguments, not from the request, since the request holds the widened camera ROI
  // by now.
  const Roi r = RoiOf(call);
  strAPIManager& m = camera.apiManager;
  m.wSoftROIX0 = static_cast<uint16_t>(r.x0);
  m.wSoftROIY0 = static_cast<uint16_t>(r.y0);
  m.wSoftROIX1 = static_cast<uint16_t>(r.x1);
  m.wSoftROIY1 = static_cast<uint16_t>(r.y1);
  LogRoi("***OLK_SetROI SoftROI x0: %d y0: %d x1: %d y1: %d\r\n", r);
  const strSensor& s = camera.sensor;
  LogRoi("***OLK_SetROI Cam.ROI x0: %d y0: %d x1: %d y1: %d\r\n", Roi{s.wRoiX0, s.wRoiY0, s.wRoiX1, s.wRoiY1});
  return 0;
}

// ---------------------------------------------------------------- binning

uint32_t GetBinning(const void* handle, uint16_t* horizontal, uint16_t* vertical) {
  // All four mode bits set on entry in either output ask for the raw words. This too must be read
  // before the command writes the outputs.
  const auto modeAsked = [](const uint16_t* v) { return v && (*v & kBinningModeBits) == kBinningModeBits; };
  const bool raw = modeAsked(horizontal) || modeAsked(vertical);
  return RunCommand(rows::kGetBinning, handle, {Out(horizontal), Out(vertical), In<uint16_t>(raw)});
}

uint32_t GetBinningTail(Call& call) {
  // In a raw request the mode bits stay in both outputs. Otherwise they are masked off, so 0x1002
  // is returned as 2.
  if (call.args[2].value) return 0;
  for (int i = 0; i < 2; ++i) {
    auto* out = static_cast<uint16_t*>(call.args[i].out);
    *out = static_cast<uint16_t>(*out & kBinningValue);
  }
  return 0;
}

// After a failure both outputs read 1, meaning no binning, and the error passes through unchanged.
uint32_t GetBinningFailed(Call& call, uint32_t error) {
  for (int i = 0; i < 2; ++i) StoreValue(call.args[i].out, 2, 1);
  return error;
}

uint32_t SetBinningPrepare(Call& call) {
  const strDescription& d = call.camera.sensor.description;
  const char* function = call.row.function;
  const uint32_t h = call.args[0].value, v = call.args[1].value;
  // Without the binning-mode capability, a value above 0x0FFF has mode bits set and is refused
  // before the limits are looked at.
  if (!(d.dwExtCapsDESC & EXTCAPS_BINNING_MODES)) {
    if (h > kBinningValue)
      return Refuse(function, "Mode parameter in wBinHorz not supported by camera", err::kWrongParameter);
    if (v > kBinningValue)
      return Refuse(function, "Mode parameter in wBinVert not supported by camera", err::kWrongParameter);
  }
  if (h > d.wMaxBinHorzDESC || v > d.wMaxBinVertDESC)
    return Refuse(function, "Check limits in strCam->strSensor.strDescription.wMaxBinHorz(Vert)DESC",
                  err::kWrongParameter);
  // The factor is tested without its mode bits. With stepping 0, factors 3 and 5 are refused while
  // 1, 2 and 4 pass; a nonzero stepping lifts this test.
  const auto oddWithoutStepping = [](uint32_t value, uint16_t stepping) {
    const uint32_t binning = value & kBinningValue;
    return binning > 1 && stepping == 0 && (binning & 1);
  };
  if (oddWithoutStepping(h, d.wBinHorzSteppingDESC))
    return Refuse(function, "Check stepping horizontal", err::kWrongParameter);
  if (oddWithoutStepping(v, d.wBinVertSteppingDESC))
    return Refuse(function, "Check stepping vertical", err::kWrongParameter);
  return 0;
}

// ---------------------------------------------------------------- ADC operation

constexpr uint16_t kDualAdcOperation = 2;

uint32_t SetADCOperation(const void* handle, uint16_t operation) {
  return RunCommand(rows::kSetADCOperation, handle, {In(operation)});
}

// Dual-ADC operation needs a horizontally symmetric camera ROI: the soft ROI
// is applied again (its result is not the function's).
uint32_t SetAdcOperationTail(Call& call) {
  // SetROI runs the whole widening again, and that looks at wADCOperation in the record, so the
  // record must already hold the new operation here. The other operations leave the ROI alone.
  if (SoftRoiOn(call.camera) && call.args[0].value == kDualAdcOperation) {
    const strAPIManager& m = call.camera.apiManager;
    (void)SetROI(call.handle, m.wSoftROIX0, m.wSoftROIY0, m.wSoftROIX1, m.wSoftROIY1);
  }
  return 0;
}

// ---------------------------------------------------------------- cooling setpoints

constexpr uint16_t kSetpointsAt = 8;

uint32_t GetCoolingSetpoints(const void* handle, uint16_t block, uint16_t* count, int16_t* setpoints) {
  // Count is both input and output, so its entry value is saved before the command and handed to
  // the tail as argument 3. A null count gives capacity 0, and then no setpoint is copied.
  const uint16_t capacity = count ? std::min<uint16_t>(*count, kCoolingSetpointsBlock) : 0;
  return RunCommand(rows::kGetCoolingSetpoints, handle,
                    {In(block), Out(count), Out(setpoints, capacity), In(capacity)});
}

uint32_t CoolingSetpointsTail(Call& call) {
  strDescription& d = call.camera.sensor.description;
  // The limit keeps both the read from the answer and the write to the cached list within one
  // block: a description that claims 12 setpoints has 10 read.
  const uint16_t cached = std::min<uint16_t>(d.wNumCoolingSetpointsDESC, kCoolingSetpointsBlock);
  for (uint16_t i = 0; i < cached; ++i)
    d.sCoolingSetpointsDESC[i] = static_cast<int16_t>(tel::GetLe(call.answer + kSetpointsAt + 2 * i, 2));
  // The record takes every setpoint read, the caller only as many as fit: 10 cached with a
  // capacity of 4 copies 4.
  const uint16_t copied = std::min<uint16_t>(cached, static_cast<uint16_t>(call.args[3].value));
  std::copy_n(d.sCoolingSetpointsDESC, copied, static_cast<int16_t*>(call.args[2].out));
  return 0;
}

// ---------------------------------------------------------------- lookup tables

namespace {

constexpr uint16_t kTableCountAt = 4;
constexpr uint16_t kTableRecordsAt = 6;
// A record is 20 bytes of text, a 2-byte identifier, two 1-byte widths and a 2-byte format, 26 in
// all. LookupTableInfoTail relies on these offsets.
constexpr uint16_t kTableRecordSize = 26;
constexpr size_t kTableTextSize = 20;
constexpr uint16_t kLookupTableDataAt = 12;
constexpr uint16_t kBayerMultipliersAt = 6;
constexpr uint16_t kBayerMultipliers = 4;
constexpr uint32_t kHighestBayerMultiplier = 3999;

}  // namespace

uint32_t GetLookupTableInfo(const void* handle, uint16_t number, uint16_t* count, char* description,
                            uint16_t descriptionSize, uint16_t* identifier, uint8_t* inputWidth, uint8_t* outputWidth,
                            uint16_t* format) {
  // This number is refused at once, before any command is run.
  if (number == 0xFFFF)
    return Refuse(rows::kGetLookupTableInfo.function, "Check pointer and/or buffersize", err::kMemoryInvalid);
  return RunCommand(rows::kGetLookupTableInfo, handle,
                    {Out(count), Out(description, descriptionSize), Out(identifier), Out(inputWidth), Out(outputWidth),
                     Out(format), In(number)});
}

// Arguments: count, description, identifier, input width, output width,
// format, the table's number.
uint32_t LookupTableInfoTail(Call& call) {
  const char* function = call.row.function;
  // The camera's count is cut to the records an answer can hold, so the range check on the number
  // below also keeps the record pointer within the answer.
  const uint16_t tables =
      std::min<uint16_t>(static_cast<uint16_t>(tel::GetLe(call.answer + kTableCountAt, 2)), kLookupTableRecords);
  std::span<const Arg> a = call.args;
  // The count is stored before the number is checked, so a caller gets it even when the number is
  // out of range.
  if (a[0].out) StoreValue(a[0].out, 2, tables);
  // A call with only the count pointer set is a query for the number of tables, and its table
  // number is ignored.
  if (!a[1].out && !a[2].out && !a[3].out && !a[4].out && !a[5].out) {
    if (!a[0].out) TheLog().Write(0, "---OLK_GetLookupTableInfo All pointers are NULL. Eh! What's up, dude?\r\n");
    return 0;
  }
  const uint32_t number = a[6].value;
  if (number >= tables) return Refuse(function, "wLUTNum out of range", err::kWrongParameter);
  const uint8_t* record = call.answer + kTableRecordsAt + kTableRecordSize * number;
  // The text may fill all 20 bytes with no terminator, so the search for its end is bounded.
  const size_t length = strnlen(reinterpret_cast<const char*>(record), kTableTextSize);
  if (a[1].out) {
    // A text exactly as long as the buffer is refused too: 20 characters need a descriptionSize of
    // at least 21. The refusal comes before the identifier, widths and format are stored.
    if (length >= a[1].count) return Refuse(function, "Description buffer too small", err::kWrongParameter);
    std::memcpy(a[1].out, record, length);
  }
  if (a[2].out) StoreValue(a[2].out, 2, tel::GetLe(record + 20, 2));
  if (a[3].out) StoreValue(a[3].out, 1, record[22]);
  if (a[4].out) StoreValue(a[4].out, 1, record[23]);
  if (a[5].out) StoreValue(a[5].out, 2, tel::GetLe(record + 24, 2));
  return 0;
}

uint32_t GetActiveLookupTable(const void* handle, uint16_t* identifier, uint16_t* parameter) {
  // One null pointer is accepted, since the caller may want just one of the two values; with both
  // null there would be nothing to return.
  if (!identifier && !parameter)
    return Refuse(rows::kGetActiveLookupTable.function, "Check pointer", err::kMemoryInvalid);
  return RunCommand(rows::kGetActiveLookupTable, handle, {Out(identifier), Out(parameter)});
}

uint32_t SetActiveLookupTable(const void* handle, uint16_t* identifier, uint16_t* parameter) {
  // Each pointer supplies the value to send and is also kept as the place for an output. A null
  // pointer sends 0.
  return RunCommand(rows::kSetActiveLookupTable, handle,
                    {InOut(identifier, identifier ? *identifier : 0), InOut(parameter, parameter ? *parameter : 0)});
}

uint32_t LoadLookupTable(const void* handle, uint16_t* identifier, uint16_t* packet, uint16_t* word, uint16_t* length,
                         const uint8_t* data) {
  const auto in = [](uint16_t* p) { return InOut(p, p ? *p : 0); };
  // The data argument carries only its pointer, with value 0; LoadLookupTablePrepare copies the
  // bytes. The const_cast fits it to the argument type, and that hook only reads through it.
  return RunCommand(rows::kLoadLookupTable, handle,
                    {in(identifier), in(packet), in(word), in(length), InOut(const_cast<uint8_t*>(data), 0)});
}

// Uses the row's request fields to read the answer, so it suits only commands whose answer repeats
// those words at the same offsets. Null outputs are skipped.
uint32_t WriteBackAnswerWords(Call& call) {
  for (const TelegramField& f : call.row.request)
    if (void* out = call.args[f.arg].out) StoreValue(out, f.width, tel::GetLe(call.answer + f.at, f.width));
  return 0;
}

// A packet carries at most kLookupTablePacketBytes: a longer length is
// refused rather than cut, so that no table is loaded in part.
uint32_t LoadLookupTablePrepare(Call& call) {
  const uint32_t length = call.args[3].value;
  if (length > kLookupTablePacketBytes) return Refuse(call.row.function, "Check limits", err::kWrongParameter);
  // The data follows the words of the request from byte 12, so a full packet of 256 bytes ends at
  // byte 267. A length of 0 copies nothing.
  std::memcpy(call.request + kLookupTableDataAt, call.args[4].out, length);
  return 0;
}

// ---------------------------------------------------------------- Bayer multipliers, colour matrix

uint32_t GetBayerMultiplier(const void* handle, uint16_t* mode, uint16_t* multipliers) {
  return RunCommand(rows::kGetBayerMultiplier, handle, {Out(mode), Out(multipliers, kBayerMultipliers)});
}

uint32_t BayerMultipliersTail(Call& call) {
  auto* out = static_cast<uint16_t*>(call.args[1].out);
  // The four multipliers lie at answer bytes 6, 8, 10 and 12, and the caller's array must have
  // room for all of them.
  for (uint16_t i = 0; i < kBayerMultipliers; ++i)
    out[i] = static_cast<uint16_t>(tel::GetLe(call.answer + kBayerMultipliersAt + 2 * i, 2));
  return 0;
}

uint32_t SetBayerMultiplier(const void* handle, uint16_t mode, const uint16_t* multipliers) {
  return RunCommand(rows::kSetBayerMultiplier, handle, {In(mode), InOut(const_cast<uint16_t*>(multipliers), 0)});
}

uint32_t SetBayerMultiplierPrepare(Call& call) {
  const auto* multipliers = static_cast<const uint16_t*>(call.args[1].out);
  if (!multipliers) return Refuse(call.row.function, "Check pointer wMul (must be WORD wMul[4];)", err::kMemoryInvalid);
  // Each multiplier is checked just before it is written, so a refusal can leave earlier ones
  // already in the request.
  for (uint16_t i = 0; i < kBayerMultipliers; ++i) {
    if (multipliers[i] > kHighestBayerMultiplier)
      return Refuse(call.row.function, "Check wMul[x]: 0...4000", err::kWrongParameter);
    tel::PutLe(call.request + kBayerMultipliersAt + 2 * i, 2, multipliers[i]);
  }
  return 0;
}

namespace {
constexpr uint16_t kMatrixAt = 4;
constexpr size_t kMatrixNumbers = 9;
constexpr size_t kMatrixTextSize = 8;
}  // namespace

uint32_t GetColorCorrectionMatrix(const void* handle, double* matrix) {
  return RunCommand(rows::kGetColorCorrectionMatrix, handle, {Out(matrix, kMatrixNumbers)});
}

uint32_t ColorCorrectionMatrixTail(Call& call) {
  auto* matrix = static_cast<double*>(call.args[0].out);
  for (size_t i = 0; i < kMatrixNumbers; ++i) {
    // A number may use all 8 characters, so the ninth byte, zeroed here, ends the text for strtod.
    // The nine texts start at answer bytes 4, 12 and so on up to 68. Text that holds no number
    // gives 0.
    char text[kMatrixTextSize + 1] = {};
    std::memcpy(text, call.answer + kMatrixAt + kMatrixTextSize * i, kMatrixTextSize);
    matrix[i] = std::strtod(text, nullptr);
  }
  return 0;
}

// ---------------------------------------------------------------- intensifier

// Arguments: voltage, flags, reserved, decay, reserved, reserved. The decay
// limits scale by 1000 in 64 bits, so that no decay wraps past them.
uint32_t SetIntensifiedMcpPrepare(Call& call) {
  const strDescriptionIntensified& d = call.camera.sensor.descriptionIntensified;
  const uint32_t voltage = call.args[0].value;
  // Bit 0 of the flags selects which lower voltage limit applies; the upper limit is the same in
  // both cases.
  const uint16_t lowest = (call.args[1].value & 1) ? d.wWords[5] : d.wWords[2];
  if (voltage < lowest || voltage > d.wWords[3])
    return Refuse(call.row.function, "Check voltage", err::kWrongParameter);
  const uint64_t decay = call.args[3].value;
  // The decay is scaled up for the lower limit and down for the upper one. With a minimum of 5000,
  // decay 5 just passes. With a maximum of 2000, 2000999 still passes because the division drops
  // the remainder, and 2001000 is refused.
  if (decay * 1000 < d.dwMinDecayDESC || decay / 1000 > d.dwMaxDecayDESC)
    return Refuse(call.row.function, "Check decay", err::kWrongParameter);
  return 0;
}

// ---------------------------------------------------------------- dark offset

uint32_t GetSensorDarkOffset(const void* handle, uint16_t* offset) {
  constexpr const char* kFunction = "OLK_GetSensorDarkOffset";
  if (!offset) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  *offset = 0;
  // No command is run here, so the handle is checked directly. The output is already 0 by then,
  // and a bad handle leaves it so.
  const strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  // An offset in the camera's third description takes precedence over the table by type below.
  if (camera->sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_DESCRIPTION3) {
    *offset = camera->sensor.description3.wDarkOffsetDESC3;
    return 0;
  }
  struct TypeOffset {
    uint16_t type, offset;
  };
  static constexpr TypeOffset kByType[] = {
      {0x0100, 32}, {0x1000, 32}, {0x1010, 32}, {0x1020, 32}, {0x0900, 200}, {0x1310, 300}, {0x1600, 60}, {0x1800, 60},
  };
  const strCamType& t = camera->general.camType;
  *offset = 100;
  for (const TypeOffset& e : kByType)
    if (e.type == t.wCamType) *offset = e.offset;
  // Must follow the table lookup, because it replaces that result: type 0x1600 gets 60 from the
  // table, and subtype 1 raises it to 1200. Types not in the table keep 100.
  if ((t.wCamType == 0x1600 || t.wCamType == 0x1800) && t.wCamSubType == 1) *offset = 1200;
  return 0;
}

}  // namespace camsdk
