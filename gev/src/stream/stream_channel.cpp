// Stream channel set-up and the shared steps of acquisition start and stop.
#include "stream/stream_channel.h"

#include <cstring>

#include "device/control_channel.h"
#include "features/feature_access.h"
#include "image/image_delivery.h"
#include "image/ring_buffer.h"
#include "os/time.h"
#include "stream/grab_assembler.h"
#include "stream/stream_log.h"
#include "wire/gvcp.h"

namespace gev {

namespace {


bool IsMulticast(uint32_t hostAddress) { return (hostAddress & 0xE0000000u) == 0xE0000000u; }

}  // namespace

// ------------------------------------------------------------ stream channel

uint32_t CreateStreamSocket(DeviceRecord& rec) {
  CloseStreamSocket(rec);
  os::UniqueSocket owner = OwnControlSocket(os::UdpSocket());
  const os::Socket s = owner.get();
  if (!owner) return GEV_ERR_SOCKET;
  // A group's datagrams reach a socket bound to the adapter as Windows
  // delivers them (see os::BindReceivingBroadcasts).
  const bool group = rec.multicastGroup != 0;
  int readBack = 0;
  // Address reuse has to be set before the bind to count for it. The buffer size is read back
  // because the system may grant less than was asked for without reporting an error.
  bool ok = os::SetReuseAddress(s, true) &&
            (group ? os::BindReceivingBroadcasts(s, rec.adapterIp, rec.dataPort) : os::Bind(s, rec.adapterIp, rec.dataPort)) &&
            os::SetReceiveBuffer(s, kStreamReceiveBuffer) && os::GetReceiveBuffer(s, &readBack) &&
            readBack == kStreamReceiveBuffer;
  if (!ok) return GEV_ERR_SOCKET;
  if (group && !os::JoinMulticast(s, os::HostToNet32(rec.multicastGroup), rec.adapterIp)) return GEV_ERR_MULTICAST;
  // The record gets the socket only after bind, buffer and join have all worked; on the earlier
  // returns it is still the owner's to close.
  rec.streamSocket = owner.release();
  return 0;
}

void CloseStreamSocket(DeviceRecord& rec) {
  // The receive thread waits on this socket: closed under it, the thread
  // would go on reading whatever the number is given to next.
  StopRunningReceive(rec);
  CloseSocketField(rec.streamSocket);
}

uint32_t OpenStreamChannel(DeviceRecord& rec, uint32_t adapterIp, uint16_t* dataPort, uint32_t group,
                           bool writeDestination) {
  uint16_t port = *dataPort;
  if (rec.accessMode == 0) {
    // A monitor takes the stream as the controlling application set it up.
    uint32_t value = 0;
    if (uint16_t status = ReadRegister(rec, gvcp::kRegScp0, &value)) return status;
    port = static_cast<uint16_t>(value);
    if (uint16_t status = ReadRegister(rec, gvcp::kRegScda0, &value)) return status;
    group = IsMulticast(value) ? value : 0;
  }
  // CreateStreamSocket takes port, group and adapter from the record, so they are stored before it
  // runs.
  rec.dataPort = port;
  rec.multicastGroup = group;
  if (adapterIp != 0) rec.adapterIp = adapterIp;
  DeviceLog(rec.cameraNumber, "[INFO] - Open stream channel.");
  DeviceLogF(rec.cameraNumber, "[INFO] - Stream channel IP: %s", os::AddressToString(rec.adapterIp).c_str());

  uint32_t result = CreateStreamSocket(rec);  // 0, or a failed join
  if (result == GEV_ERR_SOCKET) return result;
  if (result == 0) {
    // The register value is in host order, as the group already is, while the adapter address is
    // kept in network order and has to be swapped.
    const uint32_t destination = group != 0 ? group : os::NetToHost32(rec.adapterIp);
    if (writeDestination && WriteRegister(rec, gvcp::kRegScda0, destination) != 0)
      StreamLog(rec, StreamLine::Always,
                "[WARNING] - Can't write to GevSCDA register to set message channel ip address.");
    // With port 0 the system chose one at the bind. The real number has to be known before SCP0 is
    // written, since a 0 there is what CloseStreamChannel writes to shut the channel.
    if (rec.dataPort == 0) {
      uint16_t bound = 0;
      if (!os::GetSockName(rec.streamSocket, nullptr, &bound)) result = GEV_ERR_SOCKET;
      rec.dataPort = bound;
    }
  }
  if (result == 0) {
    DeviceLogF(rec.cameraNumber, "[INFO] - Stream channel port: %d", rec.dataPort);
    // Written last, so the camera learns the port only when a bound socket is there to receive on
    // it.
    result = WriteRegister(rec, gvcp::kRegScp0, rec.dataPort);
  }
  *dataPort = rec.dataPort;
  // A monitor of a group opens its socket at acquisition start.
  if (result != 0 || (rec.accessMode == 0 && group != 0)) CloseStreamSocket(rec);
  return result;
}

uint32_t CloseStreamChannel(DeviceRecord& rec, const char* closeLine) {
  // The camera's port is cleared while the socket still exists. A failed write does not keep the
  // socket open; its status is just passed on.
  const uint32_t status = WriteRegister(rec, gvcp::kRegScp0, 0);
  if (HasSocket(rec.streamSocket)) {
    if (closeLine) DeviceLog(rec.cameraNumber, closeLine);
    CloseStreamSocket(rec);
  }
  return status;
}

// ------------------------------------------------------------ acquisition start

uint32_t ReadAcquisitionFeatures(DeviceRecord& rec, uint32_t expectedFrames) {
  const uint8_t camera = rec.cameraNumber;
  FeatureAccess features(camera);
  uint32_t frameLimit = 0;
  char mode[101] = {};
  // Asks for 100 characters of a zeroed 101-byte array, so strstr finds an end. A failed read is
  // only logged and leaves the limit at 0, which means no limit.
  if (features.ReadEnumeration("AcquisitionMode", mode, 100) != 0) {
    DeviceLog(camera, "[ERROR] - AcquisitionMode node error or not exist.");
  } else {
    if (std::strstr(mode, "Continuous")) {
      frameLimit = 0;
    } else if (std::strstr(mode, "Single")) {
      frameLimit = 1;
    } else if (std::strstr(mode, "Multi")) {
      int64_t count = 0;
      if (uint16_t status = FeatureAccess(camera).ReadInteger("AcquisitionFrameCount", &count)) {
        DeviceLog(camera, "[ERROR] - AcquisitionFrameCount node error or not exist.");
        return status;
      }
      // Cut to 32 bits, the width of the record's limit.
      frameLimit = static_cast<uint32_t>(count);
    }
    // A mismatch is only logged: the camera's count is the one stored, not the caller's.
    if (frameLimit != expectedFrames)
      DeviceLog(camera, "[WARNING] - AcquisitionMode: frame count mismatch device -> software.");
  }
  // All four values are read into locals first, so a feature that fails leaves the record's
  // previous geometry and counters as they were.
  int64_t width = 0, height = 0, format = 0, payload = 0;
  if (uint16_t status = FeatureAccess(camera).ReadInteger("Width", &width)) return status;
  if (uint16_t status = FeatureAccess(camera).ReadInteger("Height", &height)) return status;
  if (uint16_t status = FeatureAccess(camera).ReadInteger("PixelFormat", &format)) return status;
  if (uint16_t status = FeatureAccess(camera).ReadInteger("PayloadSize", &payload)) return status;
  const uint32_t pixelFormat = static_cast<uint32_t>(format);
  StoreAcquisition(rec, static_cast<uint32_t>(payload), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                   BytesPerPixelOf(pixelFormat), pixelFormat, frameLimit);
  return 0;
}

void StoreAcquisition(DeviceRecord& rec, uint32_t payloadSize, uint32_t width, uint32_t height,
                      uint32_t bytesPerPixel, uint32_t pixelFormat, uint32_t frameLimit) {
  rec.imageSize = rec.payloadSize = payloadSize;
  rec.width = width;
  rec.height = height;
  rec.bytesPerPixel = bytesPerPixel;
  rec.pixelFormat = pixelFormat;
  // Holds the frame limit as a number, not a mode code: 0 for continuous, 1 for single, otherwise
  // the camera's frame count.
  rec.acquisitionMode = frameLimit;
  rec.imageCount = rec.imageErrorCount = rec.resendCount = rec.imageErrorsRead = 0;
  ResetFrameRate(rec);
}

// The major version is in the upper 16 bits: 0x00010002 gives 1 and an overhead of 36, 0x00020000
// gives 2 and 48.
uint32_t ReadStreamOverhead(DeviceRecord& rec, uint32_t* overhead) {
  uint32_t version = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegVersion, &version)) return status;
  *overhead = (version >> 16) <= 1 ? kStreamOverheadV1 : kStreamOverheadV2;
  return 0;
}

bool PacketPayloadOf(uint32_t packetSize, uint32_t overhead, uint32_t* packetPayload) {
  packetSize &= 0xFFFF;
  // Guards the unsigned subtraction, which would wrap to a huge payload. A size of 1500 with
  // overhead 36 leaves 1464 bytes, with 48 it leaves 1452; a size of 36 with overhead 36 is
  // refused.
  if (packetSize <= overhead) return false;
  *packetPayload = packetSize - overhead;
  return true;
}

uint32_t ReadPacketPayload(DeviceRecord& rec, uint32_t overhead) {
  uint32_t scps = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegScps0, &scps)) return status;
  uint32_t payload = 0;
  if (!PacketPayloadOf(scps, overhead, &payload)) {
    DeviceLogF(rec.cameraNumber, "[ERROR] - Packet size %d leaves no image data.", scps & 0xFFFF);
    return GEV_STATUS_INVALID_PARAMETER;
  }
  rec.packetPayload = payload;
  SetAssumedOverhead(rec.cameraNumber, overhead);
  return 0;
}

void AllocateStreamBuffers(DeviceRecord& rec) {
  // Ring and tables are sized from the same two record fields, so StoreAcquisition and
  // ReadPacketPayload must have run before.
  AllocRingBuffer(rec, rec.payloadSize, rec.packetPayload);
  DeviceLog(rec.cameraNumber, "[INFO] - Allocate ring buffer for images.");
  AllocIndexBuffer(rec, rec.payloadSize, rec.packetPayload);
  DeviceLog(rec.cameraNumber, "[INFO] - Allocate index buffer for images.");
}

void LogAcquisitionGeometry(DeviceRecord& rec) {
  const uint8_t camera = rec.cameraNumber;
  DeviceLogF(camera, "[INFO] - Width: %d", rec.width);
  DeviceLogF(camera, "[INFO] - Height: %d", rec.height);
  DeviceLogF(camera, "[INFO] - PixelFormat: 0x%08X", rec.pixelFormat);
  DeviceLogF(camera, "[INFO] - PayloadSize: %d", rec.payloadSize);
  DeviceLogF(camera, "[INFO] - PacketSize: %d", rec.packetPayload);
}

void FlushStreamSocket(DeviceRecord& rec, uint32_t waitMs, uint32_t datagramSize) {
  uint8_t buffer[16384];
  // Keeps the receive below within the local array, whatever packet size the camera reports.
  if (datagramSize > sizeof buffer) datagramSize = sizeof buffer;
  uint64_t bytes = 0;
  // What the socket held is drained; a camera that goes on sending would
  // keep the flush going for ever.
  while (bytes < uint64_t{kStreamReceiveBuffer} && HasSocket(rec.streamSocket) &&
         os::SelectRead(rec.streamSocket, int64_t{waitMs} * 1000) > 0) {
    const int n = os::ReceiveFrom(rec.streamSocket, buffer, datagramSize, nullptr, nullptr);
    // A datagram longer than the buffer fails with the message-size error but has left the queue,
    // so draining goes on without counting its bytes. Any other error ends the loop; an empty
    // datagram adds nothing and does not.
    if (n > 0) bytes += static_cast<uint32_t>(n);
    else if (n < 0 && os::SocketLastError() != os::kWsaEMsgSize) break;
    os::Sleep(0);
  }
  StreamLog(rec, StreamLine::Info, "[INFO] - Flush stream channel socket [%d].", static_cast<int>(bytes));
}

uint32_t PrepareStreamSocket(DeviceRecord& rec, uint32_t datagramSize) {
  if (rec.accessMode != 0 || rec.multicastGroup == 0) {
    FlushStreamSocket(rec, 10, datagramSize);
    return 0;
  }
  // A socket created here starts empty and needs no flush; one already open is kept as it is.
  return HasSocket(rec.streamSocket) ? 0 : CreateStreamSocket(rec);
}

uint32_t SetTLParamsLocked(DeviceRecord& rec, int64_t value) {
  const uint16_t status = FeatureAccess(rec.cameraNumber).WriteInteger("TLParamsLocked", value);
  return status == GEV_ERR_NO_FEATURE ? 0 : status;
}

uint32_t ExecuteFeatureCommand(DeviceRecord& rec, const char* name) {
  return FeatureAccess(rec.cameraNumber).ExecuteCommand(name);
}

void MarkAcquisitionStart(DeviceRecord& rec) {
  // The frequency turns differences of the counter into seconds, so both are stored together as
  // the base for the frame rate.
  rec.perfFrequency = os::QueryPerformanceFrequency();
  rec.lastImageCounter = os::QueryPerformanceCounter();
  const os::LocalTime now = os::GetLocalTime();
  DeviceLogF(rec.cameraNumber, "[INFO] - Start acquisition time: %02d:%02d:%02d", now.hour, now.minute, now.second);
}

// ------------------------------------------------------------ acquisition stop

void FreeStreamBuffers(DeviceRecord& rec) {
  // The receive thread uses both buffers, so callers must have seen it end before they come here.
  DeviceLog(rec.cameraNumber, "[INFO] - Free index buffer for images.");
  FreeIndexBuffer(rec);
  DeviceLog(rec.cameraNumber, "[INFO] - Free ring buffer for images.");
  FreeRingBuffer(rec);
}

void LogStreamStatistics(DeviceRecord& rec) {
  const uint32_t frames = rec.imageCount, lostFrames = rec.imageErrorCount, lostPackets = rec.resendCount;
  // This is the number of packets the counted frames should have had, not a count of arrivals. It
  // is widened before multiplying: 3000 packets in each of 2,000,000 frames make 6,000,000,000,
  // more than 32 bits hold.
  const uint64_t packets = uint64_t{PacketsPerBlock(rec.payloadSize, rec.packetPayload)} * frames;
  // Without frames the share is given as 0 instead of dividing by zero. With 200 frames and 3
  // errors the line shows 1.50 %.
  DeviceLogF(rec.cameraNumber, "[INFO] - Frames: %d, Errors: %d Lost: %.2f %%", frames, lostFrames,
             frames ? lostFrames * 100.0 / frames : 0.0);
  DeviceLogF(rec.cameraNumber, "[INFO] - Packets: %lld, Errors: %d Lost: %.2f %%", static_cast<long long>(packets),
             lostPackets, packets ? lostPackets * 100.0 / static_cast<double>(packets) : 0.0);
}

void LogStopTime(DeviceRecord& rec) {
  const os::LocalTime now = os::GetLocalTime();
  DeviceLogF(rec.cameraNumber, "[INFO] - Stop acquisition time: %02d:%02d:%02d", now.hour, now.minute, now.second);
}

void StopRunningReceive(DeviceRecord& rec) {
  // Without a thread this does nothing, so starts and closes can call it unconditionally. With
  // scTimeoutTrans at 1000 the first wait is up to 6000 ms, long enough for the thread to finish a
  // receive wait and see the stop flag.
  if (rec.grabThread) StopReceiveThread(rec, rec.scTimeoutTrans + 5000);
}

void StopStreamOnClose(DeviceRecord& rec) {
  // The thread has to end first, as it writes through the tables into the ring. Unlike
  // FreeStreamBuffers, this adds no log lines of its own for the two frees.
  StopRunningReceive(rec);
  FreeIndexBuffer(rec);
  FreeRingBuffer(rec);
}

}  // namespace gev
