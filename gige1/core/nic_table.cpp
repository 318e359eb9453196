/*
 * Lists the machine's usable Ethernet adapters and opens, closes and sends through the sockets
 * bound to them. UDP_WINSOCK_InitNICs must succeed first, since Open_Socket does nothing without a
 * filled table. Socket start-ups are counted: the table holds one from its set-up until
 * ClearNicTable, and each open slot holds another until Close_Socket, so every start-up needs its
 * own clean-up.
 */
#include "nic_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/interface_api.h"
#include "library_log.h"
#include "os/host.h"
#include "os/net.h"

namespace gige1 {

namespace {

constinit NicTable g_nics;

// Both bits must be set: a status of 5 passes, 4 does not.
constexpr uint32_t kOperationalBits = 0x5;  // bits 0 and 2 of the operational status

uint64_t MacOf(const os::Adapter& a) {
  uint64_t mac = 0;
  // Runs from the last byte down, so that the first byte ends up lowest: 01-02-03-04-05-06 gives
  // 0x060504030201.
  for (int i = 5; i >= 0; --i) mac = mac << 8 | a.mac[i];
  return mac;
}

// The link speed in Mbit/s of the first operational Ethernet row with the
// adapter's MAC; false when there is none.
bool SpeedOf(const std::vector<os::InterfaceRow>& rows, const os::Adapter& a, uint32_t* mbps) {
  for (const os::InterfaceRow& r : rows) {
    if (r.type != os::kIfTypeEthernet || r.physAddrLength != 6 || std::memcmp(r.physAddr, a.mac, 6) != 0 ||
        (r.operStatus & kOperationalBits) != kOperationalBits)
      continue;
    *mbps = static_cast<uint32_t>(r.speedBitsPerSecond / 1000000u);
    return true;
  }
  return false;
}

// Whether the machine's host name resolves, the first check of the sockets.
bool HostNameResolves() {
  std::string name;
  std::vector<uint32_t> addresses;
  return os::GetHostName(&name) && os::ResolveHostName(name.c_str(), &addresses);
}

}  // namespace

NicTable& Nics() { return g_nics; }

uint32_t UDP_WINSOCK_InitNICs(uint32_t warn) {
  NicTable& t = g_nics;
  // A repeated call succeeds without a new scan or another socket start-up.
  if (t.initialised) return 0;
  if (!os::SocketStartup()) return gige2::kErrDeviceNotAvailable;
  if (!HostNameResolves()) {
    os::SocketCleanup();
    WriteLogLine(kLogError, kNoCamera, "UDP_WINSOCK_InitNICs: Winsocket failure - hostname");
    return gige2::kErrDeviceNotAvailable;
  }
  // The adapter list has room for 16 adapters; an empty one is no list.
  std::vector<os::Adapter> adapters;
  if (!os::GetAdapters(&adapters) || adapters.empty() || adapters.size() > kMaxNics) {
    os::SocketCleanup();
    WriteLogLine(kLogError, kNoCamera, "UDP_WINSOCK_InitNICs: GetAdaptersInfo failure.");
    return gige2::kErrDeviceNotAvailable;
  }
  std::vector<os::InterfaceRow> rows;
  // Without interface rows no adapter finds a speed, so the table ends up initialised but with a
  // count of 0.
  if (!os::GetInterfaceTable(&rows)) rows.clear();
  uint32_t n = 0;
  for (const os::Adapter& a : adapters) {
    if (n == kMaxNics) break;
    uint32_t mbps = 0;
    // Skipped adapters leave no gap: n counts only those taken, so a table index is not the
    // position in the system's list.
    if (!SpeedOf(rows, a, &mbps)) continue;
    if (warn == 1 && mbps == 100) WriteLogLine(kLogCourse, kNoCamera, "UDP_WINSOCK_InitNICs: Mbps 100!");
    t.speed[n] = mbps;
    // Addresses are kept in host byte order; an adapter without an address gets 0.
    t.ip[n] = os::NetToHost32(a.addresses.empty() ? 0 : a.addresses[0].address);
    t.mask[n] = os::NetToHost32(a.addresses.empty() ? 0 : a.addresses[0].mask);
    t.mac[n] = MacOf(a);
    const gvcp::Octets ip = gvcp::OctetsOf(t.ip[n]);
    WriteLogLine(kLogCourse, kNoCamera,
                 "    UDP_WINSOCK_InitNICs: NIC Info %d: MAC: %x-%x-%x-%x-%x-%x, IP: %d.%d.%d.%d, Mbps: %d.",
                 static_cast<int>(n + 1), a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4], a.mac[5], ip.a, ip.b,
                 ip.c, ip.d, static_cast<int>(mbps));
    ++n;
  }
  t.count = n;
  // The start-up made above is kept from here on; only the failing paths give it back at once.
  t.initialised = true;
  return 0;
}

uint32_t Open_Socket(NicSocket* slot, uint8_t nic, uint16_t port) {
  NicTable& t = g_nics;
  // Returns 0 with the slot untouched, so a result of 0 alone does not prove that the socket is
  // open; slot->open does.
  if (!t.initialised || nic >= t.count) return 0;
  // A slot in use is closed first, or its endpoint and its start-up would be lost when it is
  // overwritten.
  if (slot->open) Close_Socket(slot);
  if (!os::SocketStartup()) {
    WriteLogLine(kLogError, kNoCamera, "Open_Socket: WSAStartup failure");
    return gige2::kErrDeviceNotAvailable;
  }
  uint16_t bound = 0;
  const uint32_t result = gvcp::OpenEndpoint(gvcp::kGige1.socket, &Log(), t.ip[nic], port, &slot->endpoint, &bound);
  if (result) {
    os::SocketCleanup();
    return result;
  }
  slot->localPort = bound;
  slot->open = true;
  return 0;
}

void Close_Socket(NicSocket* slot) {
  if (g_nics.initialised && slot->open) {
    gvcp::CloseEndpoint(&slot->endpoint);
    os::SocketCleanup();
  }
  slot->open = false;
}

gvcp::Endpoint GvcpEndpoint(uint8_t nic) {
  if (nic >= kMaxNics) return gvcp::Endpoint{};
  // Works on a copy, so the address and the usable flag are filled in afresh without changing the
  // slot.
  gvcp::Endpoint e = g_nics.gvcp[nic].endpoint;
  e.adapterIp = g_nics.ip[nic];
  e.usable = g_nics.initialised && g_nics.gvcp[nic].open;
  return e;
}

uint32_t Send_Data_Dll(SocketKind kind, const void* data, uint32_t size, uint32_t ip, uint16_t port,
                       uint8_t nic) {
  // For an adapter index out of range the endpoint stays default-constructed and goes to
  // SendDatagram like that.
  gvcp::Endpoint e;
  if (kind == SocketKind::Gvcp) {
    e = GvcpEndpoint(nic);
  } else if (nic < kMaxNics) {
    e = g_nics.telegram[nic].endpoint;
    e.usable = g_nics.telegram[nic].open;
  }
  return gvcp::SendDatagram(gvcp::kGige1.send, &Log(), e, data, size, ip, port);
}

void ClearNicTable() {
  NicTable& t = g_nics;
  // The slots must be closed while the table still counts as initialised, because Close_Socket
  // otherwise only clears the flag and leaves the endpoint open. The table's own start-up goes
  // last.
  for (uint32_t i = 0; i < kMaxNics; ++i) {
    Close_Socket(&t.telegram[i]);
    Close_Socket(&t.gvcp[i]);
  }
  if (t.initialised) os::SocketCleanup();
  t = NicTable{};
}

}  // namespace gige1
