// The tool's adapter table: the usable network adapters (up to 12), in the
// order of the system's interface list. An adapter number anywhere in the
// tool (acknowledge offset 16 of its own discovery records, the parameter
// file's sections by adapter MAC) is an index into this table.
//
// Filled by EnumerateNics: an interface of the list counts when the adapter
// of its braced GUID is an operational Ethernet card. A failed enumeration
// leaves the table as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linkbench {

constexpr size_t kMaxNics = 12;
constexpr size_t kNicNameLength = 38;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

struct NicRecord {
  uint64_t mac = 0;   // the six address bytes, first in the least significant byte
  uint32_t ip = 0;    // the adapter's first IPv4 address, host order
  uint32_t mask = 0;  // its mask, host order
  char name[kNicNameLength + 1] = {};  // braced GUID, only to match the system's lists
};

struct NicTable {
  NicRecord records[kMaxNics];
  uint8_t count = 0;
};

// 1 on success; 0 when the interface or adapter list cannot be read (the
// table is then unchanged). Adapters beyond the twelfth are left out.
int EnumerateNics(NicTable* table);

// The number of usable adapters, from a table of its own; 255 when they
// cannot be read.
uint8_t CountNics();

// The entry of the adapter through which a discovery record was found: the
// one whose address is the record's adapter address (acknowledge offset 40,
// network order), as the tool's own and the library's discoveries both write
// it. -1 when no entry has that address.
int AdapterOfRecord(const NicTable& table, const uint8_t* record);

}  // namespace linkbench
