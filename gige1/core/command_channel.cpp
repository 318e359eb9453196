/*
 * Sends one telegram at a time to a camera and waits for the answer that belongs to it.
 * ControlCommand finds the entry, checks the arguments, takes the process-wide mutex and hands a
 * sealed copy to an Exchange, which sends, waits, filters datagrams and sends again when nothing
 * came. On the way the entry's copies of trigger mode, transfer mode and recording state are
 * refreshed from the telegrams passing through. The time-outs stored by SetTimeouts decide how
 * long later commands wait.
 */
#include "command_channel.h"

#include <cstring>

#include "camsdk/telegram.h"
#include "check_byte.h"
#include "drv_entry.h"
#include "library_log.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/net.h"
#include "os/time.h"
#include "telegram_wrappers.h"

namespace gige1 {

namespace {

namespace tel = camsdk::tel;

constexpr uint32_t kErrNoEntry = gige2::kErrDeviceNotAvailable;
constexpr uint32_t kErrArgument = gige2::kErrBadArgument;
constexpr uint32_t kErrAnswerBuffer = gige2::kErrTransferModeDiffers;  // 0xA0320001
constexpr uint32_t kErrSocket = gige2::kErrSendFailed;
constexpr uint32_t kErrNoAnswer = gige2::kErrWrongAnswer;
constexpr uint32_t kErrNoAnswerNoResend = gige2::kErrTimeout;

constexpr uint16_t kCodeSetTriggerMode = 0x0412;
constexpr uint16_t kCodeSetImageTransferMode = 0x1316;
constexpr uint16_t kAnswerGetTriggerMode = 0x0392;
constexpr uint16_t kAnswerGetRecordingState = 0x0594;
constexpr uint16_t kCodeReadImagesFromSegment = 0x0515;
constexpr uint16_t kCodeRequestImage = 0x0615;
constexpr uint32_t kSends = 3;
constexpr uint32_t kWaitsPerSend = 2;

uintptr_t LineHandle(const DrvEntry* entry) { return reinterpret_cast<uintptr_t>(entry->pHandle); }

// A word at offset 4 that lies before the check byte.
bool WordAt4(const uint8_t* bytes, uint32_t size, uint16_t* word) {
  // The word takes two bytes and the check byte one more, so a telegram shorter than 7 bytes has
  // no such word.
  if (size < tel::kParamOffset + 3) return false;
  *word = os::wire::GetLe16(bytes + tel::kParamOffset);
  return true;
}

// Why no telegram is sent: the log line and the result, or 0.
uint32_t CheckArguments(const uint8_t* telegram, uint32_t sizeIn, const void* answer) {
  if (!telegram || !answer || sizeIn < tel::kMinSize || sizeIn >= kReceiveBufferSize) {
    WriteLogLine(kLogError, kNoCamera, "Control_Command: wrongvalue size_in %d", static_cast<int>(sizeIn));
    return kErrArgument;
  }
  const uint16_t code = tel::CodeOf(telegram);
  if (code == 0) {
    WriteLogLine(kLogError, kNoCamera, "Control_Command: wrongvalue command %d", 0);
    return kErrArgument;
  }
  const uint16_t size = tel::SizeOf(telegram);
  // The size word, not sizeIn, decides how much is copied and sent; bytes after it are ignored.
  // Staying below 512 keeps the later copy inside its buffer.
  if (size < tel::kMinSize || size >= kReceiveBufferSize || size > sizeIn) {
    WriteLogLine(kLogError, kNoCamera, "Control_Command: wrongvalue command size %d", static_cast<int>(code));
    return kErrArgument;
  }
  return 0;
}

// One exchange under the command mutex, once the telegram is checked and
// sealed.
class Exchange {
 public:
  // A single wait lasts two thirds of the time-out: 400 ms gives 266 ms, and the heartbeat's 200
  // ms gives 133 ms. The object keeps the pointers it is given, so telegram and answer buffer must
  // outlive Run.
  Exchange(DrvEntry* entry, const uint8_t* telegram, uint32_t size, uint8_t* answer, uint32_t sizeOut,
           uint32_t timeoutMs)
      : entry_(entry), telegram_(telegram), size_(size), answer_(answer), sizeOut_(sizeOut),
        code_(tel::CodeOf(telegram)), waitMs_(timeoutMs * 2 / 3) {}

  uint32_t Run() {
    const uint32_t sends = code_ == kCodeReadImagesFromSegment ? 1 : kSends;
    if (sends == 1)
      WriteLogLine(kLogTelegram, LineHandle(entry_), "Control_Command: Send: %d Message Resends 0x%x", 1, code_);
    // Wrong codes restart a send's waits, but never the exchange's whole
    // budget: once one came, the exchange ends when the waits of every send
    // would have run out.
    budgetEnd_ = os::GetTickCount64() + uint64_t{sends} * kWaitsPerSend * waitMs_;
    // With a 400 ms time-out the budget is 3 sends * 2 waits * 266 ms = 1596 ms; a telegram that
    // is sent once gets 532 ms.
    for (uint32_t s = 0; s < sends; ++s) {
      WriteLogLine(kLogTelegram, LineHandle(entry_), "Control_Command: Send: 0x%x (%d)", code_,
                   static_cast<int>(size_));
      // A non-zero result is a failed send. It ends the exchange at once, without using the
      // remaining sends.
      if (Send_Data_Dll(SocketKind::Telegram, telegram_, size_, entry_->dwIP, kCameraTelegramPort,
                        entry_->byNIC)) {
        WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: Socket send error: 0x%x", code_);
        return kErrSocket;
      }
      const Outcome outcome = WaitForAnswer();
      if (outcome == Outcome::Finished) return result_;
      // These codes are not repeated once a send stays unanswered, and they report their own error
      // code. The test stands before the one for the spent budget, so that case gives the same
      // code for them.
      if (code_ == kCodeRequestImage || code_ == kCodeReadImagesFromSegment || code_ == kCodeSetHeartbeat) {
        WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: MESSAGE COULD NOT BE RECEIVED! 0x%x", code_);
        return kErrNoAnswerNoResend;
      }
      if (outcome == Outcome::BudgetSpent) return result_;
      WriteLogLine(kLogTelegram, LineHandle(entry_), "Control_Command: MESSAGE COULD NOT BE RECEIVED - SEND AGAIN! 0x%x",
                   code_);
    }
    return result_;
  }

 private:
  enum class Outcome { Finished, TimedOut, BudgetSpent };
  enum class Datagram { Dropped, Answer, Failed };

  Outcome WaitForAnswer() {
    // The slot belongs to the adapter and is shared by the cameras on it, which is why the command
    // mutex must be held through the whole wait.
    const NicSocket& slot = Nics().telegram[entry_->byNIC];
    uint32_t waitsLeft = kWaitsPerSend;
    while (waitsLeft) {
      // The wait is charged before its outcome is known, so a dropped datagram costs one of the
      // two waits just as a time-out does.
      --waitsLeft;
      const uint64_t now = os::GetTickCount64();
      uint32_t ms = waitMs_;
      // Once a wrong code has refilled the waits, the remaining budget caps each one: with 100 ms
      // left, a 266 ms wait becomes 100 ms. Without this cap a stream of foreign answers could
      // hold the mutex without end.
      if (restarted_) {
        if (now >= budgetEnd_) {
          result_ = kErrNoAnswer;
          return Outcome::BudgetSpent;
        }
        if (budgetEnd_ - now < ms) ms = static_cast<uint32_t>(budgetEnd_ - now);
      }
      const uint32_t w = os::WaitForSingleObject(slot.endpoint.event, ms);
      // The reset comes before the receive, so that a signal raised while the datagram is being
      // read survives for the next wait.
      os::ResetEvent(slot.endpoint.event);
      if (w == os::kWaitTimeout) {
        result_ = kErrNoAnswer;
        WriteLogLine(kLogTelegram, LineHandle(entry_), "Control_Command: Message WAIT_TIMEOUT: 0x%x", code_);
        if (waitsLeft) {
          WriteLogLine(kLogTelegram, LineHandle(entry_),
                       "Control_Command: MESSAGE COULD NOT BE RECEIVED - WAIT AGAIN! 0x%x", code_);
          continue;
        }
        return Outcome::TimedOut;
      }
      // This result stands when dropped datagrams use up the waits. That case leaves as Finished,
      // so Run returns it without another send.
      result_ = kErrNoAnswer;
      if (w != os::kWaitObject0) continue;
      switch (Receive(slot)) {
        case Datagram::Failed: return Outcome::Finished;
        case Datagram::Dropped: break;
        case Datagram::Answer:
          if (Take(&waitsLeft)) return Outcome::Finished;
          break;
      }
    }
    return Outcome::Finished;  // waits used up by datagrams that did not count
  }

  // One datagram into the receive buffer; only a well-framed one from the
  // camera's address and port 1111 that lies wholly in the buffer counts.
  Datagram Receive(const NicSocket& slot) {
    uint32_t from = 0;
    uint16_t port = 0;
    const int n = os::ReceiveFrom(slot.endpoint.socket, buffer_, sizeof buffer_, &from, &port);
    if (n < 0) {
      const int e = os::SocketLastError();
      // A signal with nothing to read and a datagram larger than the buffer are both passed over;
      // other socket errors end the exchange.
      if (e == os::kWsaEWouldBlock || e == os::kWsaEMsgSize) return Datagram::Dropped;
      WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: Socket receive error UDP Port: 0x%x", e);
      result_ = kErrSocket;
      return Datagram::Failed;
    }
    length_ = static_cast<uint32_t>(n);
    // The entry holds the address in host order, so the sender's is converted before the
    // comparison. VerifyCheckByte also cuts length_ from the datagram's length to the telegram's
    // own, which the later size tests rely on.
    if (port != kCameraTelegramPort || os::NetToHost32(from) != entry_->dwIP || VerifyCheckByte(buffer_, &length_))
      return Datagram::Dropped;
    return Datagram::Answer;
  }

  // An answer that passed the framing checks: true when it ends the call.
  bool Take(uint32_t* waitsLeft) {
    const uint16_t got = tel::CodeOf(buffer_);
    // The error value is read only when the answer is long enough to hold it; a shorter one goes
    // on to the code comparison below.
    if (got == (code_ | tel::kErrorBits) && length_ >= tel::kErrorAnswerSize) {
      const uint32_t error = os::wire::GetLe32(buffer_ + tel::kCameraErrorOffset);
      State().lastCameraError.store(error);
      result_ = error;
      WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: RESPONSE_ERROR_CODE: 0x%x (0x%x)", code_, error);
      return true;
    }
    // A late answer to an earlier command arrives on the same socket. It is discarded and the
    // waits start afresh, so it does not use up the time of the answer still expected.
    if (got != (code_ | tel::kDoneBits)) {
      WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: Wrong ack.: Expected: 0x%x, Got.:0x%x (0x%x)",
                   code_ | tel::kDoneBits, got, code_);
      *waitsLeft = kWaitsPerSend;
      restarted_ = true;
      return false;
    }
    uint16_t word = 0;
    // The entry is updated before the size test, so it takes the camera's value even when the
    // answer does not fit the caller's buffer.
    if (got == kAnswerGetTriggerMode && WordAt4(buffer_, length_, &word)) {
      entry_->wTriggerMode = word;
      WriteLogLine(kLogParameters, LineHandle(entry_), "Control_Command: Get Trigger Mode %d", word);
    } else if (got == kAnswerGetRecordingState && WordAt4(buffer_, length_, &word)) {
      entry_->wRecordingState = word;
    }
    // An answer longer than the caller's buffer is not cut short: nothing is copied and the call
    // ends with the no-answer code.
    if (length_ <= sizeOut_) {
      std::memcpy(answer_, buffer_, length_);
      result_ = 0;
      WriteLogLine(kLogTelegram, LineHandle(entry_), "Control_Command: Rec: 0x%x (%d)", got, static_cast<int>(length_));
    } else {
      result_ = kErrNoAnswer;
      WriteLogLine(kLogError, LineHandle(entry_), "Control_Command: Valid Message, but wrong size: 0x%x", code_);
    }
    return true;
  }

  DrvEntry* entry_;
  const uint8_t* telegram_;
  uint32_t size_;
  uint8_t* answer_;
  uint32_t sizeOut_;
  uint16_t code_;
  uint32_t waitMs_;
  uint64_t budgetEnd_ = 0;
  bool restarted_ = false;
  uint32_t result_ = 0;
  uint8_t buffer_[kReceiveBufferSize];
  uint32_t length_ = 0;
};

}  // namespace

uint32_t CreateCommandMutex() {
  LibraryState& st = State();
  if (st.commandMutex) return 0;
  st.commandMutex = os::CreateMutex(false, nullptr);
  return st.commandMutex ? 0 : kErrNoEntry;
}

uint32_t ControlCommand(gige2::CameraHandle handle, const void* telegram, uint32_t sizeIn, void* answer,
                        uint32_t sizeOut) {
  DrvEntry* entry = handle ? FirstEntryOfHandle(handle) : nullptr;
  if (!entry) {
    WriteLogLine(kLogError, kNoCamera, "Control_Command: Device not available (0x%x).",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    return kErrNoEntry;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(telegram);
  if (const uint32_t bad = CheckArguments(bytes, sizeIn, answer)) return bad;
  const uint16_t code = tel::CodeOf(bytes);
  const uint32_t t = code == kCodeSetHeartbeat ? kHeartbeatCommandTimeoutMs : entry->dwCommandTimeout;

  LibraryState& st = State();
  // The wait for the mutex is five time-outs long, 2000 ms at 400 ms and 1000 ms for the
  // heartbeat. A mutex that was not created counts as a failed wait.
  const uint32_t w = st.commandMutex ? os::WaitForSingleObject(st.commandMutex, 5 * t) : os::kWaitFailed;
  // An abandoned mutex is owned by the caller as well, so it is used and released like a normal
  // one.
  if (w != os::kWaitObject0 && w != os::kWaitAbandoned0) {
    WriteLogLine(kLogError, LineHandle(entry), "Control_Command: Mutex timeout");
    return kErrNoEntry;
  }
  // The work sits in a lambda so that its early returns still pass the one ReleaseMutex below; a
  // return straight from the function would block later commands.
  const uint32_t result = [&]() -> uint32_t {
    // Both heartbeat codes skip the record check and are sent even while the camera is marked
    // unreachable.
    if (code != kCodeSetHeartbeat && code != kCodeGetHeartbeat) {
      const SharedDevRecord* record = RecordOfHandle(st.view, st.instance, handle);
      if (!record || !record->bInUse || !record->bReachable) {
        WriteLogLine(kLogError, LineHandle(entry), "Control_Command: Get device failure (%d; %d).",
                     static_cast<int>(st.instance), static_cast<int>(entry->dwDeviceNum));
        return kErrNoEntry;
      }
    }
    if (sizeOut > kReceiveBufferSize) {
      WriteLogLine(kLogError, LineHandle(entry), "Control_Command: wrong sizes");
      return kErrAnswerBuffer;
    }
    uint8_t sealed[kReceiveBufferSize];
    uint32_t size = tel::SizeOf(bytes);
    std::memcpy(sealed, bytes, size);
    uint16_t word = 0;
    // The entry takes the new mode from the telegram before it is sent, whatever the camera then
    // answers.
    if (code == kCodeSetTriggerMode && WordAt4(sealed, size, &word)) {
      entry->wTriggerMode = word;
      WriteLogLine(kLogParameters, LineHandle(entry), "Control_Command: Set Trigger Mode %d", word);
    } else if (code == kCodeSetImageTransferMode && WordAt4(sealed, size, &word)) {
      entry->wImageTransferMode = word;
      WriteLogLine(kLogParameters, LineHandle(entry), "Control_Command: Img Trans Mode %d", word);
    }
    AddCheckByte(sealed, &size);
    Exchange exchange(entry, sealed, size, static_cast<uint8_t*>(answer), sizeOut, t);
    const uint32_t r = exchange.Run();
    return r;
  }();
  os::ReleaseMutex(st.commandMutex);
  // The pause comes after the release, so other threads can send while this one sleeps.
  os::Sleep(st.timerPeriodMs);
  return result;
}

// The size selects a leading part of the record: 10 covers the command and image time-outs but not
// the transfer time-out. A null record is accepted only with size 0. When telling the camera
// fails, the failure is logged, the entry keeps the new value and the result is still 0.
uint32_t SetTimeouts(gige2::CameraHandle handle, const gige2::TimeoutRecord* timeouts, uint32_t size) {
  if (!handle) {
    WriteLogLine(kLogError, kNoCamera, "Set_Timeouts: Get device failure");
    return kErrNoEntry;
  }
  uint32_t error = 0;
  DrvEntry* entry = EntryForExport("Set_Timeouts", handle, &error);
  if (!entry) return error;
  if (!timeouts) return size ? kErrArgument : 0;
  if (size >= 4) {
    entry->dwCommandTimeout = timeouts->commandMs;
    WriteLogLine(kLogParameters, LineHandle(entry), "Set_Timeouts:: command %d", static_cast<int>(timeouts->commandMs));
    std::string status;
    if (MESSAGE_OLK_Set_CommandTimeout(handle, timeouts->commandMs, &status))
      WriteLogLine(kLogError, LineHandle(entry), "Set_Timeouts:: Set Timout to GigE Interface failed.");
  }
  if (size >= 8) {
    entry->dwImageTimeout = timeouts->imageMs;
    WriteLogLine(kLogParameters, LineHandle(entry), "Set_Timeouts:: image %d", static_cast<int>(timeouts->imageMs));
  }
  if (size >= 12) {
    entry->dwTransferTimeout = timeouts->transferMs;
    WriteLogLine(kLogParameters, LineHandle(entry), "Set_Timeouts:: transfer %d",
                 static_cast<int>(timeouts->transferMs));
  }
  return 0;
}

uint32_t LastCameraError() { return State().lastCameraError.load(); }

}  // namespace gige1
