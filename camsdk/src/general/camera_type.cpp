/*
 * Reads the camera's type, board and firmware versions and copies them into structures whose size
 * the caller states. ReadCameraType sends three queries in turn, refreshes the cached strCamType
 * after each and hands the cache over, cut to the caller's size, even when a query fails.
 * GetCameraType calls it directly, while GetGeneral first fetches health and temperatures and then
 * calls it for the embedded structure. GetFirmwareInfo bypasses the cache and decodes one block of
 * ten device records straight into the caller's structure.
 */
#include "general/camera_type.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

constexpr char kTypeName[] = "OLK_GetCameraType";
constexpr char kGeneralName[] = "OLK_GetGeneral";
constexpr char kFirmwareName[] = "OLK_GetFirmwareInfo";
// The pointer and handle refusals of OLK_GetFirmwareInfo spell it so.
constexpr char kFirmwareCheckName[] = "OLK_GetFirmWareInfo";

constexpr uint16_t kTypeAnswerSize = 23;
// Six bytes before the records, ten records of 22 bytes and one byte more: 6 + 220 + 1 = 227. The
// firmware answer follows the same pattern with 20-byte records: 6 + 200 + 1 = 207.
constexpr uint16_t kHardwareAnswerSize = 227;
constexpr uint16_t kFirmwareAnswerSize = 207;
constexpr uint16_t kFirmwareExtRequestSize = 6;
// Answer layout of the version commands: the count at 4, ten records from 6.
constexpr size_t kCountAt = 4;
constexpr size_t kRecordsAt = 6;
constexpr uint16_t kRecordsPerAnswer = 10;
constexpr size_t kBoardRecordSize = 22;
constexpr size_t kDeviceRecordSize = 20;
constexpr size_t kNameLength = 15;
// The block field of GET_FIRMWARE_VERSIONS_EXT is 8-bit.
constexpr uint16_t kLastBlock = 255;
// The smallest wSize of strCamType and strGeneral.
constexpr uint16_t kMinCallerSize = 3;
constexpr size_t kSizeWord = sizeof(uint16_t);

// The block goes into the telegram only for the extended request size and is ignored otherwise. It
// is cut to 8 bits, so callers must keep it at or below kLastBlock.
uint32_t Ask(strCamera& camera, uint16_t code, uint16_t requestSize, uint16_t block, uint8_t* answer,
             uint16_t answerSize) {
  uint8_t request[kFirmwareExtRequestSize] = {};
  os::wire::PutLe32(request, tel::HeaderWord(code, requestSize));
  if (requestSize == kFirmwareExtRequestSize) request[tel::kParamOffset] = static_cast<uint8_t>(block);
  return CommandChannel(camera, request, requestSize, answer, answerSize);
}

// GET_FIRMWARE_VERSIONS_EXT of block, and GET_FIRMWARE_VERSIONS when that
// fails (*extended false).
uint32_t AskFirmware(strCamera& camera, uint16_t block, uint8_t* answer, bool* extended) {
  uint32_t result =
      Ask(camera, cmd::GET_FIRMWARE_VERSIONS_EXT, kFirmwareExtRequestSize, block, answer, kFirmwareAnswerSize);
  *extended = result == 0;
  // The plain command carries no block number, so a caller that asked for a block other than 0
  // must look at *extended before using the answer.
  if (result != 0) result = Ask(camera, cmd::GET_FIRMWARE_VERSIONS, tel::kMinSize, 0, answer, kFirmwareAnswerSize);
  return result;
}

// The cap keeps record loops inside the answer buffer, whatever count the camera reports. With 23
// devices, blocks 0 and 1 give ten records each and block 2 gives 3.
uint16_t RecordsOf(uint32_t count) { return static_cast<uint16_t>(std::min<uint32_t>(count, kRecordsPerAnswer)); }

// An answer's 16-byte name field: at most 15 characters and the terminator.
void TakeName(char (&name)[16], const uint8_t* field) {
  std::memset(name, 0, sizeof name);
  std::memcpy(name, field, strnlen(reinterpret_cast<const char*>(field), kNameLength));
}

// A 16-byte name and three 16-bit words make up the 22 bytes. i must stay below ten: record 9
// starts at 6 + 198 = 204 and ends at 226, just inside the 227-byte answer.
strHWVersion BoardRecord(const uint8_t* answer, uint16_t i) {
  const uint8_t* r = answer + kRecordsAt + kBoardRecordSize * i;
  strHWVersion board{};
  TakeName(board.szName, r);
  board.wBatchNo = os::wire::GetLe16(r + 16);
  board.wRevision = os::wire::GetLe16(r + 18);
  board.wVariant = os::wire::GetLe16(r + 20);
  return board;
}

strFWVersion DeviceRecord(const uint8_t* answer, uint16_t i) {
  const uint8_t* r = answer + kRecordsAt + kDeviceRecordSize * i;
  strFWVersion device{};
  TakeName(device.szName, r);
  // The minor revision comes before the major one in the record.
  device.bMinorRev = r[16];
  device.bMajorRev = r[17];
  device.wVariant = os::wire::GetLe16(r + 18);
  return device;
}

// One log entry of code 0 with a line per record.
template <class Line>
void LogRecords(uint16_t count, Line line) {
  // The lines are gathered first so that they reach the log in one Write; a count of 0 writes
  // nothing.
  std::string entry;
  char text[96];
  for (uint16_t i = 0; i < count; ++i) {
    line(i, text, sizeof text);
    entry += text;
  }
  if (!entry.empty()) TheLog().Write(0, entry.c_str());
}

void LogBoards(const uint8_t* answer, uint16_t count) {
  LogRecords(count, [&](uint16_t i, char* text, size_t size) {
    const strHWVersion b = BoardRecord(answer, i);
    std::snprintf(text, size, "%-16s Batch % 3d Rev. % 4d Var. % 3d\r\n", b.szName, b.wBatchNo, b.wRevision,
                  b.wVariant);
  });
}

void LogDevices(const uint8_t* answer, uint16_t count) {
  LogRecords(count, [&](uint16_t i, char* text, size_t size) {
    const strFWVersion d = DeviceRecord(answer, i);
    // The minor revision is padded to two digits: major 2 and minor 5 appear as 2.05.
    std::snprintf(text, size, "%-16s % 3d.%02d\r\n", d.szName, d.bMajorRev, d.bMinorRev);
  });
}

// Bytes [from, to) of a caller's structure, cut at limit: taken from the
// cached structure at the same offsets, or cleared without one. The caller's
// structure may be the cached one.
void CopyCut(const void* cached, void* caller, size_t from, size_t to, size_t limit) {
  // Cutting first and then comparing keeps to - from from wrapping when the limit lies before the
  // range. From 2 to 100 with limit 40 copies 38 bytes; with limit 2 nothing happens.
  to = std::min(to, limit);
  if (to <= from) return;
  uint8_t* into = static_cast<uint8_t*>(caller) + from;
  if (cached)
    std::memmove(into, static_cast<const uint8_t*>(cached) + from, to - from);
  else
    std::memset(into, 0, to - from);
}

// OLK_GetCameraType into a caller's strCamType of which room bytes may be
// written (its own wSize bounds it further; room below 2 holds no wSize).
uint32_t ReadCameraType(strCamera& camera, void* caller, size_t room) {
  strCamType& cached = camera.general.camType;
  // With room for less than a size word, size becomes 0 and the next check refuses, so nothing is
  // read beyond the caller's structure.
  const uint16_t size = room >= kSizeWord ? static_cast<uint16_t>(LoadValue(caller, kSizeWord)) : 0;
  if (size < kMinCallerSize || size > cached.wSize) return Refuse(kTypeName, nullptr, err::kBufferTooSmall);
  const size_t limit = std::min<size_t>(size, room);
  // Starts behind wSize, so the caller's own size stays as given. Every return after the size
  // check is preceded by this copy, which is why failures also deliver the cache as it stands.
  const auto handOver = [&](uint32_t result) {
    CopyCut(&cached, caller, kSizeWord, limit, limit);
    return result;
  };

  uint8_t answer[kHardwareAnswerSize] = {};
  uint32_t result = Ask(camera, cmd::GET_CAMERA_TYPE, tel::kMinSize, 0, answer, kTypeAnswerSize);
  if (result != 0) {
    // Only the fields of this query are zeroed; the version tables keep what an earlier call
    // stored.
    cached.wCamType = cached.wCamSubType = cached.wInterfaceType = 0;
    cached.dwSerialNumber = cached.dwHWVersion = cached.dwFWVersion = 0;
    return handOver(result);
  }
  StoreCameraTypeAnswer(cached, answer);

  result = Ask(camera, cmd::GET_HARDWARE_VERSIONS, tel::kMinSize, 0, answer, kHardwareAnswerSize);
  // Count and table are cleared before the result is checked, so a failed query cannot leave
  // boards from an earlier call behind.
  cached.wHWVersionCount = 0;
  std::memset(cached.hwVersion, 0, sizeof cached.hwVersion);
  if (result != 0) return handOver(result);
  cached.wHWVersionCount = RecordsOf(os::wire::GetLe16(answer + kCountAt));
  LogBoards(answer, cached.wHWVersionCount);
  for (uint16_t i = 0; i < cached.wHWVersionCount; ++i) cached.hwVersion[i] = BoardRecord(answer, i);

  bool extended = false;
  result = AskFirmware(camera, 0, answer, &extended);
  cached.wFWVersionCount = 0;
  std::memset(cached.fwVersion, 0, sizeof cached.fwVersion);
  if (result != 0) return handOver(result);
  // The uncapped count is kept apart because the block loop below needs it, while the cached count
  // stops at ten.
  const uint32_t devices = os::wire::GetLe16(answer + kCountAt);
  cached.wFWVersionCount = RecordsOf(devices);
  LogDevices(answer, cached.wFWVersionCount);
  for (uint16_t i = 0; i < cached.wFWVersionCount; ++i) cached.fwVersion[i] = DeviceRecord(answer, i);
  // The copy happens here because the blocks below add nothing to the cached structure.
  handOver(0);

  // The further blocks are only logged.
  for (uint32_t block = 1; block <= kLastBlock && block * kRecordsPerAnswer < devices; ++block) {
    // With 25 devices, blocks 1 and 2 are asked and log ten and five records; block 3 would start
    // at 30 and is not requested. A failed block is skipped and the loop goes on.
    result = Ask(camera, cmd::GET_FIRMWARE_VERSIONS_EXT, kFirmwareExtRequestSize, static_cast<uint16_t>(block), answer,
                 kFirmwareAnswerSize);
    if (result == 0) LogDevices(answer, RecordsOf(devices - block * kRecordsPerAnswer));
  }
  return result;
}

}  // namespace

// Reads 18 bytes from the parameter offset, so the answer must reach that far. wSize and the
// version tables are left alone.
void StoreCameraTypeAnswer(strCamType& type, const uint8_t* answer) {
  const uint8_t* p = answer + tel::kParamOffset;
  type.wCamType = os::wire::GetLe16(p);
  type.wCamSubType = os::wire::GetLe16(p + 2);
  type.dwSerialNumber = os::wire::GetLe32(p + 4);
  type.dwHWVersion = os::wire::GetLe32(p + 8);
  type.dwFWVersion = os::wire::GetLe32(p + 12);
  type.wInterfaceType = os::wire::GetLe16(p + 16);
}

uint32_t GetCameraType(const void* handle, strCamType* type) {
  if (!type) return Refuse(kTypeName, "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kTypeName);
  if (!camera) return err::kHandleInvalid;
  // The room equals the caller's wSize, so that alone sets the limit here.
  return ReadCameraType(*camera, type, type->wSize);
}

uint32_t GetGeneral(const void* handle, strGeneral* general) {
  if (!general) return Refuse(kGeneralName, "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kGeneralName);
  if (!camera) return err::kHandleInvalid;
  const uint16_t size = general->wSize;
  if (size < kMinCallerSize || size > camera->general.wSize) return Refuse(kGeneralName, nullptr, err::kBufferTooSmall);

  // These locals only satisfy the row's outputs; the caller's structure is filled from the camera
  // record further down.
  uint32_t health[3];
  uint32_t result =
      RunCommand(rows::kGetCameraHealthStatus, handle, {Out(&health[0]), Out(&health[1]), Out(&health[2])});
  // A health failure returns before anything is written to the caller's structure.
  if (result != 0) return result;
  // The health words and the temperatures lie together in strGeneral.
  constexpr size_t kHealthFrom = offsetof(strGeneral, dwCamHealthWarnings);
  constexpr size_t kHealthTo = offsetof(strGeneral, sPowerSupplyTemperature) + sizeof(int16_t);
  // Three 32-bit health words and three 16-bit temperatures: 12 + 6 = 18. The assertion stops the
  // build if a field is ever put between them, since one copy covers the whole range.
  static_assert(kHealthTo - kHealthFrom == 18);
  int16_t temperatures[3];
  result = RunCommand(rows::kGetTemperature, handle,
                      {Out(&temperatures[0]), Out(&temperatures[1]), Out(&temperatures[2])});
  // When the temperature query fails, the range is cleared as a whole, including the health words
  // that were read successfully.
  CopyCut(result == 0 ? &camera->general : nullptr, general, kHealthFrom, kHealthTo, size);
  if (result != 0) return result;

  constexpr size_t kInner = offsetof(strGeneral, camType);
  // The room is what the outer wSize leaves for the embedded structure: if it ends 10 bytes into
  // camType, at most 10 bytes are written there, even when the inner wSize claims more.
  result = ReadCameraType(*camera, reinterpret_cast<uint8_t*>(general) + kInner, size > kInner ? size - kInner : 0);
  // A refused inner size gets its own code, so the caller can tell it from an outer wSize that is
  // too small. The health and temperature range has been copied by then.
  if (result == err::kBufferTooSmall) return Refuse(kGeneralName, nullptr, err::kEmbeddedTooSmall);
  return result;
}

uint32_t GetFirmwareInfo(const void* handle, uint16_t block, strFirmwareInfo* info) {
  if (!info) return Refuse(kFirmwareCheckName, "Check pointer", err::kMemoryInvalid);
  // Cleared before the handle check, so the refusals below leave zeros rather than old contents.
  std::memset(info, 0, sizeof *info);
  strCamera* camera = CheckedCamera(handle, kFirmwareCheckName);
  if (!camera) return err::kHandleInvalid;
  // The telegram carries the block in 8 bits: a higher one would read block
  // 0 under another number.
  if (block > kLastBlock) return Refuse(kFirmwareName, "Check block number", err::kOptionNotAvailable);

  uint8_t answer[kFirmwareAnswerSize] = {};
  bool extended = false;
  const uint32_t result = AskFirmware(*camera, block, answer, &extended);
  if (result != 0) return result;
  // The fallback answer cannot be asked for a later block, so for any block but 0 its records
  // would be the wrong ones.
  if (!extended && block != 0) {
    (void)Refuse(kFirmwareName, "Check wDeviceBlock. Fallback to GET_FIRMWARE_VERSIONS", err::kWrongParameter);
    TheLog().Write(static_cast<int32_t>(err::kWrongParameter),
                   "   successful, but wDeviceBlock must be zero in this case!\r\n");
    return err::kWrongParameter;
  }
  const uint32_t devices = os::wire::GetLe16(answer + kCountAt);
  // Stored before the range check, so a caller who asks for a block past the end still learns the
  // number of devices.
  info->wNumberOfDevices = static_cast<uint16_t>(devices);
  const uint32_t first = uint32_t{block} * kRecordsPerAnswer;
  // Also keeps devices - first from wrapping. With 23 devices, block 2 starts at 20 and yields 3
  // records, while block 3 starts at 30 and is refused; with no devices even block 0 is.
  if (first >= devices) return Refuse(kFirmwareName, "Check block number", err::kOptionNotAvailable);
  const uint16_t records = RecordsOf(devices - first);
  for (uint16_t i = 0; i < records; ++i) info->strDevice[i] = DeviceRecord(answer, i);
  return result;
}

}  // namespace camsdk
