/*
 * Makes the camera send a test packet, checks what arrives, and bisects for the largest packet
 * size that gets through. FindMaxPacketSize saves SCPS0 and runs Search, which writes a candidate
 * size there and calls TestPacket to fire and read one packet; on failure the saved value is
 * written back. SCPS0 is thus the state they share: TestPacket takes the size from the register,
 * not from an argument.
 */
#include "stream/test_packet.h"

#include <vector>

#include "device/control_channel.h"
#include "os/time.h"
#include "stream/stream_channel.h"
#include "stream/stream_log.h"
#include "wire/gvcp.h"
#include "wire/stream_wire.h"

namespace gev {

namespace {

constexpr uint32_t kCapTestData = 0x02000000;  // the camera's test packet carries the LFSR sequence
constexpr uint32_t kScpsFire = 0x80000000, kScpsDoNotFragment = 0x40000000;
constexpr int kMaxReportedErrors = 9;

// A temporary stream socket, closed on every path; empty on failure.
os::UniqueSocket CreateTestSocket(uint32_t adapterIp) {
  os::UniqueSocket owner = OwnControlSocket(os::UdpSocket());
  const os::Socket s = owner.get();
  int readBack = 0;
  // The buffer size is read back because the system may grant another size than asked; a
  // difference drops the socket, and TestPacket then returns GEV_ERR_SOCKET.
  if (owner && (!os::Bind(s, adapterIp, 0) || !os::SetReceiveBuffer(s, kStreamReceiveBuffer) ||
                !os::GetReceiveBuffer(s, &readBack) || readBack != kStreamReceiveBuffer))
    owner.reset();
  return owner;
}

// Waits up to the command wait for a datagram from the camera: its length,
// 0 when none came, -1 when the read failed.
int ReceiveTestPacket(DeviceRecord& rec, os::Socket s, std::vector<uint8_t>& buffer) {
  // The deadline is fixed once, so datagrams from other senders use up the wait instead of
  // restarting it.
  const uint64_t deadline = os::GetTickCount64() + rec.ccTimeoutSec * 1000ull + rec.ccTimeoutUsec / 1000;
  int64_t waitUs = int64_t{rec.ccTimeoutSec} * 1000000 + rec.ccTimeoutUsec;
  for (;;) {
    if (os::SelectRead(s, waitUs) <= 0) return 0;
    uint32_t from = 0;
    const int n = os::ReceiveFrom(s, buffer.data(), buffer.size(), &from, nullptr);
    // A datagram longer than the buffer still proves arrival. It counts as the full buffer length,
    // which keeps the caller's reads inside the buffer.
    const bool cut = n < 0 && os::SocketLastError() == os::kWsaEMsgSize;
    if (n < 0 && !cut) return -1;
    if (from == rec.cameraIp) return cut ? static_cast<int>(buffer.size()) : n;
    const uint64_t now = os::GetTickCount64();
    if (now >= deadline) return 0;
    waitUs = static_cast<int64_t>(deadline - now) * 1000;
  }
}

}  // namespace

uint32_t TestPacket(DeviceRecord& rec, uint32_t* payloadBytes, bool* arrived) {
  const uint8_t camera = rec.cameraNumber;
  *payloadBytes = 0;
  *arrived = false;
  // Lives until the function returns, so a temporary socket stays open while the packet is awaited
  // and closes on each return path.
  os::UniqueSocket temporary;
  os::Socket s = rec.streamSocket;
  if (rec.dataPort == 0 || !HasSocket(s)) {
    temporary = CreateTestSocket(rec.adapterIp);
    if (!temporary) return GEV_ERR_SOCKET;
    uint16_t port = 0;
    if (!os::GetSockName(temporary.get(), nullptr, &port)) return GEV_ERR_MULTICAST;
    // The camera sends its test packet to SCDA0:SCP0; without a stream
    // channel neither points here yet.
    if (uint16_t status = WriteRegister(rec, gvcp::kRegScda0, os::NetToHost32(rec.adapterIp))) return status;
    if (uint16_t status = WriteRegister(rec, gvcp::kRegScp0, port)) return status;
    s = temporary.get();
  } else {
    uint32_t overhead = 0;
    if (uint32_t status = ReadStreamOverhead(rec, &overhead)) return status;
    // ReceiveTestPacket takes the first datagram from the camera as the answer, so stream data
    // still queued on this socket has to go first.
    FlushStreamSocket(rec, 10, overhead + rec.packetPayload);
  }

  uint32_t scps = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegScps0, &scps)) return status;
  if (uint16_t status = WriteRegister(rec, gvcp::kRegScps0, scps | kScpsFire | kScpsDoNotFragment)) return status;

  std::vector<uint8_t> buffer(static_cast<uint16_t>((scps & 0xFFFF) - kStreamOverheadV1) + 64u);
  const int n = ReceiveTestPacket(rec, s, buffer);
  if (n < 0) {
    DeviceLog(camera, "[ERROR] - GEVTestPacket: No data received.");
    return GEV_ERR_TEST_PACKET;
  }
  if (n == 0) return GEV_ERR_TEST_PACKET;  // none within the command wait
  *arrived = true;
  constexpr size_t kHeader = sizeof(gvsp::StandardHeader);
  *payloadBytes = static_cast<size_t>(n) >= kHeader ? static_cast<uint32_t>(n - kHeader) : 0;
  if (n >= 4 && os::wire::GetBe16(buffer.data() + offsetof(gvsp::StandardHeader, blockId)) != 0)
    DeviceLog(camera, "[ERROR] - GEVTestPacket: BlockID != 0.");

  uint32_t capability = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegGvcpCapability, &capability)) return status;
  // Without the known sequence the bytes cannot be judged, so arrival alone counts as success.
  if (!(capability & kCapTestData)) {
    DeviceLog(camera, "[INFO] - GEVTestPacket: LFSR generator not supported.");
    return 0;
  }
  DeviceLog(camera, "[INFO] - GEVTestPacket: LFSR generator supported.");
  gvsp::Lfsr lfsr;
  int errors = 0;
  for (uint32_t i = 0; i < *payloadBytes; ++i) {
    // The generator advances for each byte, matching or not, so one wrong byte is one error and
    // does not shift the comparison of the rest.
    const uint8_t expected = lfsr.Next(), got = buffer[kHeader + i];
    if (expected == got) continue;
    if (++errors <= kMaxReportedErrors)
      DeviceLogF(camera, "[ERROR] - GEVTestPacket: pos->%d expected->%02X current->%02X", i + 1, expected, got);
  }
  if (errors) {
    DeviceLogF(camera, "[ERROR] - GEVTestPacket: %d data errors.", errors);
    return GEV_ERR_TEST_PACKET;
  }
  DeviceLog(camera, "[INFO] - GEVTestPacket: data ok.");
  return 0;
}

namespace {

// The fallback of 1500 stands when the adapters cannot be listed or none of them has the address.
uint32_t AdapterMtu(uint32_t adapterIp) {
  uint32_t mtu = 1500;
  std::vector<os::Adapter> adapters;
  if (!os::GetAdapters(&adapters)) return mtu;
  for (const os::Adapter& a : adapters)
    for (const os::AdapterAddress& address : a.addresses)
      if (address.address == adapterIp) mtu = a.mtu;
  return mtu;
}

// Keeps good as the largest size that arrived and bad as the smallest known too large. With an MTU
// of 1500 and packets arriving up to it, the sizes run 10000, 5000, 2500, 1248 (arrives), 1872,
// 1560, 1404 (arrives) and on to 1500, 1508, 1504, 1500, 1500.
uint32_t Search(DeviceRecord& rec, uint16_t* out) {
  const uint32_t mtu = AdapterMtu(rec.adapterIp);
  const uint64_t start = os::GetTickCount64();
  uint32_t good = 0, bad = 20000, size = 10000;
  int64_t previous = -1;
  for (;;) {
    uint32_t scps = 0;
    if (uint16_t status = ReadRegister(rec, gvcp::kRegScps0, &scps)) return status;
    bool tooLarge = false;
    const uint16_t written = WriteRegister(rec, gvcp::kRegScps0, (scps & 0xFFFF0000u) | size);
    if (written == GEV_STATUS_INVALID_PARAMETER) tooLarge = true;
    else if (written != 0) return written;
    // A size the camera accepts but the adapter cannot take is ruled out without firing a packet,
    // which saves waiting for a time-out.
    if (!tooLarge && size > mtu) tooLarge = true;
    if (!tooLarge) {
      uint32_t payload = 0;
      bool arrived = false;
      const uint32_t status = TestPacket(rec, &payload, &arrived);
      if (arrived && status != 0) return status;  // it came, but wrong
      // GEV_ERR_TEST_PACKET without arrival is the normal sign of a size too large; other failures
      // end the search.
      if (!arrived && status != GEV_ERR_TEST_PACKET) return status;
      if (arrived && payload != 0) good = size;
      else tooLarge = true;
    }
    if (tooLarge) bad = size;
    // The same size twice in a row means the rounded middle no longer moves. If nothing ever
    // arrived, the sizes have shrunk to 0 by then and good is still 0.
    if (static_cast<int64_t>(size) == previous) {
      if (good == 0) return GEV_ERR_TEST_PACKET;
      *out = static_cast<uint16_t>(size);
      DeviceLogF(rec.cameraNumber, "[INFO] - Find maximum packet size: %d.", size);
      return 0;
    }
    previous = size;
    size = (good + (bad - good) / 2) & ~3u;
    if (os::GetTickCount64() - start > kPacketSizeSearchMs) return GEV_ERR_TIMEOUT;
    os::Sleep(0);
  }
}

}  // namespace

uint32_t FindMaxPacketSize(DeviceRecord& rec, uint16_t* size) {
  *size = 0;
  uint32_t original = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegScps0, &original)) return status;
  const uint32_t status = Search(rec, size);
  if (status != 0) {
    *size = 0;
    // The result of this write is ignored, so the caller gets the failure that ended the search.
    WriteRegister(rec, gvcp::kRegScps0, original);
  }
  return status;
}

}  // namespace gev
