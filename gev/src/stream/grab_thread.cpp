// The receive loops of ThreadGrab, ThreadGrab_OLK and ThreadSecureTransfer
// (generic and maker), and the start and stop of a camera's receive thread.
#include "stream/grab_thread.h"

#include "stream/grab_assembler.h"
#include "stream/packet_resend.h"
#include "stream/secure_transfer.h"
#include "stream/stream_channel.h"
#include "stream/stream_log.h"
#include "stream/stream_receiver.h"

namespace gev {

namespace {

// The channel is a template argument because ResendSender is a plain function pointer: each
// instance carries its channel in its own address, so the context stays unused and callers pass
// nullptr.
template <uint16_t kChannel>
uint32_t ResendOn(DeviceRecord& rec, uint64_t blockId, uint32_t first, uint32_t last, void*) {
  return SendPacketResend(rec, kChannel, blockId, first, last);
}

// Resends name the stream channel the variant's cameras expect.
ResendSender ResendSenderOf(GrabVariant variant) {
  return variant == GrabVariant::Maker ? &ResendOn<kResendChannelMaker> : &ResendOn<kResendChannelGeneric>;
}

bool Stopping(DeviceRecord& rec) { return LoadShared(rec.grabStop) != 0; }

// Thread body for both grab variants. Datagrams already received are used up first; only when none
// is left does the loop wait for more. A stop request lets the current block finish, whereas a
// lost connection ends the loop at once.
uint32_t RunGrab(DeviceRecord& rec, GrabVariant variant) {
  const bool maker = variant == GrabVariant::Maker;
  const uint8_t camera = rec.cameraNumber;
  const uint32_t waitMs = rec.scTimeoutTrans;
  // The wait is split into whole seconds and the rest in microseconds: 2500 ms prints as
  // 2[Sec]500000[us].
  if (maker)
    StreamLog(rec, StreamLine::Always,
              "[INFO] - ThreadGrab (%d): Wait for image - Size%d, PacketSize %d, Timeout %d[Sec]%d[us], StrCh %d.",
              camera, rec.payloadSize, rec.packetPayload, waitMs / 1000, waitMs % 1000 * 1000, rec.streamChannel);
  {
    StreamReceiver rx(rec, size_t{rec.packetPayload} + 100);
    // Declared after the receiver, so destroyed before it; the destructor hands over slots still
    // held on any way out of the loop, and the closing brace puts that ahead of the "Killed" line.
    GrabAssembler grab(rec, variant, ResendSenderOf(variant), nullptr);
    int lastWait = 0;
    while (rx.Ready()) {
      if (Stopping(rec) && !grab.HasCurrent()) break;
      if (const uint8_t status = LoadShared(rec.connectionStatus)) {
        if (maker)
          StreamLog(rec, StreamLine::Always, "[ERROR] - ThreadGrab_OLK (%d): No connection 0x%x - kill image thread!",
                    camera, status);
        else
          StreamLog(rec, StreamLine::Always, "[ERROR] - ThreadGrab: No connection 0x%x - kill image thread!", status);
        break;
      }
      Datagram d;
      if (!rx.Next(&d)) {
        grab.BeforeWait(lastWait);
        // Passing the assembler as placement lets in-order payload be received straight into the
        // ring slot; d.payload later tells OnDatagram where it lies.
        lastWait = rx.Wait(&grab);
        if (lastWait > 0) continue;
        if (lastWait < 0 && maker)
          StreamLog(rec, StreamLine::Always, "[ERROR] - ThreadGrab_OLK (%d): Wait for image - Socket Error 0x%x.",
                    camera, rx.LastError());
        // Reached for a quiet wait (0) and a failed one (negative) alike; after a failure the loop
        // tries again unless a stop is set.
        grab.OnQuiet();
        if (Stopping(rec)) break;
        continue;
      }
      // The flag may have been set since the check above. A block with the packet-number warning
      // is not waited for; this datagram is then dropped.
      if (Stopping(rec) && (!grab.HasCurrent() || grab.OversizeLatched())) break;
      grab.OnDatagram(d.data, d.size, d.payload);
      if (grab.Leave()) {
        // Raising the flag here shows the rest of the program that the frame limit ended the
        // acquisition, without a call to stop.
        StoreShared(rec.grabStop, 1u);
        break;
      }
    }
  }
  if (maker) StreamLog(rec, StreamLine::Always, "[INFO] - ThreadGrab (%d): Killed.", camera);
  return 0;
}

uint32_t RunSecureTransfer(DeviceRecord& rec, GrabVariant variant) {
  {
    StreamReceiver rx(rec, size_t{rec.packetPayload} + 100);
    SecureAssembler secure(rec, ResendSenderOf(variant), nullptr);
    while (rx.Ready()) {
      Datagram d;
      const bool more = rx.Next(&d);
      // Comes before the stop check and the wait, once the received datagrams are used up, so that
      // the wait has requested data to receive.
      if (!more) secure.RequestNext();
      if (Stopping(rec) && !secure.HasCurrent()) break;
      if (const uint8_t status = LoadShared(rec.connectionStatus)) {
        StreamLog(rec, StreamLine::Always, "[ERROR] - ThreadSecureTransfer1: No connection 0x%x - kill image thread!",
                  status);
        break;
      }
      if (!more) {
        if (rx.Wait() > 0) continue;
        secure.OnQuiet();
        if (Stopping(rec) || secure.Leave()) break;
        continue;
      }
      if (Stopping(rec) && (!secure.HasCurrent() || secure.OversizeLatched())) break;
      secure.OnDatagram(d.data, d.size);
      if (secure.Leave()) break;
    }
    // Checked after the loop because both the quiet path and the datagram path can reach the
    // limit.
    if (secure.Leave()) StoreShared(rec.grabStop, 1u);
  }
  StreamLog(rec, StreamLine::Always, "[INFO] - end thread.");
  return 0;
}

}  // namespace

uint32_t ThreadGrab(void* record) { return RunGrab(*static_cast<DeviceRecord*>(record), GrabVariant::Generic); }
uint32_t ThreadGrab_OLK(void* record) { return RunGrab(*static_cast<DeviceRecord*>(record), GrabVariant::Maker); }
uint32_t ThreadSecureTransfer(void* record) {
  return RunSecureTransfer(*static_cast<DeviceRecord*>(record), GrabVariant::Generic);
}
uint32_t ThreadSecureTransfer_OLK(void* record) {
  return RunSecureTransfer(*static_cast<DeviceRecord*>(record), GrabVariant::Maker);
}

uint32_t StartReceiveThread(DeviceRecord& rec, GrabVariant variant) {
  const bool maker = variant == GrabVariant::Maker;
  const os::ThreadRoutine routine = rec.secureTransfer ? (maker ? &ThreadSecureTransfer_OLK : &ThreadSecureTransfer)
                                    : maker            ? &ThreadGrab_OLK
                                                       : &ThreadGrab;
  // Must precede clearing the flag: an old thread could otherwise miss its stop and run on beside
  // the new one, its handle overwritten.
  if (rec.grabThread) StopReceiveThread(rec, rec.scTimeoutTrans + 5000);  // one receive thread per camera
  // Cleared before the thread exists; a flag still at 1 would make the new loop leave at its first
  // check.
  StoreShared(rec.grabStop, 0u);
  rec.grabThread = os::CreateThread(routine, &rec);
  if (rec.grabThread) return 0;
  StoreShared(rec.grabStop, 1u);
  return GEV_ERR_THREAD;
}

// Returns only when the thread has ended: waitMs decides when the timeout is logged, not how long
// the call may take. The receive thread must not call it, as it would wait for itself.
void StopReceiveThread(DeviceRecord& rec, uint32_t waitMs, bool alwaysLogTimeout) {
  StoreShared(rec.grabStop, 1u);
  if (!rec.grabThread) return;
  if (os::WaitForSingleObject(rec.grabThread, waitMs) == os::kWaitTimeout) {
    StreamLog(rec, alwaysLogTimeout ? StreamLine::Always : StreamLine::Info, "[INFO] - timeout close thread.");
    // Never cut off: it may hold the ring's mutex or a slot. Its own waits
    // are bounded, so it notices the stop flag soon.
    os::WaitForSingleObject(rec.grabThread, os::kInfinite);
  }
  CloseHandleField(rec.grabThread);
}

}  // namespace gev
