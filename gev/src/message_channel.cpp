// Ending the table's message channel.
#include "message_channel.h"

#include "control_channel.h"

namespace gev {

namespace {

// Stops the thread (when it still runs) and closes what this process made.
// camera 0: no log lines; generic: the wait result is logged.
void StopOwnMessageChannel(uint8_t camera, Variant variant) {
  SharedDeviceTable& t = Table();
  if (LoadShared(t.messageThreadStop) == 0) {
    StoreShared(t.messageThreadStop, 1u);
    if (t.messageEndEvent) {
      const uint32_t wait = os::WaitForSingleObject(t.messageEndEvent, 10000);
      if (variant == Variant::Generic) DeviceLogF(camera, "[INFO] - Close ThreadMessageChannel: 0x%x", wait);
      os::CloseHandle(t.messageEndEvent);
      t.messageEndEvent = os::kNoHandle;
    } else {
      DeviceLog(camera, "[ERROR] - Close ThreadMessageChannel: No Event!");
    }
    if (t.messageThread) {
      // The end event is the thread's last act; let it leave library code.
      os::WaitForSingleObject(t.messageThread, 1000);
      os::CloseHandle(t.messageThread);
    }
    t.messageThread = os::kNoHandle;
    if (t.messageSocket != 0 && t.messageSocket != os::kInvalidSocket) CloseControlSocket(t.messageSocket);
    t.messageSocket = 0;
  }
  t.messagePort = 0;
}

// The channel of a process that is gone: its objects went with it.
void ForgetMessageChannel() {
  SharedDeviceTable& t = Table();
  t.messageEndEvent = os::kNoHandle;
  t.messageThread = os::kNoHandle;
  t.messageSocket = 0;
  t.messagePort = 0;
  StoreShared(t.messageThreadStop, 1u);
}

}  // namespace

void StopMessageChannelIfIdle(uint8_t closing, Variant variant) {
  if (OpenSlotCount(closing) != 0) return;
  SharedDeviceTable& t = Table();
  const bool made = t.messageThread != 0 || t.messageSocket != 0;
  if (!made || t.messageOwnerInstance == InstanceNumber())
    StopOwnMessageChannel(closing, variant);
  else if (!InstanceAlive(t.messageOwnerInstance))
    ForgetMessageChannel();
}

void StopMessageChannelOfThisProcess() {
  SharedDeviceTable& t = Table();
  if ((t.messageThread != 0 || t.messageSocket != 0) && t.messageOwnerInstance == InstanceNumber())
    StopOwnMessageChannel(0, Variant::Maker);
}

}  // namespace gev
