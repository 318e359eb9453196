// Setting up and ending the table's message channel.
#include "device/message_channel.h"

#include <mutex>

#include "device/control_channel.h"

namespace gev {

namespace {

using namespace gvcp;

// Guards the table's message-channel fields against opens and closes of
// this process's other threads.
std::mutex g_channelLock;

bool MadeHere(const SharedDeviceTable& t) { return t.messageOwnerInstance == InstanceNumber(); }

// Stops the thread (when it still runs) and closes what this process made.
// camera 0: no log lines; generic: the wait result is logged.
void StopOwnMessageChannel(uint8_t camera, Variant variant) {
  SharedDeviceTable& t = Table();
  if (LoadShared(t.messageThreadStop) == 0) {
    StoreShared(t.messageThreadStop, 1u);
    if (t.messageEndEvent) {
      const uint32_t wait = os::WaitForSingleObject(t.messageEndEvent, 10000);
      if (variant == Variant::Generic) DeviceLogF(camera, "[INFO] - Close ThreadMessageChannel: 0x%x", wait);
    } else {
      DeviceLog(camera, "[ERROR] - Close ThreadMessageChannel: No Event!");
    }
  }
  // Also after a thread that ended by itself: nothing it leaves stays open.
  CloseHandleField(t.messageEndEvent);
  // The end event is the thread's last act; let it leave library code.
  if (t.messageThread) os::WaitForSingleObject(t.messageThread, 1000);
  CloseHandleField(t.messageThread);
  CloseSocketField(t.messageSocket);
  t.messageOwnerInstance = 0;
  t.messagePort = 0;
}

// The channel of a process that is gone: its objects went with it.
void ForgetMessageChannel() {
  SharedDeviceTable& t = Table();
  t.messageEndEvent = os::kNoHandle;
  t.messageThread = os::kNoHandle;
  t.messageSocket = 0;
  t.messagePort = 0;
  t.messageOwnerInstance = 0;
  StoreShared(t.messageThreadStop, 1u);
}

bool ChannelMade(const SharedDeviceTable& t) { return t.messageThread != 0 || t.messageSocket != 0; }

void StartThread(Variant variant) {
  SharedDeviceTable& t = Table();
  if (t.messageThread) {  // ended by itself (stop flag 1): its handles go
    os::WaitForSingleObject(t.messageThread, 1000);
    CloseHandleField(t.messageThread);
  }
  CloseHandleField(t.messageEndEvent);
  t.messageEndEvent = os::CreateEvent(false, false, variant == Variant::Generic ? "ZORB_EVENT" : nullptr);
  StoreShared(t.messageThreadStop, 0u);
  t.messageThread = StartStoppableThread(&ThreadMessageChannel, nullptr);
  if (!t.messageThread) StoreShared(t.messageThreadStop, 1u);
}

}  // namespace

uint16_t OpenMessageChannel(DeviceRecord& rec, Variant variant, bool* opened) {
  *opened = false;
  const uint8_t camera = rec.cameraNumber;
  DeviceLog(camera, "[INFO] - Message channel is available.");
  if (WriteRegister(rec, kRegMcda, os::NetToHost32(rec.adapterIp)) != 0)
    DeviceLog(camera, "[WARNING] - Can't write to GevMCDA register to set message channel ip address.");
  uint32_t version = 0;
  if (uint16_t status = ReadRegister(rec, kRegVersion, &version)) return status;
  uint32_t sourcePort = 0;
  if ((version >> 16) != 0 && (version & 0xFFFF) != 0 && ReadRegister(rec, kRegMcsp, &sourcePort) != 0)
    DeviceLog(camera, "[WARNING] - Can't set message channel source port.");

  std::lock_guard<std::mutex> guard(g_channelLock);
  SharedDeviceTable& t = Table();
  if (ChannelMade(t) && !MadeHere(t) && !InstanceAlive(t.messageOwnerInstance)) ForgetMessageChannel();
  if (t.messageSocket == 0) {
    const os::Socket s = CreateControlSocket(0, 0, false, false, false);
    if (s == os::kInvalidSocket) {
      DeviceLog(camera, "[WARNING] - Can't open message channel port.");
    } else {
      t.messageSocket = s;
      t.messageOwnerInstance = InstanceNumber();
      DeviceLog(camera, "[INFO] - Open message channel port.");
      if (t.messageThread == 0) StartThread(variant);
    }
  } else if (MadeHere(t) && LoadShared(t.messageThreadStop) == 1) {
    StartThread(variant);  // the thread ended by itself: the channel runs again
  }
  if (t.messagePort == 0) {
    uint16_t port = 0;
    if (HasSocket(t.messageSocket) && os::GetSockName(t.messageSocket, nullptr, &port) && port != 0)
      t.messagePort = port;
    else
      DeviceLog(camera, "[WARNING] - Can't get message channel port");
  }
  if (uint16_t status = WriteRegister(rec, kRegMcp, t.messagePort)) return status;
  DeviceLogF(camera, "[INFO] - Message channel port: %d", t.messagePort);
  *opened = t.messagePort != 0;
  return 0;
}

void StopMessageChannelIfIdle(uint8_t closing, Variant variant) {
  if (OpenSlotCount(closing) != 0) return;
  std::lock_guard<std::mutex> guard(g_channelLock);
  SharedDeviceTable& t = Table();
  if (!ChannelMade(t) || MadeHere(t))
    StopOwnMessageChannel(closing, variant);
  else if (!InstanceAlive(t.messageOwnerInstance))
    ForgetMessageChannel();
}

void StopMessageChannelOfThisProcess() {
  std::lock_guard<std::mutex> guard(g_channelLock);
  SharedDeviceTable& t = Table();
  if (ChannelMade(t) && MadeHere(t)) StopOwnMessageChannel(0, Variant::Maker);
}

}  // namespace gev
