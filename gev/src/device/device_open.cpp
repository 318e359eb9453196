// Opening and closing a camera's slot.
#include "device/device_open.h"

#include <cstring>

#include "description/description.h"
#include "device/control_channel.h"
#include "device/heartbeat.h"
#include "device/image_memory.h"
#include "device/message_channel.h"
#include "discovery/net_config.h"
#include "features/serial_pending.h"
#include "image/filter_driver.h"
#include "image/ring_buffer.h"
#include "os/module.h"
#include "os/scope_guard.h"
#include "os/time.h"
#include "stream/stream_channel.h"

namespace gev {

namespace {

using namespace gvcp;

// What differs between the two function families. Open and close run the same code for both and
// look up the differences here.
struct VariantTraits {
  Variant variant;  // the row's place in kTraits
  os::ThreadRoutine heartbeat;
  uint32_t threadWaitMs;  // how long close waits for the heartbeat thread
  uint32_t packetResend;  // the record's packet-resend switch after open
  bool maker;             // the maker variant: its extra lines and rules
};
constexpr VariantTraits kTraits[] = {
    {.variant = Variant::Generic, .heartbeat = &ThreadHeartbeat, .threadWaitMs = 3000, .packetResend = 0,
     .maker = false},
    {.variant = Variant::Maker, .heartbeat = &ThreadHeartbeat_OLK, .threadWaitMs = 1000, .packetResend = 1,
     .maker = true},
};
// TraitsOf indexes the table with the enum value; a reordered row would hand one family the
// other's thread and rules, so it must not compile.
static_assert(kTraits[static_cast<int>(Variant::Generic)].variant == Variant::Generic &&
              kTraits[static_cast<int>(Variant::Maker)].variant == Variant::Maker);
const VariantTraits& TraitsOf(Variant v) { return kTraits[static_cast<int>(v)]; }

// Call it after the last command of the record: once locksReady is 0, Transact refuses with
// GEV_ERR_NOT_OPEN. The flag also makes a repeated call, or one after an early failure, do
// nothing.
void DeleteLocks(DeviceRecord& rec) {
  if (!rec.locksReady) return;
  os::DeleteCriticalSection(&rec.commandLock);
  os::DeleteCriticalSection(&rec.imageLock);
  rec.locksReady = 0;
}

void ReleaseDescriptionAndFeatures(uint8_t camera) {
  ClearFeatureList(camera);
  ClearFeatureNodes(camera);
  FreeDescription(camera);
}

void LogVersion(uint8_t camera) {
  os::ModuleVersion v{};
  // The address of a function in this library selects the library's own module, not the program
  // that loaded it. Without version data the lines are left out and the open goes on.
  if (!os::GetModuleVersion(reinterpret_cast<const void*>(&OpenSlot), &v)) return;
  DeviceLogF(camera, "[INFO] - TesselLib Version: %d.%d.%d", v.major, v.minor & 0xFF, v.build);
  DeviceLogF(camera, "[INFO] - TesselLib Build Date: %s", v.buildDate);
}

// Slot flags 1..4 as the open and close lines show them; `closing` counts as
// closed already (its flag is released last).
uint8_t ShownFlag(uint8_t camera, uint8_t closing) { return camera != closing && SlotOpen(camera); }

// Binds the control socket to the adapter and leaves it in the record. On a later failure it stays
// there, and UndoOpen closes it.
uint16_t CreateControlChannel(const VariantTraits& t, uint8_t camera, DeviceRecord& rec,
                              ConnectionRecord* connection) {
  DeviceLog(camera, "[INFO] - Open control port.");
  rec.controlSocket = CreateControlSocket(rec.adapterIp, rec.controlPort, false, false, false);
  if (rec.controlSocket == os::kInvalidSocket) {
    // Back to the cleared-record value for no socket.
    rec.controlSocket = 0;
    if (t.maker)
      DeviceLogF(camera, "[ERROR] - INVALID_SOCKET - Create control port %d (0x%x).", rec.controlPort,
                 rec.adapterIp);
    else
      DeviceLog(camera, "[ERROR] - Create control port.");
    return GEV_ERR_SOCKET;
  }
  // With port 0 the system picked one during the bind. It is read back so that the record holds
  // the real number.
  if (rec.controlPort == 0) {
    uint16_t port = 0;
    if (!os::GetSockName(rec.controlSocket, nullptr, &port) || port == 0) {
      DeviceLogF(camera, "[ERROR] - INVALID_SOCKET - Create control port %d (0x%x).", rec.controlPort,
                 rec.adapterIp);
      return GEV_ERR_SOCKET;
    }
    rec.controlPort = port;
    // Only the maker variant passes the chosen port back in the caller's connection record.
    if (t.maker) connection->ControlPort = port;
  }
  if (t.maker)
    DeviceLogF(camera, "[INFO] - Control channel port: %d (0x%x)", rec.controlPort, rec.adapterIp);
  else
    DeviceLogF(camera, "[INFO] - Control channel port: %d", rec.controlPort);
  return 0;
}

// Everything the thread needs (period, cleared stop flag, wake event) is in the record before the
// thread starts, because it may run before StartStoppableThread returns.
uint16_t StartHeartbeat(const VariantTraits& t, uint8_t camera, DeviceRecord& rec) {
  DeviceLog(camera, "[INFO] - Start heartbeat thread.");
  uint32_t timeout = 0;
  if (uint16_t status = ReadRegister(rec, kRegHeartbeatTimeout, &timeout)) return status;
  rec.ccHeartbeat = HeartbeatPeriodFor(timeout);
  StoreShared(rec.heartbeatStop, 0u);
  rec.heartbeatWakeEvent = os::CreateEvent(true, false, nullptr);
  if (rec.heartbeatWakeEvent) rec.heartbeatThread = StartStoppableThread(t.heartbeat, &rec);
  // Covers both failures: without an event no thread was tried, and the field is still null from
  // the zeroed record. The event, if there is one, is closed by StopHeartbeatThread during the
  // clean-up.
  if (!rec.heartbeatThread) {
    StoreShared(rec.heartbeatStop, 1u);
    return GEV_ERR_THREAD;
  }
  return 0;
}

// Open steps after the record is filled. controlAsked tells the clean-up
// that control access was asked for (a lost acknowledge may hide that the
// camera granted it).
uint16_t BringUp(Variant variant, uint8_t camera, DeviceRecord& rec, ConnectionRecord* connection,
                 bool& controlAsked) {
  const VariantTraits& t = TraitsOf(variant);
  LogVersion(camera);
  // Must come before the first register access, as Transact refuses to work without the locks.
  if (!rec.locksReady) {
    os::InitializeCriticalSection(&rec.commandLock);
    os::InitializeCriticalSection(&rec.imageLock);
    rec.locksReady = 1;
  }
  if (uint16_t status = CreateControlChannel(t, camera, rec, connection)) return status;
  rec.grabStop = 1;
  rec.bufferCount = 4;

  uint32_t value = 0;
  // Probes the camera before asking for control. Any failure of this read, a timeout included, is
  // reported as GEV_ERR_DEVICE_OPENED; the value read is not used.
  if (rec.accessMode != 0 && ReadRegister(rec, kRegCcp, &value) != 0) {
    DeviceLog(camera, "[INFO] - Device already opened.");
    return GEV_ERR_DEVICE_OPENED;
  }
  StoreShared(rec.connectionStatus, kConnected);
  controlAsked = rec.accessMode != 0;
  if (uint16_t status = WriteRegister(rec, kRegCcp, rec.accessMode)) return status;

  bool messageChannel = false;
  // A camera withdraws control when it hears nothing for its heartbeat timeout, so the thread
  // starts right after control is taken and covers the slower steps below. A slot without control
  // access needs neither heartbeat nor message channel.
  if (rec.accessMode != 0) {
    if (uint16_t status = StartHeartbeat(t, camera, rec)) return status;
    uint32_t channels = 0;
    if (uint16_t status = ReadRegister(rec, kRegMessageChannels, &channels)) return status;
    if (channels != 0) {
      if (uint16_t status = OpenMessageChannel(rec, variant, &messageChannel)) return status;
    } else {
      DeviceLog(camera, "[INFO] - Message channel is not available.");
    }
  }

  rec.packetResend = t.packetResend;
  uint32_t capability = 0;
  if (uint16_t status = ReadRegister(rec, kRegGvcpCapability, &capability)) return status;
  constexpr uint32_t kEvents = kCapEvent | kCapEventData;
  constexpr uint32_t kScheduled = kCapScheduledAction | kCapAction;
  // Both event bits are required, hence the comparison with the full mask; a plain bit test would
  // accept one of them. Without control access messageChannel is still false, so events count as
  // unsupported.
  rec.eventsSupported = messageChannel && (capability & kEvents) == kEvents;
  rec.scheduledActionSupported = (capability & kScheduled) == kScheduled;

  uint32_t tick[2] = {};
  // Both halves come from one command. {0, 125000000} gives 8.0 ns per tick, {1, 0} a frequency of
  // 4294967296.
  if (uint16_t status = ReadRegisters(rec, kRegTickFrequencyHigh, 2, tick)) return status;
  // The high word is widened before the shift; shifting a 32-bit value by 32 is undefined.
  const uint64_t frequency = uint64_t{tick[0]} << 32 | tick[1];
  rec.nsPerTick = frequency != 0 ? 1e9 / static_cast<double>(frequency) : 0.0;  // 0: no timestamps

  uint32_t streams = 0;
  if (uint16_t status = ReadRegister(rec, kRegStreamChannels, &streams)) return status;
  if (streams != 0) {
    uint32_t version = 0;
    if (uint16_t status = ReadRegister(rec, kRegVersion, &version)) return status;
    const bool before2 = version < 0x00020000;
    // The low 16 bits are the packet size: 0x0524 = 1316 and 0x0530 = 1328. Less the offsets 36
    // and 48, both leave the 1280 payload bytes stored in packetPayload below, so the three
    // numbers must change together.
    const uint32_t packetSize = before2 ? 0x40000524 : 0x40000530;
    if (t.maker)
      DeviceLogF(camera, "[INFO] - GEV_REG_VERSION: 0x%x, Packet Offset %d.", packetSize, before2 ? 36 : 48);
    if (uint16_t status = WriteRegister(rec, kRegScps0, packetSize)) return status;
    rec.packetPayload = 1280;
    DeviceLog(camera, "[INFO] - Stream channel is available.");
  } else {
    DeviceLog(camera, "[INFO] - Stream channel is not available.");
  }

  if (t.maker) {
    DeviceLogF(camera, "[INFO] - CameraNr %d opened by Dll %d (Gl Dll %d, Dll Num %d)", camera,
               InstanceNumber(), Table().attachCount, rec.ownerInstance);
    // Camera numbers start at 1, so 0 as the closing camera matches none and the real flags are
    // shown.
    DeviceLogF(camera, "[INFO] - OPEN: ovrix_init %d %d %d %d", ShownFlag(1, 0), ShownFlag(2, 0),
               ShownFlag(3, 0), ShownFlag(4, 0));
  }
  const os::LocalTime now = os::GetLocalTime();
  DeviceLogF(camera, "[INFO] - Init device time: %02d:%02d:%02d", now.hour, now.minute, now.second);
  return 0;
}

// Failure clean-up of an open: undoes everything, the slot flag last.
void UndoOpen(Variant variant, uint8_t camera, DeviceRecord& rec, bool controlAsked) {
  // The thread sends through this record, so it has to be gone before the socket and locks are.
  StopHeartbeatThread(rec, TraitsOf(variant).threadWaitMs);
  // Hand control back, so that a new attempt need not wait for the camera's
  // heartbeat timeout.
  if (controlAsked) WriteRegister(rec, kRegCcp, 0);
  if (rec.accessMode != 0) StopMessageChannelIfIdle(camera, variant);
  ReleaseDescriptionAndFeatures(camera);
  CloseSocketField(rec.controlSocket);
  DeleteLocks(rec);
  rec.logCallback = nullptr;
  // From here another open may claim the slot and zero the record, so nothing may touch rec
  // afterwards.
  ReleaseSlot(camera);
}

// What SendRestartForceIp needs to address the camera and restore its network settings.
struct NetIdentity {
  uint8_t mac[6];
  uint32_t mask, gateway;
};

// The first failing read skips the rest. The mac bytes are filled in any case, so net counts only
// when the result is 0.
uint16_t ReadNetIdentity(DeviceRecord& rec, NetIdentity& net) {
  uint32_t high = 0, low = 0;
  uint16_t status = ReadRegister(rec, kRegMacHigh, &high);
  if (!status) status = ReadRegister(rec, kRegMacLow, &low);
  if (!status) status = ReadRegister(rec, kRegSubnetMask, &net.mask);
  if (!status) status = ReadRegister(rec, kRegGateway, &net.gateway);
  // The high register carries the first two bytes in its lower half: high 0x00000011 and low
  // 0x22334455 give 00 11 22 33 44 55.
  os::wire::PutBe16(net.mac, static_cast<uint16_t>(high));  // the MAC in wire order
  os::wire::PutBe32(net.mac + 2, low);
  return status;
}

// Gives up the message channel and control access; the status of the last
// write made, or of the failed read.
uint16_t ReleaseControl(const VariantTraits& t, DeviceRecord& rec) {
  uint32_t channels = 0;
  if (uint16_t status = ReadRegister(rec, kRegMessageChannels, &channels)) return status;
  // The message channel is closed before control is given up, because the camera accepts such
  // writes from the controlling application.
  if (channels == 0) return WriteRegister(rec, kRegCcp, 0);
  // The maker variant tries the message channel write twice and gives up control whatever came of
  // it; its result is that of the CCP write. The generic one returns at a failed message channel
  // write without writing CCP.
  if (t.maker) {
    if (WriteRegister(rec, kRegMcp, 0) != 0) WriteRegister(rec, kRegMcp, 0);
    return WriteRegister(rec, kRegCcp, 0);
  }
  if (uint16_t status = WriteRegister(rec, kRegMcp, 0)) return status;
  return WriteRegister(rec, kRegCcp, 0);
}

// Runs to the end whatever fails: errors only decide the returned status. Register access comes
// first, while socket and locks exist, and the slot flag is released last.
uint32_t CloseOwned(Variant variant, uint8_t camera, DeviceRecord& rec) {
  const VariantTraits& t = TraitsOf(variant);
  CloseFilterDriverHandle(rec);
  uint16_t result = 0;
  NetIdentity net{};
  bool netRead = false;
  // The identity is read now, because the restart further down happens when the control channel is
  // already closed.
  if (rec.netConfigChanged) {
    result = ReadNetIdentity(rec, net);
    netRead = result == 0;
  }
  // Stopped before control is released, so no heartbeat command follows the release or meets a
  // closed socket.
  if (rec.accessMode != 0) StopHeartbeatThread(rec, t.threadWaitMs);
  const uint16_t released = ReleaseControl(t, rec);
  // The earliest error wins: a failed identity read is returned even when the release worked.
  if (result == 0) result = released;

  // A receive thread works on the stream socket and the ring: it goes first.
  StopStreamOnClose(rec);
  CloseSocketField(rec.controlSocket);
  CloseSocketField(rec.streamSocket);
  // Only after the stream was stopped, as a receive thread could still write into this memory.
  FreeImageMemory(rec);
  ReleaseDescriptionAndFeatures(camera);
  if (t.maker)
    DeviceLogF(camera, "[INFO] - CLOSE ovrix_init %d %d %d %d", ShownFlag(1, camera), ShownFlag(2, camera),
               ShownFlag(3, camera), ShownFlag(4, camera));
  const os::LocalTime now = os::GetLocalTime();
  DeviceLogF(camera, "[INFO] - Close device time: %02d:%02d:%02d", now.hour, now.minute, now.second);
  if (rec.accessMode != 0) StopMessageChannelIfIdle(camera, variant);
  // Cleared after the last log line of the close; DeviceLog drops anything later.
  rec.logCallback = nullptr;
  DeleteLocks(rec);
  // Works from the saved identity and the adapter address, with no need of the record's closed
  // socket.
  if (rec.netConfigChanged) {
    // Without the camera's MAC address there is nobody to send it to.
    if (netRead) SendRestartForceIp(rec.adapterIp, net.mac, net.mask, net.gateway);
    rec.netConfigChanged = 0;
  }
  FreeCallerBuffers(rec);
  // The record belongs to the next claimant after this, so caller buffers and all fields are dealt
  // with before.
  ReleaseSlot(camera);
  return result;
}

// A slot of another process: its sockets, handles, threads and locks are not
// ours. GEVClose releases the flag of a slot whose owner is gone or whose
// connection failed; anything else is left to the owner.
uint32_t CloseForeign(const VariantTraits& t, uint8_t camera, DeviceRecord& rec) {
  const bool abandoned =
      LoadShared(rec.connectionStatus) == kConnectionFailed || !InstanceAlive(rec.ownerInstance);
  if (t.maker || !abandoned) {
    DeviceLogF(camera, "[WARNING] - Camera Close Cam %d wrong Dll instance (%d != %d)!", camera,
               InstanceNumber(), rec.ownerInstance);
    return 0;
  }
  // Only the flag is given back; the handle values in the record mean nothing in this process.
  // Both outcomes return 0, so the caller cannot tell them apart.
  ReleaseSlot(camera);
  return 0;
}

}  // namespace

// 3000 gives 1000. Below 3 the division would give 0, so 1 is returned, for a timeout of 0 too.
uint32_t HeartbeatPeriodFor(uint32_t timeoutMs) { return timeoutMs >= 3 ? timeoutMs / 3 : 1; }

void StopHeartbeatThread(DeviceRecord& rec, uint32_t waitMs, bool untilEnded) {
  if (rec.heartbeatThread) {
    // The flag is set before the event: woken first, the thread could still read 0 and go back to
    // waiting. A nonzero flag is left as it is.
    if (LoadShared(rec.heartbeatStop) == 0) StoreShared(rec.heartbeatStop, 1u);
    os::SetEvent(rec.heartbeatWakeEvent);
    // The thread works on this record: it must be gone before the record is
    // released. It notices the stop flag after its current command.
    if (os::WaitForSingleObject(rec.heartbeatThread, waitMs) == os::kWaitTimeout && untilEnded)
      os::WaitForSingleObject(rec.heartbeatThread, os::kInfinite);
    // Closing a handle does not end its thread, so with untilEnded false the thread may still be
    // running here.
    CloseHandleField(rec.heartbeatThread);
  }
  // Outside the test above, because the event can exist without a thread when the thread failed to
  // start.
  CloseHandleField(rec.heartbeatWakeEvent);
}

uint32_t OpenSlot(Variant variant, uint8_t camera, ConnectionRecord* connection, LogCallback log,
                  uint8_t saveXml, uint8_t accessMode) {
  // An open slot can be taken over only when its connection failed or its owner process is gone.
  if (SlotOpen(camera)) {
    const DeviceRecord& old = Record(camera);
    if (LoadShared(old.connectionStatus) != kConnectionFailed && InstanceAlive(old.ownerInstance))
      return GEV_ERR_ALREADY_OPEN;
    // Generic even for a maker open: CloseForeign releases another process's abandoned slot only
    // for that variant, and the claim below would fail otherwise. A failed slot of this process
    // gets the full close.
    CloseSlot(Variant::Generic, camera);
  }
  // The flag goes from 0 to 1 atomically, so one of several simultaneous opens wins. The record
  // may be written only after this.
  if (!ClaimSlot(camera)) return GEV_ERR_ALREADY_OPEN;  // another open was quicker
  // A tree or serial bytes this process kept from an earlier session of the
  // slot are stale.
  ClearFeatureList(camera);
  ClearFeatureNodes(camera);
  ClearPendingSerialBytes(camera);

  DeviceRecord& rec = Record(camera);
  // The clean-up relies on these zeros: no thread, no event, no socket, locks not ready. Settings
  // therefore have to be stored after it.
  std::memset(static_cast<void*>(&rec), 0, sizeof rec);
  rec.ownerInstance = InstanceNumber();
  rec.dataPort = connection->DataPort;
  rec.controlPort = connection->ControlPort;
  rec.adapterIp = connection->AdapterIP;
  rec.cameraIp = connection->IP_Ovrix;
  // Copies at most one byte less than the field holds; the terminator is the zero left by the
  // memset.
  std::memcpy(rec.adapterName, connection->AdapterName,
              strnlen(connection->AdapterName, sizeof rec.adapterName - 1));
  rec.saveXml = saveXml;
  rec.accessMode = accessMode;
  rec.logCallback = log;
  rec.requestId = 1;
  rec.cameraNumber = camera;
  SetCommandTimeout(rec, 200);
  rec.ccRetry = 3;
  rec.scTimeoutTrans = 200;
  rec.scTimeoutImg = 1000;
  rec.scPckResend = 1000;
  rec.messageCallback = nullptr;

  bool controlAsked = false;
  // Captures by reference, so the clean-up sees the controlAsked that BringUp set on its way. It
  // runs on every exit before Dismiss, an exception included.
  os::ScopeGuard undo([&] { UndoOpen(variant, camera, rec, controlAsked); });
  if (uint16_t status = BringUp(variant, camera, rec, connection, controlAsked)) return status;
  undo.Dismiss();
  return 0;
}

uint32_t CloseSlot(Variant variant, uint8_t camera) {
  const VariantTraits& t = TraitsOf(variant);
  DeviceRecord& rec = Record(camera);
  if (t.maker)
    DeviceLogF(camera, "[INFO] - Start Close - This Dll %d, Gl Dll %d, DllNum %d!", InstanceNumber(),
               Table().attachCount, rec.ownerInstance);
  // Tested before ownership, since the owner number in a closed slot is left over from an earlier
  // session.
  if (!SlotOpen(camera)) return GEV_ERR_NOT_OPEN;
  if (!OwnedHere(rec)) return CloseForeign(t, camera, rec);
  return CloseOwned(variant, camera, rec);
}

// Slots and records stay as they are; only threads end. Each heartbeat gets at most 1000 ms,
// without the unlimited wait, as this runs from the library's entry point.
void StopThreadsOfThisProcess() {
  for (uint8_t camera = 1; camera <= kMaxCameras; ++camera) {
    DeviceRecord& rec = Record(camera);
    // Thread handles are valid only in the process that created them, so slots of others are
    // skipped.
    if (SlotOpen(camera) && OwnedHere(rec)) StopHeartbeatThread(rec, 1000, false);
  }
  StopMessageChannelOfThisProcess();
}

}  // namespace gev
