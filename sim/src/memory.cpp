/*
 * Serves word and bulk accesses to a sparse address space from two ordered maps, one of registers
 * at exact addresses and one of byte blocks by start address. Word accesses look for a register
 * first, then for a block, then fall back on the bootstrap range. The guest-side calls check
 * access modes and run hooks, while Get, Set and their byte and text forms work on the stored
 * values alone. Nothing here locks, so callers must serialise access.
 */
#include "memory.h"

#include <cstring>
#include <string>

#include "sim/gvcp.h"

namespace sim {

namespace {
constexpr uint32_t kBootstrapEnd = 0x10000;
}

void DeviceMemory::AddRegister(uint32_t address, Access access, uint32_t initial, ReadHook read,
                               WriteHook write) {
  registers_[address] = Register{access, initial, std::move(read), std::move(write)};
}

void DeviceMemory::AddBlock(uint32_t address, uint32_t size, Access access) {
  blocks_[address] = Block{access, std::vector<uint8_t>(size, 0)};
}

const DeviceMemory::Block* DeviceMemory::FindBlock(uint32_t address, uint32_t* offset) const {
  // upper_bound finds the first block that starts after address, so the one before it is the only
  // candidate. With a block of 0x20 bytes at 0x100, address 0x11C gives offset 0x1C and 0x120
  // gives nullptr.
  auto it = blocks_.upper_bound(address);
  if (it == blocks_.begin()) return nullptr;
  --it;
  uint32_t off = address - it->first;
  if (off >= it->second.bytes.size()) return nullptr;
  *offset = off;
  return &it->second;
}

DeviceMemory::Block* DeviceMemory::FindBlock(uint32_t address, uint32_t* offset) {
  // Shares the const lookup; the cast back is allowed because this overload runs on a non-const
  // object.
  return const_cast<Block*>(static_cast<const DeviceMemory*>(this)->FindBlock(address, offset));
}

uint16_t DeviceMemory::ReadWord(uint32_t address, uint32_t* value) const {
  if (address % 4) return gvcp::kBadAlignment;
  auto r = registers_.find(address);
  if (r != registers_.end()) {
    // A write-only register reads as 0 with success, not as an error; write-only blocks do the
    // same.
    if (r->second.access == Access::WO) {
      *value = 0;
    } else {
      *value = r->second.read ? r->second.read() : r->second.value;
    }
    return gvcp::kSuccess;
  }
  uint32_t off = 0;
  if (const Block* b = FindBlock(address, &off)) {
    // A word that starts inside a block but runs past its end is refused: in a block of 6 bytes,
    // offset 4 would need 8.
    if (off + 4 > b->bytes.size()) return gvcp::kInvalidAddress;
    *value = b->access == Access::WO ? 0 : wire::GetBe32(&b->bytes[off]);
    return gvcp::kSuccess;
  }
  if (address < kBootstrapEnd) {  // reserved bootstrap words read as 0
    *value = 0;
    return gvcp::kSuccess;
  }
  return gvcp::kInvalidAddress;
}

uint16_t DeviceMemory::WriteWord(uint32_t address, uint32_t value) {
  if (address % 4) return gvcp::kBadAlignment;
  auto r = registers_.find(address);
  if (r != registers_.end()) {
    if (r->second.access == Access::RO) return gvcp::kWriteProtect;
    // The hook's status is the answer, and the stored value stays as it was unless the hook sets
    // it.
    if (r->second.write) return r->second.write(value);
    r->second.value = value;
    return gvcp::kSuccess;
  }
  uint32_t off = 0;
  if (Block* b = FindBlock(address, &off)) {
    if (off + 4 > b->bytes.size()) return gvcp::kInvalidAddress;
    if (b->access == Access::RO) return gvcp::kWriteProtect;
    wire::PutBe32(&b->bytes[off], value);
    return gvcp::kSuccess;
  }
  // Unmapped bootstrap words can be read but not written, so the status differs from that of an
  // address that does not exist.
  return address < kBootstrapEnd ? gvcp::kWriteProtect : gvcp::kInvalidAddress;
}

uint16_t DeviceMemory::Read(uint32_t address, uint8_t* out, uint32_t size) const {
  if (address % 4 || size % 4) return gvcp::kBadAlignment;
  for (uint32_t done = 0; done < size;) {
    uint32_t a = address + done;
    uint32_t off = 0;
    const Block* b = registers_.count(a) ? nullptr : FindBlock(a, &off);
    if (b) {
      // Takes as much as this block still holds; the loop then looks up the next address afresh,
      // which lets one read cross from a block into registers or another block.
      uint32_t n = std::min<uint32_t>(size - done, static_cast<uint32_t>(b->bytes.size()) - off);
      if (b->access == Access::WO)
        std::memset(out + done, 0, n);
      else
        std::memcpy(out + done, &b->bytes[off], n);
      done += n;
      continue;
    }
    uint32_t v = 0;
    // A failing word ends the read, and the bytes before it are already in out.
    if (uint16_t st = ReadWord(a, &v)) return st;
    wire::PutBe32(out + done, v);
    done += 4;
  }
  return gvcp::kSuccess;
}

uint16_t DeviceMemory::Write(uint32_t address, const uint8_t* data, uint32_t size) {
  if (address % 4 || size % 4) return gvcp::kBadAlignment;
  for (uint32_t done = 0; done < size;) {
    uint32_t a = address + done;
    uint32_t off = 0;
    Block* b = registers_.count(a) ? nullptr : FindBlock(a, &off);
    if (b) {
      if (b->access == Access::RO) return gvcp::kWriteProtect;
      uint32_t n = std::min<uint32_t>(size - done, static_cast<uint32_t>(b->bytes.size()) - off);
      std::memcpy(&b->bytes[off], data + done, n);
      done += n;
      continue;
    }
    // Words go in ascending order, each through its own hook. When one fails, those before it stay
    // written.
    if (uint16_t st = WriteWord(a, wire::GetBe32(data + done))) return st;
    done += 4;
  }
  return gvcp::kSuccess;
}

uint32_t DeviceMemory::Get(uint32_t address) const {
  auto r = registers_.find(address);
  // Gives the stored value even where a read hook would compute another one; an unmapped address
  // gives 0.
  if (r != registers_.end()) return r->second.value;
  uint32_t off = 0;
  const Block* b = FindBlock(address, &off);
  return b && off + 4 <= b->bytes.size() ? wire::GetBe32(&b->bytes[off]) : 0;
}

void DeviceMemory::Set(uint32_t address, uint32_t value) {
  auto r = registers_.find(address);
  if (r != registers_.end()) {
    r->second.value = value;
    return;
  }
  uint32_t off = 0;
  Block* b = FindBlock(address, &off);
  if (b && off + 4 <= b->bytes.size()) wire::PutBe32(&b->bytes[off], value);
}

void DeviceMemory::SetBytes(uint32_t address, const void* data, uint32_t size) {
  uint32_t off = 0;
  Block* b = FindBlock(address, &off);
  if (!b) return;
  // Bytes past the end of the block are dropped, not carried into the next one.
  size = std::min<uint32_t>(size, static_cast<uint32_t>(b->bytes.size()) - off);
  std::memcpy(&b->bytes[off], data, size);
}

void DeviceMemory::SetText(uint32_t address, uint32_t fieldSize, const std::string& text) {
  // The rest of the field is zeroed, so a shorter text leaves nothing of an older one. A text that
  // fills the field has no terminator: "abcdef" in 4 bytes is stored as "abcd".
  std::vector<uint8_t> field(fieldSize, 0);
  std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), fieldSize));
  SetBytes(address, field.data(), fieldSize);
}

}  // namespace sim
