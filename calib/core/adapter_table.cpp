/*
 * Joins three system lists into the adapter table: the interface list gives the order, the adapter
 * list the address and MAC by GUID, and the interface table tells which MACs are operational. The
 * new table is built aside and copied over at the end, so a failure leaves the caller's table
 * alone. AdapterOfRecord later finds an entry again by its address.
 */
#include "core/adapter_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "gige1/gvcp_wire.h"
#include "os/net.h"

namespace linkbench {

namespace {

constexpr uint32_t kOperationalBits = 0x5;  // bits 0 and 2 of a row's operational status

const os::Adapter* AdapterWithGuid(const std::vector<os::Adapter>& adapters, const std::string& guid) {
  for (const os::Adapter& a : adapters)
    if (a.guid == guid) return &a;
  return nullptr;
}

// An operational Ethernet row of the interface table with the adapter's address.
bool Operational(const std::vector<os::InterfaceRow>& rows, const os::Adapter& a) {
  for (const os::InterfaceRow& r : rows)
    if (r.type == os::kIfTypeEthernet && r.physAddrLength == 6 && a.macLength == 6 &&
        std::memcmp(r.physAddr, a.mac, 6) == 0 && (r.operStatus & kOperationalBits) == kOperationalBits)
      return true;
  return false;
}

NicRecord RecordOf(const os::Adapter& a) {
  NicRecord r;
  // Runs from byte 5 down, so byte 0 ends lowest: 00:11:22:33:44:55 becomes 0x554433221100.
  for (int i = 5; i >= 0; --i) r.mac = r.mac << 8 | a.mac[i];
  if (!a.addresses.empty()) {
    r.ip = os::NetToHost32(a.addresses[0].address);
    r.mask = os::NetToHost32(a.addresses[0].mask);
  }
  std::memcpy(r.name, a.guid.data(), kNicNameLength);
  return r;
}

}  // namespace

int EnumerateNics(NicTable* table) {
  std::vector<os::InterfaceListEntry> list;
  std::vector<os::Adapter> adapters;
  if (!os::GetInterfaceList(&list) || !os::GetAdapters(&adapters)) return 0;
  std::vector<os::InterfaceRow> rows;
  if (!os::GetInterfaceTable(&rows)) rows.clear();  // then no adapter counts as operational
  NicTable fresh;
  for (const os::InterfaceListEntry& entry : list) {
    if (fresh.count == kMaxNics) break;
    if (entry.name.size() < kNicNameLength) continue;
    // The GUID is the last 38 characters of the name, whatever stands before it; without the
    // length test above, the subtraction would wrap.
    const os::Adapter* a = AdapterWithGuid(adapters, entry.name.substr(entry.name.size() - kNicNameLength));
    // RecordOf copies 38 bytes of the GUID unchecked, hence the size test.
    if (a && a->guid.size() == kNicNameLength && Operational(rows, *a)) fresh.records[fresh.count++] = RecordOf(*a);
  }
  *table = fresh;
  return 1;
}

uint8_t CountNics() {
  NicTable own;
  return EnumerateNics(&own) ? own.count : 255;
}

int AdapterOfRecord(const NicTable& table, const uint8_t* record) {
  const uint32_t ip = os::NetToHost32(gige1::gvcp::NetField(record + gige1::gvcp::kAckAdapterIp));
  // An entry without an address holds ip 0 and must not match a record whose field is 0.
  for (uint8_t i = 0; i < table.count; ++i)
    if (table.records[i].ip == ip && ip != 0) return i;
  return -1;
}

}  // namespace linkbench
