/*
 * Builds the telegrams that carry bytes to and from a camera port and reads the answers back. The
 * info and settings calls hand a row to RunCommand; the send and receive calls check the pointer,
 * then the camera through PortCamera, then the sizes, and only then fill a request for
 * CommandChannel. UserInterfaceCommand stands on those two: one send, then receives in a loop that
 * sleeps through PortSleep. The replaceable sleep function is the one piece of state kept here
 * between calls.
 */
#include "user_interface/user_interface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/telegram.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "os/time.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "rows/rows.h"

namespace camsdk {

namespace {

using os::wire::GetLe16;
using os::wire::PutLe16;

constexpr char kSend[] = "OLK_SendDataToUserInterface";
constexpr char kReceive[] = "OLK_ReceiveDataFromUserInterface";
constexpr char kCommand[] = "OLK_UserInterfaceCommand";

constexpr uint16_t kTransmitFixedSize = 11;  // header, three words, check byte
constexpr uint16_t kTransmitAnswerSize = 9;
constexpr uint16_t kReceiveRequestSize = 11;
// The 8 bytes before the data, 256 data bytes and one byte behind them: 8 + 256 + 1 = 265.
constexpr uint16_t kReceiveAnswerSize = 265;
// Behind the 4-byte header and three 2-byte words: 4 + 3 * 2 = 10. It must move with PutPortWords.
constexpr uint16_t kDataAt = 10;          // transmit request
constexpr uint16_t kReceivedDataAt = 8;   // receive answer
constexpr uint16_t kAnswerWordAt = 6;     // both answers

// Process-wide, so a replacement applies to the ports of all cameras; null stands for os::Sleep.
std::atomic<PortSleepFn> g_sleep{nullptr};

// The camera of handle with the port announced; null after the refusal,
// whose code is in *refused.
strCamera* PortCamera(const void* handle, const char* function, uint32_t* refused) {
  strCamera* camera = CheckedCamera(handle, function);
  if (!camera) {
    *refused = err::kHandleInvalid;
    return nullptr;
  }
  // The capability is read from the camera's record, so a camera without the port is refused
  // before a telegram is built.
  if (!(camera->sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_USER_INTERFACE)) {
    *refused = Refuse(function, " Check availability in DESCRIPTION", err::kOptionNotAvailable);
    return nullptr;
  }
  return camera;
}

// The port's three leading words: port, second parameter, count.
void PutPortWords(uint8_t* request, uint16_t code, uint16_t size, uint16_t port, uint16_t parameter,
                  uint16_t count) {
  // size counts the whole telegram with its check byte: 5 data bytes give 11 + 5 = 16.
  os::wire::PutLe32(request, tel::HeaderWord(code, size));
  PutLe16(request + 4, port);
  PutLe16(request + 6, parameter);
  PutLe16(request + 8, count);
}

// The characters of expected met in turn while walking the bytes.
uint32_t Matches(const uint8_t* bytes, uint32_t size, const char* expected) {
  // The matches need not be adjacent, only in order: "A1B2" against "AB" gives 2. The walk ends at
  // the text's terminator, so the result cannot exceed the text's length, and a caller must not
  // wait for more matches than that.
  uint32_t matched = 0;
  for (uint32_t i = 0; i < size && expected[matched] != '\0'; ++i)
    if (bytes[i] == static_cast<uint8_t>(expected[matched])) ++matched;
  return matched;
}

}  // namespace

void SetPortSleep(PortSleepFn sleep) { g_sleep.store(sleep); }

void PortSleep(uint32_t ms) {
  // Loaded once into a local, so a SetPortSleep(nullptr) on another thread between the test and
  // the call cannot lead to a call through null.
  if (PortSleepFn sleep = g_sleep.load())
    sleep(ms);
  else
    os::Sleep(ms);
}

uint32_t GetUserInterfaceInfo(const void* handle, uint16_t port, strUserInterfaceInfo* info) {
  if (info) info->wReserved = 0;
  return RunCommand(rows::kGetUserInterfaceInfo, handle, {InOut(info, 0), In(port)});
}

uint32_t GetUserInterfaceSettings(const void* handle, uint16_t port, strUserInterfaceSettings* settings) {
  if (settings) settings->wReserved = 0;
  return RunCommand(rows::kGetUserInterfaceSettings, handle, {InOut(settings, 0), In(port)});
}

uint32_t SetUserInterfaceSettings(const void* handle, strUserInterfaceSettings* settings) {
  return RunCommand(rows::kSetUserInterfaceSettings, handle, {InOut(settings, 0)});
}

uint32_t SendDataToUserInterface(const void* handle, uint16_t port, uint16_t parameter, uint16_t n,
                                 const uint8_t* data, uint16_t* result) {
  // Null data is refused even when n is 0, and before *result is cleared.
  if (!data) return Refuse(kSend, "Check pointer", err::kMemoryInvalid);
  if (result) *result = 0;
  uint32_t refused = 0;
  strCamera* camera = PortCamera(handle, kSend, &refused);
  if (!camera) return refused;
  // Must stay ahead of the copy below: request has room for exactly kPortDataMax bytes behind the
  // words.
  if (n > kPortDataMax) return Refuse(kSend, "Check buffer size", err::kWrongParameter);
  uint8_t request[kTransmitFixedSize + kPortDataMax] = {};
  uint8_t answer[kTransmitAnswerSize] = {};
  const uint16_t size = static_cast<uint16_t>(kTransmitFixedSize + n);
  PutPortWords(request, cmd::USER_INTERFACE_TRANSMIT_DATA, size, port, parameter, n);
  std::memcpy(request + kDataAt, data, n);
  const uint32_t sent = CommandChannel(*camera, request, size, answer, sizeof answer);
  if (sent != 0) return sent;
  if (result) *result = GetLe16(answer + kAnswerWordAt);
  return 0;
}

uint32_t ReceiveDataFromUserInterface(const void* handle, uint16_t port, uint16_t parameter, uint16_t wanted,
                                      uint8_t* buffer, uint16_t bufferSize, uint16_t* received) {
  if (!buffer) return Refuse(kReceive, "Check pointer", err::kMemoryInvalid);
  // Cleared before the camera is checked, so a refused handle still leaves the caller a zeroed
  // buffer.
  std::memset(buffer, 0, bufferSize);
  if (received) *received = 0;
  uint32_t refused = 0;
  strCamera* camera = PortCamera(handle, kReceive, &refused);
  if (!camera) return refused;
  // wanted equal to bufferSize passes; UserInterfaceCommand relies on this, as it gives its
  // remaining room for both.
  if (wanted > kPortDataMax || wanted > bufferSize)
    return Refuse(kReceive, "Check wRxNum. Must be <= 256 and < wRxbufSize", err::kWrongParameter);
  if (wanted == 0 || bufferSize == 0)
    return Refuse(kReceive, "Check wRxNum. Must be at least 1 byte. Yours is 0!", err::kWrongParameter);
  uint8_t request[kReceiveRequestSize] = {};
  uint8_t answer[kReceiveAnswerSize] = {};
  PutPortWords(request, cmd::USER_INTERFACE_RECEIVE_DATA, sizeof request, port, parameter, wanted);
  const uint32_t result = CommandChannel(*camera, request, sizeof request, answer, sizeof answer);
  if (result != 0) return result;
  const uint16_t count = GetLe16(answer + kAnswerWordAt);
  if (count > bufferSize)
    return Refuse(kReceive, "More bytes received than fitting in return buffer. wRxBufSize too small.",
                  err::kCommonBufferSmall);
  // The answer holds at most 256 data bytes, and only the bytes asked for are
  // the caller's.
  const uint16_t copied = std::min({count, kPortDataMax, wanted});
  // With bufferSize 400, wanted 100 and a count of 300 from the camera, copied is 100. The bound
  // of 256 keeps the read inside answer.
  std::memcpy(buffer, answer + kReceivedDataAt, copied);
  if (received) *received = copied;
  return 0;
}

uint32_t UserInterfaceCommand(const void* handle, uint16_t port, uint32_t waitMs, const uint8_t* transmit,
                              uint16_t transmitLength, uint8_t* receive, uint16_t* capacity, const char* expected,
                              uint32_t expectedCount) {
  // The receive side is needed only when an answer is awaited; with expectedCount 0 these three
  // pointers may be null.
  if (expectedCount != 0 && (!receive || !capacity || !expected))
    return Refuse(kCommand, "Check pointer", err::kMemoryInvalid);
  uint16_t word = 0;
  const uint32_t sent = SendDataToUserInterface(handle, port, 0, transmitLength, transmit, &word);
  if (sent != 0 || expectedCount == 0) return sent;
  uint32_t arrived = 0;
  uint32_t idle = 0;
  uint32_t matches = 0;
  for (;;) {
    PortSleep(kPortPollMs);
    uint16_t got = 0;
    // The remaining room is both the count wanted and the buffer size, so *capacity must start
    // between 1 and 256. The receive call clears only the room from receive + arrived on, so bytes
    // of earlier polls survive.
    const uint32_t result =
        ReceiveDataFromUserInterface(handle, port, 0, *capacity, receive + arrived, *capacity, &got);
    if (result != 0) return result;
    if (got != 0) {
      arrived += got;
      *capacity = static_cast<uint16_t>(*capacity - got);
      // Any byte restarts the idle count, matching or not: the limits measure silence on the port,
      // not the total time.
      idle = 0;
    } else {
      ++idle;
    }
    // Counted again from the first byte, so an expected text split over several polls is still
    // found.
    matches = Matches(receive, arrived, expected);
    if (matches >= expectedCount) break;
    // In polls of 10 ms: before the first match 10 empty polls in a row end the loop; after it, a
    // waitMs of 50 allows 5.
    const uint32_t limit = matches > 0 ? waitMs : kPortFirstCharacterMs;
    if (idle * kPortPollMs >= limit) break;
  }
  if (arrived > 0 && (matches >= expectedCount || idle * kPortPollMs < waitMs)) return 0;
  // Bytes that did arrive stay in receive, and *capacity stays reduced by them, on this failure
  // too.
  TheLog().Write(static_cast<int32_t>(err::kCommonError4),
                 arrived > 0 ? "---OLK_UserInterfaceCommand: telegram not received completely\r\n"
                             : "---OLK_UserInterfaceCommand: no telegram received\r\n");
  return err::kCommonError4;
}

}  // namespace camsdk
