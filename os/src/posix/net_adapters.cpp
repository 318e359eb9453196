// The adapter and interface tables from the caller's network namespace:
// getifaddrs (netlink) for links, hardware and IPv4 addresses, ioctls for
// MTU, link speed and driver, /proc/self/net/route for default gateways.
// (/sys/class/net would show the namespace of whoever mounted /sys.)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "../common/link_speed.h"
#include "internal.h"
#include "os/net.h"

namespace os {

namespace {

// Windows reports its loopback pseudo-interface at this speed.
constexpr uint64_t kLoopbackSpeed = 1073741824;

// One network interface as ReadLinks gathers it. Addresses and gateway are in network order and
// speed is in bits per second. A detail that could not be read keeps its zero or empty default, so
// 0 also stands for an unknown speed or no gateway.
struct Link {
  std::string name;
  uint32_t index = 0;
  uint32_t flags = 0;
  uint16_t hardwareType = 0;
  uint8_t mac[8] = {};
  uint32_t macLength = 0;
  std::vector<AdapterAddress> addresses;
  uint32_t mtu = 0;
  uint64_t speed = 0;
  std::string driver;
  uint32_t gateway = 0;
};

// An interface ioctl on the socket s (the table's query socket).
bool IoctlCall(Socket s, const std::string& name, unsigned long request, ifreq* ifr) {
  if (s == kInvalidSocket) return false;
  std::snprintf(ifr->ifr_name, IFNAMSIZ, "%s", name.c_str());
  return ::ioctl(static_cast<int>(s), request, ifr) == 0;
}

// Each query stands alone: one that the driver does not support leaves its field at the default
// and the others still run.
void ReadLinkDetails(Socket io, Link* link) {
  ifreq ifr{};
  if (IoctlCall(io, link->name, SIOCGIFMTU, &ifr)) link->mtu = static_cast<uint32_t>(ifr.ifr_mtu);
  ethtool_cmd cmd{};
  cmd.cmd = ETHTOOL_GSET;
  // The request structure holds a union, in which the MTU just read shares its storage with the
  // data pointer, so it is cleared before each reuse.
  ifr = ifreq{};
  ifr.ifr_data = reinterpret_cast<char*>(&cmd);
  if (IoctlCall(io, link->name, SIOCETHTOOL, &ifr)) {
    // The driver reports megabits per second: 1000 becomes 1000000000. Unknown is reported as all
    // bits set, which must not be multiplied. The 64-bit cast is needed because 10000 Mbit/s would
    // overflow 32 bits.
    uint32_t mbit = ethtool_cmd_speed(&cmd);
    if (mbit != 0 && mbit != static_cast<uint32_t>(SPEED_UNKNOWN))
      link->speed = static_cast<uint64_t>(mbit) * 1000000u;
  }
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifr = ifreq{};
  ifr.ifr_data = reinterpret_cast<char*>(&info);
  if (IoctlCall(io, link->name, SIOCETHTOOL, &ifr)) link->driver = info.driver;
  // Runs after the driver query and fills in a value only where none was found.
  if (link->hardwareType == ARPHRD_LOOPBACK && link->speed == 0) link->speed = kLoopbackSpeed;
}

// Default routes by interface name (lowest metric wins). The table prints
// each address as the hexadecimal of its in-memory value, that is network
// order read as a host number.
std::map<std::string, uint32_t> DefaultGateways() {
  std::map<std::string, uint32_t> result;
  // The metric of the route now held in result for each interface, needed to compare with later
  // lines.
  std::map<std::string, unsigned long> metrics;
  std::ifstream in("/proc/self/net/route");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string iface, dest, gw, flags, refcnt, use, metric, mask;
    // Takes the first eight columns and ignores the rest. A line with fewer is skipped.
    if (!(f >> iface >> dest >> gw >> flags >> refcnt >> use >> metric >> mask)) continue;
    unsigned long fl = std::strtoul(flags.c_str(), nullptr, 16);
    // A default route has both a zero destination and a zero mask. A zero destination with another
    // mask covers just part of the address range and is not one.
    if (std::strtoul(dest.c_str(), nullptr, 16) != 0 || std::strtoul(mask.c_str(), nullptr, 16) != 0)
      continue;
    if (!(fl & 0x2)) continue;  // RTF_GATEWAY
    unsigned long m = std::strtoul(metric.c_str(), nullptr, 10);
    auto it = metrics.find(iface);
    // With equal metrics the route listed first stays.
    if (it != metrics.end() && it->second <= m) continue;
    metrics[iface] = m;
    result[iface] = static_cast<uint32_t>(std::strtoul(gw.c_str(), nullptr, 16));
  }
  return result;
}

// Works in two passes over one list: the packet entries create the links, then the IPv4 entries
// attach their addresses by name. Afterwards each link gets its details, speed override and
// gateway, and is moved into the result.
bool ReadLinks(std::vector<Link>* links) {
  links->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    SetLastError(kErrorNotEnoughMemory);
    return false;
  }
  std::map<std::string, Link> byName;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    Link& l = byName[a->ifa_name];
    l.name = a->ifa_name;
    l.index = static_cast<uint32_t>(ll->sll_ifindex);
    l.flags = a->ifa_flags;
    l.hardwareType = ll->sll_hatype;
    // Hardware addresses may be longer than the 8 bytes that mac and sll_addr hold, so the length
    // is cut before the copy.
    l.macLength = std::min<uint32_t>(ll->sll_halen, sizeof l.mac);
    std::memcpy(l.mac, ll->sll_addr, l.macLength);
  }
  // IPv4 addresses in the kernel's order: the primary address first.
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    auto it = byName.find(a->ifa_name);
    // An address whose interface name matches no packet entry is left out.
    if (it == byName.end()) continue;
    AdapterAddress addr{};
    addr.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    if (a->ifa_netmask)
      addr.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
    it->second.addresses.push_back(addr);
  }
  // Freed after the second pass, because the entries point into the list. What is needed later has
  // been copied into byName.
  freeifaddrs(list);
  // One socket serves the ioctls of all links. If it cannot be made, IoctlCall refuses the invalid
  // socket and the links are still returned, without MTU, driver or measured speed.
  const UniqueSocket io(UdpSocket());
  auto gateways = DefaultGateways();
  for (auto& [name, link] : byName) {
    ReadLinkDetails(io.get(), &link);
    // Applied after the details are read, so that it acts on the final speed.
    detail::ApplyLinkSpeedOverride(link.name, &link.speed);
    if (auto g = gateways.find(name); g != gateways.end()) link.gateway = g->second;
    links->push_back(std::move(link));
  }
  // The map yields names in text order, in which "eth10" comes before "eth2". Callers get the
  // order of the interface index instead.
  std::sort(links->begin(), links->end(),
            [](const Link& a, const Link& b) { return a.index < b.index; });
  return true;
}

// With driver "veth" and name "eth0" this gives "veth Ethernet Adapter (eth0)". "Network" takes
// the driver's place when it is unknown.
std::string Description(const Link& l) {
  if (l.hardwareType == ARPHRD_LOOPBACK) return "Software Loopback Interface 1";
  std::string driver = l.driver.empty() ? std::string("Network") : l.driver;
  return driver + " Ethernet Adapter (" + l.name + ")";
}

// A GUID of the interface name: two FNV-1a hashes of it, with the version
// and variant bits of a name-based GUID, in the braced upper-case form.
std::string GuidOf(const std::string& name) {
  auto hash = [&name](uint64_t h) {
    for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
    return h;
  };
  // Bits 12 to 15 of hi are the first digit of the third group, which thus reads 5. In lo the top
  // two bits become 10, so the fourth group starts with 8, 9, A or B.
  const uint64_t hi = (hash(0xCBF29CE484222325ull) & ~0xF000ull) | 0x5000ull;  // version 5
  const uint64_t lo = (hash(0x84222325CBF29CE4ull) & ~(3ull << 62)) | (2ull << 62);  // variant 1
  char text[40];
  // hi supplies the groups of 8, 4 and 4 digits, lo those of 4 and 12. With dashes and braces that
  // makes 38 characters, which fit in text with the terminator.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>(hi >> 16 & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

// IFF_UP is the administrator's switch and is tested first. An interface that is switched on but
// not running, such as one without a cable, counts as disconnected.
uint32_t OperStatus(const Link& l) {
  if (!(l.flags & IFF_UP)) return kIfOperStatusNonOperational;
  return (l.flags & IFF_RUNNING) ? kIfOperStatusOperational : kIfOperStatusDisconnected;
}

}  // namespace

bool GetAdapters(std::vector<Adapter>* adapters) {
  if (!adapters) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Cleared before the links are read, so a failed call leaves an empty list and not an old one.
  adapters->clear();
  std::vector<Link> links;
  if (!ReadLinks(&links)) return false;
  for (const Link& l : links) {
    if (l.hardwareType != ARPHRD_ETHER) continue;  // network cards only, as Windows lists them
    Adapter a;
    a.name = l.name;
    a.guid = GuidOf(l.name);
    a.description = Description(l);
    a.friendlyName = l.name;
    a.index = l.index;
    std::memcpy(a.mac, l.mac, sizeof a.mac);
    a.macLength = std::min<uint32_t>(l.macLength, sizeof a.mac);
    a.addresses = l.addresses;
    // An adapter without an IPv4 address still gets one all-zero entry, so the first element can
    // be read without a check.
    if (a.addresses.empty()) a.addresses.push_back(AdapterAddress{0, 0});
    a.gateway = l.gateway;
    a.mtu = l.mtu;
    a.speedBitsPerSecond = l.speed;
    a.operational = OperStatus(l) == kIfOperStatusOperational;
    a.type = kIfTypeEthernet;
    detail::ApplyDhcpOverride(a.name, &a.dhcpEnabled);
    adapters->push_back(std::move(a));
  }
  return true;
}

// Covers the same Ethernet links as GetAdapters, in the same order. The index and the GUID within
// the name match an entry here to its adapter.
bool GetInterfaceList(std::vector<InterfaceListEntry>* entries) {
  if (!entries) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  entries->clear();
  std::vector<Link> links;
  if (!ReadLinks(&links)) return false;
  for (const Link& l : links)
    if (l.hardwareType == ARPHRD_ETHER) entries->push_back({l.index, "\\DEVICE\\TCPIP_" + GuidOf(l.name)});
  return true;
}

// Unlike the two functions above, it lists every link, loopback and other types included.
bool GetInterfaceTable(std::vector<InterfaceRow>* rows) {
  if (!rows) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  rows->clear();
  std::vector<Link> links;
  if (!ReadLinks(&links)) return false;
  for (const Link& l : links) {
    InterfaceRow r;
    r.name = l.name;
    r.description = Description(l);
    r.index = l.index;
    r.type = l.hardwareType == ARPHRD_ETHER      ? kIfTypeEthernet
             : l.hardwareType == ARPHRD_LOOPBACK ? kIfTypeLoopback
                                                 : kIfTypeOther;
    r.mtu = l.mtu;
    r.speedBitsPerSecond = l.speed;
    std::memcpy(r.physAddr, l.mac, sizeof r.physAddr);
    // Loopback is shown without a physical address, whatever length the kernel gives for it.
    r.physAddrLength = l.hardwareType == ARPHRD_LOOPBACK ? 0 : l.macLength;
    // 1 is up and 2 is down, the numbering of the interface MIB. This is the administrator's
    // setting; operStatus also takes the running state into account.
    r.adminStatus = (l.flags & IFF_UP) ? 1 : 2;
    r.operStatus = OperStatus(l);
    rows->push_back(std::move(r));
  }
  return true;
}

}  // namespace os
