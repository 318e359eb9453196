// The OLKTesselLib calls the tool makes, behind one interface (Tessel), so
// that tests can stand in for the library. BoundTessel is the library itself:
// loaded by name, each call bound by the ordinal of the library's export list.
//
// The records are those of the library's API header. Camera numbers run from
// 1 to 32; results are the library's 16-bit codes.
//
// DiscoveryBuffer is the block of one step's discovery: the library fills its
// DISCOVERY_OLK part (count byte, acknowledges from offset 13,700); the tool's
// own discovery writes its records into the same place when the library found
// none. The library numbers adapters (acknowledge offset 16) by its own list
// of adapters, which holds adapters that the tool's table leaves out: the
// tool finds the adapter of a record by its address (AdapterTable::OfRecord).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gev/olktessel.h"
#include "os/kernel.h"

namespace linkbench {

class Tessel {
 public:
  virtual ~Tessel() = default;
  virtual uint32_t DiscoveryOlk(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback progress, uint32_t waitMs,
                                uint8_t allSubnets) = 0;
  // ip as the discovery records hold it (network order).
  virtual uint32_t GetIndexByIp(uint8_t* index, uint32_t ip) = 0;
  virtual uint32_t Init(uint8_t camera, gev::ConnectionRecord* connection, gev::LogCallback log, uint8_t flag,
                        uint8_t accessMode) = 0;
  virtual uint32_t Close(uint8_t camera) = 0;
  virtual uint32_t ReadRegister(uint8_t camera, uint32_t address, uint8_t count, uint32_t* values) = 0;
  virtual uint32_t WriteRegister(uint8_t camera, uint32_t address, uint8_t count, const uint32_t* values) = 0;
  virtual uint32_t GetHeartbeatRate(uint8_t camera, uint32_t* ms) = 0;
  virtual uint32_t SetHeartbeatRate(uint8_t camera, uint32_t ms) = 0;
  virtual uint32_t GetChannelParameter(uint8_t camera, gev::ChannelParameters* parameters) = 0;
  virtual uint32_t SetChannelParameter(uint8_t camera, const gev::ChannelParameters* parameters) = 0;
  virtual uint32_t ReadMemory(uint8_t camera, uint32_t address, uint32_t count, void* buffer) = 0;
  virtual uint32_t WriteMemory(uint8_t camera, uint32_t address, uint32_t count, const void* data) = 0;
};

// What a call answers whose function the library does not export.
constexpr uint32_t kTesselUnbound = gev::GEV_ERR_NOT_SUPPORTED;
constexpr char kTesselLibraryName[] = "OLKTesselLib.dll";

// The calls of Tessel with their ordinals, in the order of kTesselCalls.
enum class TesselCall : uint8_t {
  DiscoveryOlk, GetIndexByIp, Init, Close, ReadRegister, WriteRegister, GetHeartbeatRate, SetHeartbeatRate,
  GetChannelParameter, SetChannelParameter, ReadMemory, WriteMemory,
};
struct TesselCallRow {
  TesselCall call;
  uint16_t ordinal;
  const char* name;
};
constexpr size_t kTesselCallCount = 12;
// Ordinals of OLKTesselLib's export list (gev/OLKTesselLib.def).
inline constexpr TesselCallRow kTesselCalls[kTesselCallCount] = {
    {TesselCall::DiscoveryOlk, 123, "GEVDiscovery_OLK"},
    {TesselCall::GetIndexByIp, 15, "GEVGetIndexByIP"},
    {TesselCall::Init, 4, "GEVInit"},
    {TesselCall::Close, 5, "GEVClose"},
    {TesselCall::ReadRegister, 3, "GEVReadRegister"},
    {TesselCall::WriteRegister, 2, "GEVWriteRegister"},
    {TesselCall::GetHeartbeatRate, 75, "GEVGetHeartbeatRate"},
    {TesselCall::SetHeartbeatRate, 74, "GEVSetHeartbeatRate"},
    {TesselCall::GetChannelParameter, 79, "GEVGetChannelParameter"},
    {TesselCall::SetChannelParameter, 78, "GEVSetChannelParameter"},
    {TesselCall::ReadMemory, 12, "GEVReadMemory"},
    {TesselCall::WriteMemory, 11, "GEVWriteMemory"},
};
constexpr bool TesselCallsInOrder() {
  for (size_t i = 0; i < kTesselCallCount; ++i)
    if (static_cast<size_t>(kTesselCalls[i].call) != i) return false;
  return true;
}
static_assert(TesselCallsInOrder(), "row i of kTesselCalls is call i");

class BoundTessel : public Tessel {
 public:
  BoundTessel() = default;
  ~BoundTessel() override;
  BoundTessel(const BoundTessel&) = delete;
  BoundTessel& operator=(const BoundTessel&) = delete;

  // Loads the library and resolves every call (one it lacks stays unbound).
  // False when the library cannot be loaded.
  bool Bind(const char* library = kTesselLibraryName);
  os::Handle Module() const { return module_; }

  uint32_t DiscoveryOlk(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback progress, uint32_t waitMs,
                        uint8_t allSubnets) override;
  uint32_t GetIndexByIp(uint8_t* index, uint32_t ip) override;
  uint32_t Init(uint8_t camera, gev::ConnectionRecord* connection, gev::LogCallback log, uint8_t flag,
                uint8_t accessMode) override;
  uint32_t Close(uint8_t camera) override;
  uint32_t ReadRegister(uint8_t camera, uint32_t address, uint8_t count, uint32_t* values) override;
  uint32_t WriteRegister(uint8_t camera, uint32_t address, uint8_t count, const uint32_t* values) override;
  uint32_t GetHeartbeatRate(uint8_t camera, uint32_t* ms) override;
  uint32_t SetHeartbeatRate(uint8_t camera, uint32_t ms) override;
  uint32_t GetChannelParameter(uint8_t camera, gev::ChannelParameters* parameters) override;
  uint32_t SetChannelParameter(uint8_t camera, const gev::ChannelParameters* parameters) override;
  uint32_t ReadMemory(uint8_t camera, uint32_t address, uint32_t count, void* buffer) override;
  uint32_t WriteMemory(uint8_t camera, uint32_t address, uint32_t count, const void* data) override;

 private:
  template <class Fn, class... Args>
  uint32_t Call(TesselCall call, Args... args) const;

  os::Handle module_ = 0;
  void* functions_[kTesselCallCount] = {};
};

// ------------------------------------------------------------ discovery buffer

constexpr size_t kDiscoveryBufferSize = 1050816;
constexpr size_t kDiscoveryAcksOffset = offsetof(gev::DISCOVERY_OLK, acks);  // 13,700
// Room for the tool's own records in the buffer: 48 of 256 bytes.
constexpr uint32_t kDiscoveryRegionCapacity = 12288;

// One step's discovery block, zeroed, on the heap.
class DiscoveryBuffer {
 public:
  DiscoveryBuffer() : bytes_(new uint8_t[kDiscoveryBufferSize]()) {}
  gev::DISCOVERY_OLK* Block() { return reinterpret_cast<gev::DISCOVERY_OLK*>(bytes_.get()); }
  uint8_t Count() const { return bytes_[0]; }
  // The acknowledges: the library's, or the tool's own records.
  uint8_t* Records() { return bytes_.get() + kDiscoveryAcksOffset; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
};

// The library's discovery as the tool runs it: no progress callback, 200 ms,
// cameras of the adapters' own subnets. Its result is not looked at; the
// number found is the buffer's count byte.
void LibraryDiscovery(Tessel& tessel, DiscoveryBuffer* buffer);

}  // namespace linkbench
