// The camera's address space: 32-bit registers with access modes and hooks,
// and byte blocks (texts, URLs, the description). GVCP register accesses are
// word accesses; memory accesses may span registers and blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

enum class Access : uint8_t { RO, RW, WO };

class DeviceMemory {
 public:
  // Read hooks compute a register's value; write hooks apply a written value
  // and return a GVCP status (they store it themselves with Set when wanted).
  using ReadHook = std::function<uint32_t()>;
  using WriteHook = std::function<uint16_t(uint32_t value)>;

  void AddRegister(uint32_t address, Access access, uint32_t initial, ReadHook read = {},
                   WriteHook write = {});
  void AddBlock(uint32_t address, uint32_t size, Access access);
  // Reads of the unmapped bootstrap area (below 0x10000) give 0.
  uint16_t ReadWord(uint32_t address, uint32_t* value) const;
  uint16_t WriteWord(uint32_t address, uint32_t value);
  uint16_t Read(uint32_t address, uint8_t* out, uint32_t size) const;
  uint16_t Write(uint32_t address, const uint8_t* data, uint32_t size);

  // Stored values, without hooks or access checks.
  uint32_t Get(uint32_t address) const;
  void Set(uint32_t address, uint32_t value);
  void SetBytes(uint32_t address, const void* data, uint32_t size);  // within one block
  void SetText(uint32_t address, uint32_t fieldSize, const std::string& text);

 private:
  struct Register {
    Access access;
    uint32_t value;
    ReadHook read;
    WriteHook write;
  };
  struct Block {
    Access access;
    std::vector<uint8_t> bytes;
  };
  const Block* FindBlock(uint32_t address, uint32_t* offset) const;
  Block* FindBlock(uint32_t address, uint32_t* offset);

  std::map<uint32_t, Register> registers_;
  std::map<uint32_t, Block> blocks_;
};

}  // namespace sim
