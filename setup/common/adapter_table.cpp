/*
 * Builds the adapter table in one pass over the interface list, joining three sources by GUID: the
 * list entry, the connection name in the registry and the adapter's own data. A candidate keeps
 * its slot only when its adapter is found and its link is up; otherwise the next entry reuses the
 * slot. Records are refilled in place, so the first-build fields of a slot last through later
 * normal builds. The subnet check only reads a finished table.
 */
#include "common/adapter_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/net.h"
#include "os/registry.h"

namespace setup {

namespace {

// 32 hexadecimal digits, four dashes and two braces.
constexpr size_t kGuidChars = 38;
constexpr char kConnectionKey[] = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
constexpr uint32_t kOperationalBits = 0x5;  // bits 0 and 2: operational

// Cuts a text that is too long and always terminates it. The size must be at least 1, since size -
// 1 would wrap at zero.
void CopyText(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Reads exactly the given number of digits in either case, at most 16 for the 64-bit result. On
// false the value holds only the digits before the misfit.
bool HexValue(const char* text, size_t digits, uint64_t* value) {
  *value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    *value = *value << 4 | static_cast<uint64_t>(d);
  }
  return true;
}

// "{8-4-4-4-12}" into its binary layout; a malformed text gives zeros.
Guid ParseGuid(const std::string& text) {
  Guid g;
  // The length is tested first, which keeps the fixed positions after it within the text.
  if (text.size() != kGuidChars || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
      text[24] != '-' || text[37] != '}')
    return g;
  uint64_t v[5] = {};
  const size_t at[5] = {1, 10, 15, 20, 25}, digits[5] = {8, 4, 4, 4, 12};
  for (int i = 0; i < 5; ++i)
    if (!HexValue(text.c_str() + at[i], digits[i], &v[i])) return Guid{};
  g.data1 = static_cast<uint32_t>(v[0]);
  g.data2 = static_cast<uint16_t>(v[1]);
  g.data3 = static_cast<uint16_t>(v[2]);
  // The fourth group is stored in text order, high byte first: "BFC1" gives 0xBF, then 0xC1.
  g.data4[0] = static_cast<uint8_t>(v[3] >> 8);
  g.data4[1] = static_cast<uint8_t>(v[3]);
  // Twelve digits are 48 bits, so the shifts run 40, 32, 24, 16, 8, 0 and the bytes also keep
  // their text order.
  for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<uint8_t>(v[4] >> (40 - 8 * i));
  return g;
}

// The comparison is exact, case included. The result points into the vector and is valid only as
// long as that is unchanged.
const os::Adapter* AdapterOfGuid(const std::vector<os::Adapter>& adapters, const std::string& guid) {
  for (const os::Adapter& a : adapters)
    if (a.guid == guid) return &a;
  return nullptr;
}

// Fills record from the adapter when its link is up.
bool FillRecord(const os::Adapter& adapter, BuildMode mode, AdapterRecord* record) {
  // The address is copied before the link test because the test searches by it. A false return
  // therefore leaves the record partly changed, and the caller has to reset it.
  std::memcpy(record->mac, adapter.mac, std::min<size_t>(adapter.macLength, sizeof record->mac));
  uint32_t speed = 0;
  if (!CheckLinkUp(record->mac, &speed)) return false;
  record->linkSpeed = speed;
  CopyText(record->description, sizeof record->description, adapter.description);
  // Only the adapter's first address counts; an adapter without one gets zeros for IP and mask.
  const uint32_t ip = os::NetToHost32(adapter.addresses.empty() ? 0 : adapter.addresses[0].address);
  const uint32_t mask = os::NetToHost32(adapter.addresses.empty() ? 0 : adapter.addresses[0].mask);
  const uint32_t dhcp = adapter.dhcpEnabled ? 1 : 0;
  if (mode == BuildMode::First) {
    record->firstIp = ip;
    record->firstMask = mask;
    record->firstDhcp = dhcp;
  }
  record->ip = ip;
  record->mask = mask;
  record->dhcp = dhcp;
  // Relies on the caller having written guidText already.
  record->guid = ParseGuid(record->guidText);
  return true;
}

}  // namespace

int BuildNicTable(AdapterRecord* records, size_t capacity, uint8_t* count, BuildMode mode) {
  std::vector<os::InterfaceListEntry> interfaces;
  if (!os::GetInterfaceList(&interfaces)) return 0;
  size_t i = 0;
  *count = 0;
  for (const os::InterfaceListEntry& entry : interfaces) {
    if (i == capacity) break;
    AdapterRecord& record = records[i];
    // Only these two texts are cleared. Clearing the whole record would lose the first-build
    // values that a normal build must keep.
    std::memset(record.guidText, 0, sizeof record.guidText);
    std::memset(record.connectionName, 0, sizeof record.connectionName);
    // The GUID is the last 38 characters, whatever prefix the name has; a shorter name is used
    // whole.
    const std::string guid = entry.name.size() >= kGuidChars ? entry.name.substr(entry.name.size() - kGuidChars)
                                                             : entry.name;
    CopyText(record.guidText, sizeof record.guidText, guid);
    char name[kRegistryTextSize];
    if (ReadRegistryText((kConnectionKey + guid + "\\Connection").c_str(), "Name", name) == 0)
      CopyText(record.connectionName, sizeof record.connectionName, name);
    std::vector<os::Adapter> adapters;
    if (!os::GetAdapters(&adapters)) return 0;
    const os::Adapter* adapter = AdapterOfGuid(adapters, guid);
    if (!adapter) continue;
    if (!FillRecord(*adapter, mode, &record)) {
      // Wipes what the failed fill left behind, first-build fields included, before the slot is
      // used again.
      record = AdapterRecord{};
      continue;
    }
    ++i;
    *count = static_cast<uint8_t>(i);
  }
  return 1;
}

bool CheckLinkUp(const uint8_t* mac, uint32_t* speedMbps) {
  std::vector<os::InterfaceRow> rows;
  if (!os::GetInterfaceTable(&rows)) return false;
  for (const os::InterfaceRow& row : rows) {
    // The length test also makes the six-byte comparison below valid.
    if (row.type != os::kIfTypeEthernet || row.physAddrLength != 6) continue;
    if (std::memcmp(row.physAddr, mac, 6) != 0) continue;
    // Both bits are required: a status of 5 passes, 1 or 4 alone does not.
    if ((row.operStatus & kOperationalBits) != kOperationalBits) continue;
    *speedMbps = static_cast<uint32_t>(row.speedBitsPerSecond / 1000000u);
    return true;
  }
  return false;
}

uint32_t ReadRegistryText(const char* keyPath, const char* valueName, char* buffer) {
  buffer[0] = '\0';
  os::RegKey key = 0;
  if (os::RegOpenKeyEx(os::kHkeyLocalMachine, keyPath, os::kKeyAllAccess, &key) != 0) return kRegistryReadFailed;
  uint32_t type = 0;
  // One byte is held back for the terminator, since registry text may be stored without one.
  uint32_t size = kRegistryTextSize - 1;
  const uint32_t rc = os::RegQueryValueEx(key, valueName, &type, buffer, &size);
  os::RegCloseKey(key);
  // A failed read or a value of another type may have left bytes in the buffer, so it is emptied
  // again.
  if (rc != 0 || type != os::kRegSz) {
    buffer[0] = '\0';
    return kRegistryReadFailed;
  }
  buffer[std::min<uint32_t>(size, kRegistryTextSize - 1)] = '\0';
  return 0;
}

int CheckSubnetClash(const AdapterRecord* records, uint8_t count, uint32_t address, int skip) {
  for (int r = 0; r < count; ++r)
    if (r != skip && (address & 0xFFFFFF00u) == (records[r].ip & 0xFFFFFF00u)) return -1;
  return 0;
}

}  // namespace setup
