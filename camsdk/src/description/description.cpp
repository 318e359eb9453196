/*
 * Reads a camera's description blocks into its record and hands the cached copy to the caller.
 * Both entry points follow one path: pointer and size checks, clearing the caller's structure
 * behind wSize, the handle check, one telegram through Exchange, then byte runs copied from the
 * answer into the cached block. The standard read also works out the minimum ROI and logs fields
 * that are unexpectedly zero; a successful description 3 read replaces that ROI. The standard
 * block has to be read first, because its capability bits decide whether a further block is
 * requested at all.
 */
#include "description/description.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"

namespace camsdk {

namespace {

constexpr char kStandardName[] = "OLK_GetCameraDescription";
constexpr char kExName[] = "OLK_GetCameraDescriptionEx";
constexpr uint16_t kStandardAnswerSize = 153;
constexpr uint16_t kExRequestSize = 7;
// The smallest wSize a caller may give: the size word and one field.
constexpr uint16_t kMinCallerSize = 4;

// A run of answer bytes stored unchanged into a cached block (the blocks are
// little-endian like the telegram).
struct ByteRun {
  uint16_t at;      // answer offset
  uint16_t length;  // bytes
  uint16_t into;    // offset in the block
};

#define CAMSDK_DESC(member) static_cast<uint16_t>(offsetof(strDescription, member))
// The answer of GET_CAMERA_DESCRIPTION in runs of fields that lie together in
// both the answer and strDescription.
constexpr ByteRun kStandardRuns[] = {
    {4, 28, CAMSDK_DESC(wSensorTypeDESC)},       // sensor type .. number of ADCs
    {32, 16, CAMSDK_DESC(dwPixelRateDESC)},      // pixel rates
    {48, 8, CAMSDK_DESC(wConvFactDESC)},         // conversion factors
    {56, 2, CAMSDK_DESC(wIRDESC)},               // IR switch
    {58, 40, CAMSDK_DESC(dwMinDelayDESC)},       // the ten delay and exposure limits
    {98, 20, CAMSDK_DESC(wOpaqueA)},             // word A .. words B, C, D
    {118, 32, CAMSDK_DESC(dwGeneralCapsDESC1)},  // general caps .. double word J
};
// The runs are copied blindly by length, so a field added to strDescription inside one would shift
// everything after it. These asserts pin the last field of the longer runs to the run's end: the
// first run must end exactly behind wNumADCsDESC, 28 bytes after wSensorTypeDESC.
static_assert(CAMSDK_DESC(wNumADCsDESC) + 2 == CAMSDK_DESC(wSensorTypeDESC) + 28);
static_assert(CAMSDK_DESC(dwMaxExposureIRDESC) + 4 == CAMSDK_DESC(dwMinDelayDESC) + 40);
static_assert(CAMSDK_DESC(wZeroedOnRead) == CAMSDK_DESC(wOpaqueA) + 20);
static_assert(CAMSDK_DESC(dwOpaqueJ) + 4 == CAMSDK_DESC(dwGeneralCapsDESC1) + 32);
#undef CAMSDK_DESC

// Bytes 4 to 67 go to offset 4, so the block's first four bytes, wSize among them, stay as they
// are.
constexpr ByteRun kDescription2Runs[] = {{4, 64, 4}};
constexpr ByteRun kIntensifiedRuns[] = {{4, 66, 2}};
constexpr ByteRun kDescription3Runs[] = {
    {4, 28, 4},                                                                   // four u32, six u16
    {32, 2, static_cast<uint16_t>(offsetof(strDescription3, wDarkOffsetDESC3))},  // dark offset
    {34, 32, static_cast<uint16_t>(offsetof(strDescription3, wWords2))},          // sixteen u16
};

// Nothing is bounds-checked here: every run in a table has to lie within both the answer buffer
// and the block.
void StoreRuns(const uint8_t* answer, std::span<const ByteRun> runs, void* block) {
  for (const ByteRun& r : runs) std::memcpy(static_cast<uint8_t*>(block) + r.into, answer + r.at, r.length);
}

// Copies the cached block's bytes from `from` up to the caller's wSize.
void CopyToCaller(const void* block, void* caller, uint16_t size, uint16_t from) {
  // Without the test, a size below from would turn into a huge length. A caller size of 4 with
  // from 4 copies nothing.
  if (size > from)
    std::memcpy(static_cast<uint8_t*>(caller) + from, static_cast<const uint8_t*>(block) + from, size - from);
}

// Works for every block kind, since each begins with its 16-bit wSize; also used on the cached
// blocks.
uint16_t CallerSize(const void* desc) {
  uint16_t size;
  std::memcpy(&size, desc, sizeof size);
  return size;
}

// Needs a size of at least 2, or the length would wrap; both callers have refused anything below
// kMinCallerSize by then. wSize itself survives, which lets the Ex function pass the structure on
// to the standard one.
void ClearBehindSize(void* desc, uint16_t size) { std::memset(static_cast<uint8_t*>(desc) + 2, 0, size - 2); }

void LogLine(const char* text) {
  char line[160];
  std::snprintf(line, sizeof line, "%s\r\n", text);
  TheLog().Write(0, line);
}

// The minimum ROI by camera type, with the ROI steps of the answer.
struct MinimumRoi {
  uint32_t horizontal = 0;
  uint32_t vertical = 0;
  bool covered = false;
};

// Only the first pair of types depends on the steps: a horizontal step of 200 gives 200, a step of
// 32 gives 160. A result with covered false tells the caller to choose another rule.
MinimumRoi CoveredDefaults(uint16_t type, uint16_t sh, uint16_t sv) {
  switch (type) {
    case 0x1300:
    case 0x1310:
      return {std::max<uint32_t>(sh, 160), std::max<uint32_t>(sv, 16), true};
    case 0x1302:
      return {40, 16, true};
    case 0x1320:
    case 0x1340:
    case 0x1600:
    case 0x1700:
      return {64, 16, true};
    case 0x1000:
    case 0x1010:
      return {96, 8, true};
    default:
      return {};
  }
}

bool TinyMinimum(uint16_t type) {
  switch (type) {
    case 0x0100:
    case 0x0200:
    case 0x0220:
    case 0x0240:
    case 0x0260:
    case 0x1020:
    case 0x1400:
    case 0x1500:
      return true;
    default:
      return false;
  }
}

// The next multiple of step above value when value is not one (steps 0 and 1
// round nothing).
uint16_t RoundUp(uint32_t value, uint16_t step) {
  // For example, 160 with step 64 becomes (2 + 1) * 64 = 192, while 128 stays 128.
  if (step > 1 && value % step != 0) value = (value / step + 1) * step;
  return static_cast<uint16_t>(value);
}

// Expects the steps and capability bits of the current answer in d, so it has to run after
// StoreRuns.
void WorkOutMinimumRoi(strDescription& d, uint16_t type) {
  const uint16_t sh = d.wRoiHorzStepDESC;
  const uint16_t sv = d.wRoiVertStepDESC;
  MinimumRoi roi = CoveredDefaults(type, sh, sv);
  if (d.dwGeneralCapsDESC1 & GENERALCAPS1_DESCRIPTION3) {
    // Description 3 gives the final values when it is read.
    LogLine("OLK_GetCameraDescription Min ROI will be loaded from Descriptor 3.");
    LogLine("OLK_GetCameraDescription Min ROI loaded from sdk internal defaults.");
    // A type outside the table keeps the minimum already in the block until description 3 is read.
    if (!roi.covered) roi = {d.wMinRoiHorzDESC, d.wMinRoiVertDESC, false};
  } else if (roi.covered) {
    LogLine("OLK_GetCameraDescription Min ROI loaded from sdk internal defaults.");
  } else if (TinyMinimum(type)) {
    // Two steps, but at least 8: a step of 2 gives 8, a step of 32 gives 64.
    roi = {std::max<uint32_t>(2u * sh, 8), std::max<uint32_t>(2u * sv, 8), false};
    LogLine("OLK_GetCameraDescription Min ROI loaded from sdk internal defaults (tiny min ROI).");
  } else {
    LogLine("---OLK_GetCameraDescription Min ROI not covered for this camera type.");
    roi = {std::max<uint32_t>(2u * sh, 64), std::max<uint32_t>(2u * sv, 16), false};
  }
  // The floors need not be multiples of the step: a step of 10 on an unlisted type gives max(20,
  // 64) = 64, rounded up to 70.
  d.wMinRoiHorzDESC = RoundUp(roi.horizontal, sh);
  d.wMinRoiVertDESC = RoundUp(roi.vertical, sv);
}

// The fields a camera should never report as zero, in the order they are
// checked.
void WarnAboutZeroFields(const strDescription& d) {
  struct Check {
    const char* field;
    bool zero;
  };
  // Binning and IR limits count only when the camera reports a binning stepping or an IR switch;
  // otherwise zero is a normal value there.
  const Check checks[] = {
      {"dwMaxDelayDESC", d.dwMaxDelayDESC == 0},
      {"wSensorTypeDESC", d.wSensorTypeDESC == 0},
      {"wMaxHorzResStdDESC", d.wMaxHorzResStdDESC == 0},
      {"wMaxVertResStdDESC", d.wMaxVertResStdDESC == 0},
      {"wDynResDESC", d.wDynResDESC == 0},
      {"wMaxBinHorzDESC", d.wMaxBinHorzDESC == 0 && d.wBinHorzSteppingDESC != 0},
      {"wMaxBinVertDESC", d.wMaxBinVertDESC == 0 && d.wBinVertSteppingDESC != 0},
      {"dwMinExposureDESC", d.dwMinExposureDESC == 0},
      {"dwMaxExposureDESC", d.dwMaxExposureDESC == 0},
      {"dwMinExposureStepDESC", d.dwMinExposureStepDESC == 0},
      {"dwMinExposureIRDESC", d.wIRDESC != 0 && d.dwMinExposureIRDESC == 0},
      {"dwMaxExposureIRDESC", d.wIRDESC != 0 && d.dwMaxExposureIRDESC == 0},
      {"dwGeneralCapsDESC1", d.dwGeneralCapsDESC1 == 0},
  };
  // The code 0 and the dropped return value make these mere warnings: the read still succeeds, and
  // several fields can be reported in one call.
  for (const Check& c : checks) {
    if (!c.zero) continue;
    char reason[80];
    std::snprintf(reason, sizeof reason, "%s should not be zero.", c.field);
    (void)Refuse(kStandardName, reason, 0);
  }
}

uint32_t Exchange(strCamera& camera, uint16_t code, uint16_t requestSize, uint16_t type, uint8_t* answer,
                  uint16_t answerSize) {
  uint8_t request[kExRequestSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(code, requestSize));
  // Only the longer Ex request carries a block type; for the standard request the type argument is
  // ignored.
  if (requestSize == kExRequestSize) os::wire::PutLe16(request + tel::kParamOffset, type);
  return CommandChannel(camera, request, requestSize, answer, answerSize);
}

// One further block: its place in the record, the caller's bound, the
// answer, the capability bit and the texts.
struct ExBlock {
  // An offset rather than a pointer lets one static table serve every camera record.
  size_t offset;  // of the cached block in strCamera
  uint16_t maxSize;
  uint16_t answerSize;
  std::span<const ByteRun> runs;
  // With 4, as for description 2, the caller's bytes 2 and 3 keep the zeros from ClearBehindSize.
  uint16_t copyFrom;  // first byte handed to the caller
  uint32_t caps;
  const char* sizeReason;
  const char* availabilityReason;
};

// The rows stand in the order of the type numbers, since type 3 picks index 2; a new type needs
// its row in the same place and a wider range test. Type 0 and types above 3 give null.
const ExBlock* FindExBlock(uint16_t type) {
  static const ExBlock kBlocks[] = {
      {offsetof(strCamera, sensor.description2), sizeof(strDescription2), 133, kDescription2Runs, 4,
       GENERALCAPS1_DESCRIPTION2, "wrong desc 2 structure size 'wsize'.", "DESCRIPTION_2 Check availability"},
      {offsetof(strCamera, sensor.descriptionIntensified), sizeof(strDescriptionIntensified), 99, kIntensifiedRuns, 2,
       GENERALCAPS1_INTENSIFIED, "wrong intensified desc structure size 'wsize'.",
       "DESCRIPTION_Intensified Check availability"},
      {offsetof(strCamera, sensor.description3), sizeof(strDescription3), 195, kDescription3Runs, 2,
       GENERALCAPS1_DESCRIPTION3, "wrong desc 3 structure size 'wsize'.", "DESCRIPTION_3 Check availability"},
  };
  return type >= kDescription2 && type <= kDescription3 ? &kBlocks[type - 1] : nullptr;
}

}  // namespace

uint32_t GetCameraDescription(const void* handle, strDescription* desc) {
  if (!desc) return Refuse(kStandardName, "Check pointer", err::kMemoryInvalid);
  const uint16_t size = desc->wSize;
  if (size < kMinCallerSize || size > sizeof(strDescription))
    return Refuse(kStandardName, "wrong structure size 'wsize'.", err::kBufferTooSmall);
  // Cleared before the handle check, so a call with an invalid handle still leaves zeros behind
  // wSize.
  ClearBehindSize(desc, size);
  strCamera* camera = CheckedCamera(handle, kStandardName);
  if (!camera) return err::kHandleInvalid;
  strDescription& cached = camera->sensor.description;
  // The copy at the end reads size bytes from the cached block, so the block's own wSize is the
  // upper bound; a larger request is refused before any telegram is sent.
  if (size > cached.wSize) return Refuse(kStandardName, nullptr, err::kBufferTooSmall);

  uint8_t answer[kStandardAnswerSize] = {};
  const uint32_t result = Exchange(*camera, cmd::GET_CAMERA_DESCRIPTION, tel::kMinSize, 0, answer, sizeof answer);
  if (result == 0) {
    StoreRuns(answer, kStandardRuns, &cached);
    cached.wZeroedOnRead = 0;
    WorkOutMinimumRoi(cached, camera->general.camType.wCamType);
    WarnAboutZeroFields(cached);
  }
  // Starts at 2 to leave the caller's wSize alone. After a failed telegram this hands over what
  // the cache held before.
  CopyToCaller(&cached, desc, size, 2);
  return result;
}

uint32_t GetCameraDescriptionEx(const void* handle, void* desc, uint16_t type) {
  if (!desc) return Refuse(kExName, "Check pointer", err::kMemoryInvalid);
  const uint16_t size = CallerSize(desc);
  const ExBlock* block = FindExBlock(type);
  if (size < kMinCallerSize) return Refuse(kExName, "wrong structure size 'wsize'.", err::kBufferTooSmall);
  if (type == kDescriptionStandard && size > sizeof(strDescription))
    return Refuse(kExName, "wrong structure size 'wsize'.", err::kBufferTooSmall);
  if (block && size > block->maxSize) return Refuse(kExName, block->sizeReason, err::kBufferTooSmall);
  // Reached only with a size of at least 4: an unknown type with size 2 gets the size error
  // instead. The structure is not cleared in this case.
  if (type != kDescriptionStandard && !block) return err::kOptionNotAvailable;
  ClearBehindSize(desc, size);
  strCamera* camera = CheckedCamera(handle, kExName);
  if (!camera) return err::kHandleInvalid;
  if (type == kDescriptionStandard) return GetCameraDescription(handle, static_cast<strDescription*>(desc));

  uint8_t* cached = reinterpret_cast<uint8_t*>(camera) + block->offset;
  if (size > CallerSize(cached)) return Refuse(kExName, nullptr, err::kBufferTooSmall);
  // Tests the cached standard description, not the camera; while its capability word is still
  // zero, every further block is refused.
  if (!(camera->sensor.description.dwGeneralCapsDESC1 & block->caps))
    return Refuse(kExName, block->availabilityReason, err::kOptionNotAvailable);

  // Large enough for any of the three answers; Exchange is told the exact size the block expects.
  uint8_t answer[tel::kMaxSize] = {};
  const uint32_t result =
      Exchange(*camera, cmd::GET_CAMERA_DESCRIPTION_EX, kExRequestSize, type, answer, block->answerSize);
  if (result == 0) {
    StoreRuns(answer, block->runs, cached);
    if (type == kDescription3) {
      const strDescription3& d3 = camera->sensor.description3;
      // Description 3 overrides the worked-out minimum. A later standard read puts the table value
      // back for a listed type, so description 3 has to be read after it.
      camera->sensor.description.wMinRoiHorzDESC = d3.wMinRoiHorzDESC3;
      camera->sensor.description.wMinRoiVertDESC = d3.wMinRoiVertDESC3;
    }
  }
  CopyToCaller(cached, desc, size, block->copyFrom);
  return result;
}

}  // namespace camsdk
