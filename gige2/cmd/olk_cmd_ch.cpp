/*
 * Sends one command telegram at a time to the camera over UDP and checks the answer before the
 * caller gets it. Control_Command validates the caller's buffers and takes the command mutex;
 * ExchangeLocked then clears stale datagrams, sends, receives and judges the reply.
 * Image-transfer-done messages can arrive before or behind an answer, so both the answer path and
 * Drain pass them to KeepTransferDone, which stores the latest under its own lock for readers that
 * do not take the command mutex. Trigger mode, acquire modes and a reboot request are noted from
 * the outgoing telegram.
 */
#include "cmd/olk_cmd_ch.h"

#include <algorithm>
#include <cstring>

#include "common/interface_api.h"
#include "core/camera_list.h"
#include "core/log.h"
#include "core/session.h"
#include "os/scope_guard.h"

namespace gige2 {

namespace {

// Given to SendUDP for each telegram; the attempts argument of Control_Command goes only to the
// receiving side.
constexpr uint32_t kSendAttempts = 10;

bool InRange(uint32_t v, uint32_t low, uint32_t high) { return v >= low && v <= high; }

}  // namespace

COLK_CMD_CH::COLK_CMD_CH(const CommandChannelSetup& setup, uint32_t* result) : CCMD_CH(setup) {
  LogLifeBracket(LogId(), "COLK_CMD_CH: Constructor.");
  m_pSocket = std::make_unique<COLK_UDP_SOCKET>(LogId());
  // port goes in as the requested number, 0 for a free one, and comes back as the bound one;
  // m_wLocalPort changes only when Create succeeds.
  uint16_t port = m_wLocalPort;
  uint32_t r = m_pSocket->Create(m_DWAdapterIp, &port);
  if (r == 0) {
    m_wLocalPort = port;
    log_print(kLogLife, LogId(), "COLK_CMD_CH: COLK_UDP_SOCKET %d created.", static_cast<int>(port));
  } else {
    log_print(kLogError, LogId(), "COLK_CMD_CH: create COLK_UDP_SOCKET failed 0x%x.", r);
  }
  // A channel without its command mutex could not serialise the camera's
  // telegrams: its creation fails too.
  if (r == 0 && !HasCommandMutex()) r = kSocketCreateFailed;
  *result = r;
}

COLK_CMD_CH::~COLK_CMD_CH() {
  LogLifeBracket(LogId(), "COLK_CMD_CH: Destructor.");
  m_pSocket.reset();
  log_print(kLogDetail, LogId(), "COLK_CMD_CH: OLK UDP Socket closed!");
}

void COLK_CMD_CH::TransferDoneMessage(uint8_t message[tel::kTransferDoneSize]) const {
  std::lock_guard<std::mutex> lock(m_DoneLock);
  std::memcpy(message, m_TransferDoneMsg, tel::kTransferDoneSize);
}

uint32_t COLK_CMD_CH::TransferDoneBytes() const {
  std::lock_guard<std::mutex> lock(m_DoneLock);
  return os::wire::Load<tel::TransferDoneMessage>(m_TransferDoneMsg).bytes.get();
}

void COLK_CMD_CH::KeepTransferDone(const uint8_t* message) {
  {
    std::lock_guard<std::mutex> lock(m_DoneLock);
    std::memcpy(m_TransferDoneMsg, message, tel::kTransferDoneSize);
  }
  // The flag is set after the bytes, so whoever sees it set by this call finds this message or a
  // newer one, not an older one. A second message simply replaces the first.
  m_DWTransferDone.store(1);
}

// Empties the socket's receive queue through KeepDrained. The sender's address and port are both
// compared, so a datagram from elsewhere is logged but not kept as a transfer-done message.
void COLK_CMD_CH::Drain(uint32_t quietMs) {
  const uint32_t camera = CameraAddress();
  m_pSocket->Drain(quietMs, [&](const uint8_t* datagram, uint32_t length, uint32_t from, uint16_t port) {
    KeepDrained(datagram, length, from == camera && port == m_wCameraPort);
  });
}

// A transfer-done message is kept wherever the answer path would take it:
// at the front of the camera's datagram, or right behind an answer.
void COLK_CMD_CH::KeepDrained(const uint8_t* datagram, uint32_t length, bool fromCamera) {
  auto keep = [&](const uint8_t* message) {
    KeepTransferDone(message);
    log_print(kLogTransferDone, LogId(), "Control_Command: Drain: IMAGE_TRANSFER_DONE_MSG set flag - Size %d",
              tel::SizeOf(message));
  };
  if (fromCamera && length >= tel::kTransferDoneSize && tel::IsTransferDone(tel::CodeOf(datagram))) {
    keep(datagram);
    // The rest is now looked at as an answer that may carry another message behind it. A datagram
    // that held only the message returns before the discard line.
    datagram += tel::kTransferDoneSize;
    length -= tel::kTransferDoneSize;
    if (length == 0) return;
  }
  if (fromCamera && length >= 4) {
    const uint16_t size = tel::SizeOf(datagram);
    if (tel::HasMessageBehind(size, length) && tel::IsTransferDone(tel::CodeOf(datagram + size)))
      keep(datagram + size);
  }
  log_print(kLogError, LogId(), "Control_Command: Drain: discarded 0x%x (%d)",
            length >= 2 ? tel::CodeOf(datagram) : 0, static_cast<int>(length));
}

// Notes what is being asked for before the telegram is sent: the stored values stay even if the
// camera refuses the command or does not answer.
void COLK_CMD_CH::RememberParameters(const uint8_t* telegram) {
  const uint16_t code = tel::CodeOf(telegram);
  // Read for every code, before it is known to carry a parameter. ExchangeLocked hands in its
  // zero-filled buffer of kBufferSize bytes, so a telegram shorter than Value16 still reads inside
  // it.
  const uint16_t parameter = os::wire::Load<tel::Value16>(telegram).value.get();
  switch (code) {
    case tel::kSetTriggerMode:
      log_print(kLogDetail, LogId(), "Control_Command: Set Trigger Mode %d", parameter);
      m_wTriggerMode.store(parameter);
      break;
    case tel::kSetAcquireMode:
      log_print(kLogDetail, LogId(), "Control_Command: Set Acquire Mode %d", parameter);
      m_wAcquireMode.store(parameter);
      break;
    case tel::kSetAcquireModeEx:
      log_print(kLogDetail, LogId(), "Control_Command: Set Acquire Mode Ex %d", parameter);
      m_wAcquireModeEx.store(parameter);
      break;
    case tel::kReboot:
    case tel::kRebootEx:
      log_print(kLogDetail, LogId(),
                "Control_Command: Reboot Message occured - wait if camera is closed!");
      m_BRebootMsg.store(1);
      break;
    default:
      break;
  }
}

uint32_t COLK_CMD_CH::Control_Command(const void* telegram, uint32_t telegramLength, void* answer,
                                      uint32_t answerLength, uint32_t attempts) {
  if (!telegram || !answer) {
    log_print(kLogError, LogId(), "Control_Command: telegram or answer buffer is null");
    return kErrBadArgument;
  }
  const uint8_t* in = static_cast<const uint8_t*>(telegram);
  if (!InRange(telegramLength, tel::kMinSize, tel::kMaxSize)) {
    log_print(kLogError, LogId(), "Control_Command: wrong value size_in %d", static_cast<int>(telegramLength));
    return kErrBadArgument;
  }
  const uint16_t code = tel::CodeOf(in);
  const uint16_t size = tel::SizeOf(in);
  if (code == 0) {
    log_print(kLogError, LogId(), "Control_Command: wrong value command in %d", 0);
    return kErrBadArgument;
  }
  // The size word decides how many bytes are sent; telegramLength is just its upper limit and may
  // be larger.
  if (!InRange(size, tel::kMinSize, tel::kMaxSize) || size > telegramLength) {
    log_print(kLogError, LogId(), "Control_Command: wrong value command size in %d", code);
    return kErrBadArgument;
  }
  if (!InRange(answerLength, tel::kMinSize, tel::kBufferSize)) {
    log_print(kLogError, LogId(), "Control_Command: wrong value size_out %d", static_cast<int>(answerLength));
    return kErrBadArgument;
  }

  if (!HasCommandMutex()) {
    log_print(kLogError, LogId(), "Control_Command: Timeout waiting for Mutex");
    return kErrTimeout;
  }
  const uint32_t wait = os::WaitForSingleObject(m_hCmdMutex.get(), Timeout());
  if (wait == os::kWaitAbandoned0) {
    // An abandoned wait still grants ownership, as in Win32, so the mutex is handed back;
    // otherwise later commands from other threads would time out. This command is not sent.
    os::ReleaseMutex(m_hCmdMutex.get());
    log_print(kLogError, LogId(), "Control_Command: Mutex abandoned");
    return kErrHandleMismatch;
  }
  if (wait != os::kWaitObject0) {
    log_print(kLogError, LogId(), "Control_Command: Timeout waiting for Mutex");
    return kErrTimeout;
  }
  // Made only once the mutex is owned; it covers every return path of ExchangeLocked.
  const os::ScopeGuard release([&] { os::ReleaseMutex(m_hCmdMutex.get()); });
  return ExchangeLocked(in, answer, answerLength, attempts);
}

// Runs one exchange; the caller holds the command mutex and has checked both lengths and the size
// word. The answer buffer is written in two cases only: success and an error answer of the camera.
uint32_t COLK_CMD_CH::ExchangeLocked(const uint8_t* telegram, void* answerOut,
                                     uint32_t answerLength, uint32_t attempts) {
  uint8_t* answer = static_cast<uint8_t*>(answerOut);
  const uint16_t code = tel::CodeOf(telegram);
  const uint16_t size = tel::SizeOf(telegram);

  // The copy holds the size word's bytes only: exactly those are sent.
  uint8_t out[tel::kBufferSize] = {};
  std::memcpy(out, telegram, size);
  RememberParameters(out);
  // The check byte is the last byte and covers all before it: for a size of 10, CheckSum runs over
  // bytes 0 to 8 and its result goes into byte 9. The caller's own check byte is replaced in the
  // copy, so it need not be valid.
  out[size - 1] = tel::CheckSum(out, size - 1u);
  // The telegram carries no sequence number: what waits now (the late answer
  // of a command that timed out) would be taken for this one's answer.
  Drain(0);
  log_print(kLogTelegram, LogId(), "Control_Command: Send: 0x%x (%d)*%d", code, size,
            static_cast<int>(kSendAttempts));

  const uint32_t camera = CameraAddress();
  if (m_pSocket->SendUDP(out, size, camera, m_wCameraPort, kSendAttempts) == -1) {
    log_print(kLogError, LogId(), "Control_Command: Socket send error 0x%x: 0x%x", code, -1);
    return kErrSendFailed;
  }

  uint8_t in[tel::kBufferSize];
  // Goes in as the room offered and comes back as the bytes received. Control_Command has limited
  // answerLength to kBufferSize, the size of in.
  uint32_t received = answerLength;
  uint32_t r = m_pSocket->RecUDP(in, &received, camera, m_wCameraPort, attempts, Timeout());
  if (r) {
    log_print(kLogError, LogId(), "Control_Command: Socket receive error 0x%x: 0x%x", code, r);
    return kErrTimeout;
  }

  // An image-transfer-done message in front of the answer: alone in its
  // datagram (the answer follows in the next) or glued to the answer.
  const uint8_t* a = in;
  if (received >= tel::kTransferDoneSize && tel::IsTransferDone(tel::CodeOf(in))) {
    KeepTransferDone(in);
    log_print(kLogTransferDone, LogId(),
              "Control_Command: pre IMAGE_TRANSFER_DONE_MSG OK set flag - Size %d", tel::SizeOf(in));
    if (received == tel::kTransferDoneSize) {
      log_print(kLogTransferDone, LogId(), "Control_Command: only IMAGE_TRANSFER_DONE_MSG appeared %d",
                static_cast<int>(received));
      // Saved for the error line, as the next receive overwrites in. received must be set back to
      // the room offered too, and the second receive gets the full attempts and timeout again.
      const uint16_t doneCode = tel::CodeOf(in);
      received = answerLength;
      r = m_pSocket->RecUDP(in, &received, camera, m_wCameraPort, attempts, Timeout());
      if (r) {
        log_print(kLogError, LogId(), "Control_Command: Socket receive error (2) 0x%x: 0x%x", doneCode, r);
        return kErrWrongAnswer;
      }
    } else {
      a = in + tel::kTransferDoneSize;
      received -= tel::kTransferDoneSize;
      log_print(kLogTransferDone, LogId(), "Control_Command: BufferCopy Image Transfer Done Message size %d",
                static_cast<int>(received));
    }
    log_print(kLogTransferDone, LogId(), "Control_Command: command succeeded (2) 0x%x", tel::CodeOf(a));
  }

  // The size word is trusted only as far as bytes arrived: the check byte
  // must lie inside the datagram (which also bounds it to the 512 bytes of
  // the buffer).
  const uint16_t answerSize = received >= sizeof(tel::Header) ? tel::SizeOf(a) : 0;
  if (received < sizeof(tel::Header) || answerSize > received) {
    log_print(kLogError, LogId(), "Control_Command: answer of %d bytes, size word %d",
              static_cast<int>(received), answerSize);
    return kErrChecksum;
  }
  // With 0, answerSize - 1u would wrap to 4294967295 as the length for CheckSum.
  if (answerSize == 0 || answerSize > tel::kBufferSize) {
    log_print(kLogError, kNoCameraLogId, "checksum size error is %d, expected %d",
              static_cast<int>(static_cast<uint16_t>(answerSize - 1)), static_cast<int>(answerSize));
    return kErrChecksum;
  }
  const uint8_t sum = tel::CheckSum(a, answerSize - 1u);
  if (sum != a[answerSize - 1]) {
    log_print(kLogError, kNoCameraLogId, "checksum data error is 0x%x, expected 0x%x",
              a[answerSize - 1], sum);
    return kErrChecksum;
  }

  const uint16_t answerCode = tel::CodeOf(a);
  // The answer names its command: the sent code with kErrorBits for a refusal, with kDoneBits for
  // success. The test comes after the checksum so that a damaged code is not interpreted.
  if (answerCode == (code | tel::kErrorBits)) {
    if (answerSize < tel::kErrorAnswerSize) {
      log_print(kLogError, LogId(), "Control_Command: RESPONSE_ERROR_CODE: 0x%x too short (%d)",
                answerCode, static_cast<int>(answerSize));
      return kErrChecksum;
    }
    const uint32_t cameraError = os::wire::Load<tel::ErrorAnswer>(a).error.get();
    g_lastCameraError.store(cameraError);
    // The caller gets the refusal too, cut to its buffer, along with bytes behind it that fit.
    std::memcpy(answer, a, std::min(answerLength, received));
    log_print(kLogError, LogId(), "Control_Command: RESPONSE_ERROR_CODE: 0x%x (0x%x)", code, cameraError);
    // An error answer without an error must not read as success.
    return cameraError ? cameraError : kErrWrongAnswer;
  }
  if (answerCode != (code | tel::kDoneBits)) {
    log_print(kLogError, LogId(), "Control_Command: Wrong ack.: Expected: 0x%x, Got.:0x%x (0x%x)",
              code | tel::kDoneBits, answerCode, kErrWrongAnswer);
    // The answer to this command may still be on its way, so this drain uses kDrainQuietMs instead
    // of 0, lest the next command take it as its own.
    Drain(kDrainQuietMs);
    return kErrWrongAnswer;
  }

  if (tel::HasMessageBehind(answerSize, received)) {
    const uint8_t* extra = a + answerSize;
    log_print(kLogTransferDone, LogId(), "Control_Command: Additional message detected 0x%x (%d %d %d)",
              tel::CodeOf(extra), static_cast<int>(tel::kTransferDoneSize), static_cast<int>(received),
              tel::SizeOf(extra));
    if (!tel::IsTransferDone(tel::CodeOf(extra))) {
      log_print(kLogError, LogId(), "Control_Command: Valid Message 0x%x, but wrong size %d, %d, %d!", code,
                tel::SizeOf(extra), static_cast<int>(answerLength), static_cast<int>(received));
      return kErrWrongAnswer;
    }
    KeepTransferDone(extra);
    log_print(kLogTransferDone, LogId(), "Control_Command: post IMAGE_TRANSFER_DONE_MSG set flag - Size %d",
              tel::SizeOf(extra));
  } else if (received != answerSize) {
    // Bytes behind the answer that are no transfer-done message.
    log_print(kLogError, LogId(), "Control_Command: Valid Message 0x%x, but wrong size %d, %d, %d!", code,
              answerSize, static_cast<int>(answerLength), static_cast<int>(received));
    return kErrWrongAnswer;
  }

  // Tested after the transfer-done handling, so a message behind an answer that does not fit is
  // still kept.
  if (answerSize > answerLength) {
    log_print(kLogError, LogId(), "Control_Command: Valid Message 0x%x, but buffer out size too small %d > %d!",
              code, answerSize, static_cast<int>(answerLength));
    return kErrWrongAnswer;
  }
  // Only answerSize bytes are written: the caller's buffer keeps its old contents beyond them, and
  // a message behind the answer is not passed on.
  std::memcpy(answer, a, answerSize);
  log_print(kLogTelegram, LogId(), "Control_Command: Rec: 0x%x (%d)", answerCode, answerSize);
  return 0;
}

}  // namespace gige2
