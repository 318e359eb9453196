// The installation side's picture of the machine's wired adapters: the
// operational Ethernet adapters of the interface list, in its order, with
// their connection names, addresses, link speed and GUIDs.
//
// BuildNicTable overwrites records 0..count-1 and leaves those beyond the
// new count as they were; a list that cannot be read leaves the count alone.
// A table holds at most its capacity: further adapters are left out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace setup {

constexpr size_t kTableRecords = 12;      // a table of the plug-in's state
constexpr size_t kTemporaryRecords = 18;  // a table built for one call
constexpr size_t kTextLength = 260;       // description, connection name
constexpr size_t kGuidTextLength = 128;
constexpr size_t kRegistryTextSize = 1024;

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

struct AdapterRecord {
  char description[kTextLength] = {};
  char connectionName[kTextLength] = {};
  char guidText[kGuidTextLength] = {};  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  Guid guid;
  uint8_t mac[8] = {};     // six bytes used, in transmission order
  uint32_t linkSpeed = 0;  // Mbit/s
  // Addresses with the first octet in bits 31..24.
  uint32_t ip = 0;
  uint32_t mask = 0;
  uint32_t dhcp = 0;  // 1 when DHCP is on
  // The same three as the last first-build run saw them.
  uint32_t firstIp = 0;
  uint32_t firstMask = 0;
  uint32_t firstDhcp = 0;
};

// Records and their count, of a fixed capacity.
template <size_t N>
struct AdapterRecords {
  static constexpr size_t kCapacity = N;
  AdapterRecord records[N];
  uint8_t count = 0;
};
using AdapterTable = AdapterRecords<kTableRecords>;
using TemporaryAdapterTable = AdapterRecords<kTemporaryRecords>;

enum class BuildMode : int {
  Normal = 0,
  First = 1,  // also sets the first IP, mask and DHCP fields
};

// 1 when the table was built, 0 when an adapter list could not be read.
int BuildNicTable(AdapterRecord* records, size_t capacity, uint8_t* count, BuildMode mode);
template <size_t N>
int BuildNicTable(AdapterRecords<N>* table, BuildMode mode) {
  return BuildNicTable(table->records, N, &table->count, mode);
}

// True when the interface table holds an operational Ethernet interface with
// this six-byte address; *speedMbps its speed.
bool CheckLinkUp(const uint8_t* mac, uint32_t* speedMbps);

constexpr uint32_t kRegistryReadFailed = 0xA0120001u;
// Reads a text value of a key below HKEY_LOCAL_MACHINE (full access asked)
// into buffer (kRegistryTextSize bytes, always terminated): 0 or
// kRegistryReadFailed.
uint32_t ReadRegistryText(const char* keyPath, const char* valueName, char* buffer);

// -1 when a record other than skip has the first three octets of address, 0
// otherwise; the records' masks are not consulted.
int CheckSubnetClash(const AdapterRecord* records, uint8_t count, uint32_t address, int skip);

}  // namespace setup
