/*
 * Supplies hooks that adjust a command's telegram, cache or result, and a few functions that
 * prepare their arguments before handing a row to RunCommand. The pieces meet through Call: a
 * function puts the caller's pointer into the arguments, a prepare hook reads it to fill the
 * request, and a tail hook writes the answer back. Colour settings are also held in the camera
 * record, which the get hooks refresh or zero and whose wSize decides what SetColorSettings
 * accepts.
 */
#include "image/image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "config/sdk_options.h"
#include "frame/frame.h"
#include "frame/structure_steps.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "rows/rows.h"
#include "transfer/transfer.h"

namespace camsdk {

namespace {

constexpr uint16_t kHotPixelFilterOn = 0x0001;
constexpr size_t kColorWordsAt = 4;  // in the colour-settings telegrams
constexpr size_t kColorWords = sizeof strColorSet{}.wColorParam / sizeof(uint16_t);
constexpr uint16_t kWhiteBalanceParams = 4;

constexpr StructurePolicy kGetColorPolicy{
    .function = "OLK_GetColorSettings",
    .fullSize = sizeof(strColorSet),
};

}  // namespace

uint32_t ReapplyTransferParameters(Call& call) { return SetTransferParameter(call.handle, nullptr, 0); }

// Works on the request and not on the caller's argument. Only bit 0 is taken out, so 0x0101
// becomes 0x0100 and the other mode bits stay.
uint32_t KeepHotPixelFilterOffWhenDisabled(Call& call) {
  if (!TheOptions().disableHotPixelFilter) return 0;
  TheLog().Write(0, "OLK_SetHotPixelCorrectionMode=on is disabled. See ini-file.\r\n");
  const uint32_t mode = tel::GetLe(call.request + 4, 2);
  tel::PutLe(call.request + 4, 2, mode & ~uint32_t{kHotPixelFilterOn});
  return 0;
}

// Caches the mode as it stands in the telegram, so a filter bit removed from the request is
// missing in the cache too. With call.resumed set, 0 is stored instead.
uint32_t StoreHotPixelModeSent(Call& call) {
  call.camera.image.wHotPixelCorrectionMode = call.resumed ? 0 : static_cast<uint16_t>(tel::GetLe(call.request + 4, 2));
  return 0;
}

uint32_t NotSupportedIsDone(Call&, uint32_t error) { return IsNotSupported(error) ? 0 : error; }

// A null output is skipped without shifting the others; word i is read from byte 4 + 2 * i.
uint32_t WriteBackOutputFormat(Call& call) {
  for (size_t i = 0; i < 4; ++i) {
    auto* out = static_cast<uint16_t*>(call.args[i].out);
    if (out) *out = static_cast<uint16_t>(tel::GetLe(call.answer + 4 + 2 * i, 2));
  }
  return 0;
}

uint32_t WarnAboutReservedFormatWords(Call& call) {
  if (call.args[2].value != 0 || call.args[3].value != 0)
    LogF(0, "---Warning %s wReserved is not zero!!! Set to zero please.\r\n", call.row.function);
  return 0;
}

uint32_t RereadTransferParameters(Call& call) {
  uint32_t record[kCachedTransferParameterBytes / 4] = {};
  const uint32_t result = GetTransferParameter(call.handle, record, sizeof record);
  if (result != 0) return Refuse(call.row.function, "OLK_GetTransferParameter", result);
  return 0;
}

uint32_t GetInterfaceOutputFormat(const void* handle, uint16_t* interface, uint16_t* format, uint16_t* reserved1,
                                  uint16_t* reserved2) {
  // interface is left out because it carries the selection into the command; clearing it here
  // would lose the caller's choice.
  for (uint16_t* out : {format, reserved1, reserved2})
    if (out) *out = 0;
  return RunCommand(rows::kGetInterfaceOutputFormat, handle,
                    {InOut(interface, interface ? *interface : 0), InOut(format, 0), InOut(reserved1, 0),
                     InOut(reserved2, 0)});
}

uint32_t ColorSettingsTail(Call& call) {
  uint16_t* words = call.camera.image.colorSet.wColorParam;
  for (size_t i = 0; i < kColorWords; ++i)
    words[i] = static_cast<uint16_t>(tel::GetLe(call.answer + kColorWordsAt + 2 * i, 2));
  CallerStruct caller(call.args[0].out);
  for (size_t i = 0; i < kColorWords; ++i) caller.Put(offsetof(strColorSet, wColorParam) + 2 * i, 2, words[i]);
  return 0;
}

// Zeroing the cache keeps colour values of an earlier call from passing as current; the error
// itself goes on unchanged.
uint32_t ColorSettingsFailed(Call& call, uint32_t error) {
  std::fill(std::begin(call.camera.image.colorSet.wColorParam), std::end(call.camera.image.colorSet.wColorParam),
            uint16_t{0});
  return error;
}

// Copies the whole parameter array without looking at wSize, so it relies on SetColorSettings
// having compared the size first.
uint32_t SetColorSettingsPrepare(Call& call) {
  const auto* settings = static_cast<const strColorSet*>(call.args[0].out);
  for (size_t i = 0; i < kColorWords; ++i) tel::PutLe(call.request + kColorWordsAt + 2 * i, 2, settings->wColorParam[i]);
  return 0;
}

uint32_t GetColorSettings(const void* handle, strColorSet* settings) {
  StructureSteps run;
  if (const uint32_t refused = run.Begin(handle, settings, kGetColorPolicy)) return refused;
  run.Caller().ClearBehindSize();
  if (run.Caller().Size() < sizeof(strColorSet))
    TheLog().Write(0, "---OLK_GetColorSettings Check wSize parameter\r\n");
  return RunCommand(rows::kGetColorSettings, handle, {InOut(settings, 0)});
}

uint32_t SetColorSettings(const void* handle, strColorSet* settings) {
  if (!settings) return Refuse("OLK_SetColorSettings", "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, "OLK_SetColorSettings");
  if (!camera) return err::kHandleInvalid;
  // An exact match is asked for, so a larger structure is refused just like a smaller one.
  if (settings->wSize != camera->image.colorSet.wSize)
    return Refuse("OLK_SetColorSettings", "Check wSize parameter", err::kBufferTooSmall);
  return RunCommand(rows::kSetColorSettings, handle, {InOut(settings, 0)});
}

uint32_t WhiteBalancePrepare(Call& call) {
  const auto* params = static_cast<const uint16_t*>(call.args[1].out);
  // At most four words are copied, to bytes 6, 8, 10 and 12. A count of 2 reads just two words
  // from the caller, so the array may be that short.
  const uint16_t n = std::min<uint16_t>(static_cast<uint16_t>(call.args[2].value), kWhiteBalanceParams);
  for (uint16_t i = 0; i < n; ++i) tel::PutLe(call.request + 6 + 2 * i, 2, params[i]);
  return 0;
}

uint32_t DoWhiteBalance(const void* handle, uint16_t mode, const uint16_t* params, uint16_t count) {
  if (!params) return Refuse("OLK_DoWhiteBalance", "Check pointer", err::kMemoryInvalid);
  return RunCommand(rows::kDoWhiteBalance, handle,
                    {In(mode), InOut(const_cast<uint16_t*>(params), 0), In(count)});
}

}  // namespace camsdk
