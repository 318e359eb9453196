// The table's message-channel thread: receives the cameras' EVENT and
// EVENTDATA commands, acknowledges them and hands them to the callback of
// the camera, in the process that opened it.
#include <array>

#include "device/message_channel.h"
#include "wire/gvcp.h"

namespace gev {

namespace {

using namespace gvcp;

constexpr size_t kReceiveBytes = 576;
constexpr int64_t kPollUs = 500000;  // how soon the stop flag is noticed

// The open camera at that address (net); 0 when none.
uint8_t CameraAt(uint32_t address) {
  for (uint8_t camera = 1; camera <= kMaxCameras; ++camera)
    if (SlotOpen(camera) && Record(camera).cameraIp == address) return camera;
  return 0;
}

}  // namespace

uint32_t ThreadMessageChannel(void*) {
  SharedDeviceTable& t = Table();
  const os::Socket s = t.messageSocket;
  std::array<uint8_t, kReceiveBytes> buffer{};
  if (SlotOpen(1)) DeviceLog(1, "[INFO] - run message channel thread.");
  uint8_t lastCamera = 0;
  while (LoadShared(t.messageThreadStop) == 0) {
    if (os::SelectRead(s, kPollUs) != 1) continue;
    uint32_t from = 0;
    uint16_t port = 0;
    const int n = os::ReceiveFrom(s, buffer.data(), buffer.size(), &from, &port);
    if (n < 0) continue;
    // Only cameras opened here: the records of other processes hold
    // callbacks that mean nothing in this one.
    const uint8_t camera = CameraAt(from);
    if (camera == 0) continue;
    lastCamera = camera;
    DeviceRecord& rec = Record(camera);
    if (!OwnedHere(rec)) {
      DeviceLogF(camera, "[WARNING] - Message Channel Device %d invalid!", camera);
      continue;
    }
    // What is no well-formed event is dropped; the channel serves the others on.
    Event e{};
    if (LoadShared(rec.eventsSupported) == 0 || !ParseEvent(buffer.data(), static_cast<size_t>(n), &e)) continue;
    if (e.flags & kFlagAckRequired) {
      uint8_t ack[kEventAckSize];
      BuildEventAck(e, ack);
      if (os::SendTo(s, ack, sizeof ack, from, port) != static_cast<int>(sizeof ack)) {
        StoreShared(t.messageThreadStop, 1u);  // the next open of this process starts it again
        break;
      }
    }
    const MessageChannelEvent event{e.eventId, e.streamChannel, e.blockId, e.timestamp, e.data, e.dataLength};
    const auto callback = reinterpret_cast<MessageChannelCallback>(LoadShared(rec.messageCallback));
    if (callback) callback(camera, &event);
  }
  DeviceLogF(lastCamera, "[INFO] - ThreadMessageChannel (%d): Killed !!!!!!!!!!!!!!!!!!!!!!!", lastCamera);
  os::SetEvent(t.messageEndEvent);
  return 0;
}

}  // namespace gev
