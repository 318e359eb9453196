// A GVCP acknowledge as the control channel takes it apart: its header and
// payload size, then the values of a READREG and the data of a READMEM.
// Input: the question asked (registers read, READMEM address and byte
// count: 1 + 4 + 2 bytes), then the datagram received.
#include <vector>

#include "fuzz_input.h"
#include "wire/gvcp.h"

using namespace gev::gvcp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t registers = static_cast<uint8_t>(fuzz::Take(data, size, 1) % kMaxRegisters + 1);
  const uint32_t address = static_cast<uint32_t>(fuzz::Take(data, size, 4));
  uint32_t count = static_cast<uint32_t>(fuzz::Take(data, size, 2) % (kMaxReadMemory + 1));
  while (count > 0 && ReadMemSpan(address, count) > kMaxReadMemory) --count;  // as the callers limit it
  if (size > kReceiveBuffer) return 0;  // longer datagrams are cut and dropped
  const fuzz::Input d(data, size);

  AckHeader h{};
  if (!ParseAckHeader(d.data(), d.size(), &h)) return 0;
  const size_t payload = AckPayloadSize(h, d.size());
  if (payload > d.size() - sizeof(AckHeader)) __builtin_trap();
  fuzz::Touch(d.data() + sizeof(AckHeader), payload);

  std::vector<uint32_t> values(registers);
  if (ParseReadRegValues(d.data(), d.size(), registers, values.data()) > registers) __builtin_trap();
  if (count > 0) {
    std::vector<uint8_t> buffer(count);
    ParseReadMemData(d.data(), d.size(), address, count, buffer.data());
  }
  return 0;
}
