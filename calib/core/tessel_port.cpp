/*
 * Forwards each library call through a table of function pointers that Bind fills by export
 * ordinal. A wrapper names its table entry and its function type, and Call does the cast and the
 * jump, or answers kTesselUnbound when the entry is null. Before Bind, or after a failed load,
 * every call therefore gives that code. The object owns the module handle and frees it on
 * destruction or on another Bind.
 */
#include "core/tessel_port.h"

#include "os/module.h"

namespace linkbench {

BoundTessel::~BoundTessel() {
  if (module_) os::FreeLibrary(module_);
}

bool BoundTessel::Bind(const char* library) {
  // A second Bind drops the earlier module first; the loop below then overwrites every old
  // pointer, with null when the new load fails.
  if (module_) os::FreeLibrary(module_);
  module_ = os::LoadLibrary(library);
  // Entry i belongs to the call with enum value i: Init is entry 2 and is looked up by ordinal 4.
  for (size_t i = 0; i < kTesselCallCount; ++i)
    functions_[i] = module_ ? os::GetProcAddressByOrdinal(module_, kTesselCalls[i].ordinal) : nullptr;
  return module_ != 0;
}

// Fn must match the exported function exactly, since the cast from void* checks nothing.
template <class Fn, class... Args>
uint32_t BoundTessel::Call(TesselCall call, Args... args) const {
  const auto fn = reinterpret_cast<Fn>(functions_[static_cast<size_t>(call)]);
  return fn ? fn(args...) : kTesselUnbound;
}

uint32_t BoundTessel::DiscoveryOlk(gev::DISCOVERY_OLK* block, gev::DiscoveryProgressCallback progress,
                                   uint32_t waitMs, uint8_t allSubnets) {
  // decltype takes the signature from the API header without evaluating the name, so this use
  // needs no import of the function.
  return Call<decltype(&::GEVDiscovery_OLK)>(TesselCall::DiscoveryOlk, block, progress, waitMs, allSubnets);
}
uint32_t BoundTessel::GetIndexByIp(uint8_t* index, uint32_t ip) {
  return Call<decltype(&::GEVGetIndexByIP)>(TesselCall::GetIndexByIp, index, ip);
}
uint32_t BoundTessel::Init(uint8_t camera, gev::ConnectionRecord* connection, gev::LogCallback log, uint8_t flag,
                           uint8_t accessMode) {
  return Call<decltype(&::GEVInit)>(TesselCall::Init, camera, connection, log, flag, accessMode);
}
uint32_t BoundTessel::Close(uint8_t camera) { return Call<decltype(&::GEVClose)>(TesselCall::Close, camera); }
uint32_t BoundTessel::ReadRegister(uint8_t camera, uint32_t address, uint8_t count, uint32_t* values) {
  return Call<decltype(&::GEVReadRegister)>(TesselCall::ReadRegister, camera, address, count, values);
}
uint32_t BoundTessel::WriteRegister(uint8_t camera, uint32_t address, uint8_t count, const uint32_t* values) {
  return Call<decltype(&::GEVWriteRegister)>(TesselCall::WriteRegister, camera, address, count, values);
}
uint32_t BoundTessel::GetHeartbeatRate(uint8_t camera, uint32_t* ms) {
  return Call<decltype(&::GEVGetHeartbeatRate)>(TesselCall::GetHeartbeatRate, camera, ms);
}
uint32_t BoundTessel::SetHeartbeatRate(uint8_t camera, uint32_t ms) {
  return Call<decltype(&::GEVSetHeartbeatRate)>(TesselCall::SetHeartbeatRate, camera, ms);
}
uint32_t BoundTessel::GetChannelParameter(uint8_t camera, gev::ChannelParameters* parameters) {
  return Call<decltype(&::GEVGetChannelParameter)>(TesselCall::GetChannelParameter, camera, parameters);
}
uint32_t BoundTessel::SetChannelParameter(uint8_t camera, const gev::ChannelParameters* parameters) {
  return Call<decltype(&::GEVSetChannelParameter)>(TesselCall::SetChannelParameter, camera, parameters);
}
uint32_t BoundTessel::ReadMemory(uint8_t camera, uint32_t address, uint32_t count, void* buffer) {
  return Call<decltype(&::GEVReadMemory)>(TesselCall::ReadMemory, camera, address, count, buffer);
}
uint32_t BoundTessel::WriteMemory(uint8_t camera, uint32_t address, uint32_t count, const void* data) {
  return Call<decltype(&::GEVWriteMemory)>(TesselCall::WriteMemory, camera, address, count, data);
}

// With an unbound library the block stays untouched, so a fresh buffer still counts 0.
void LibraryDiscovery(Tessel& tessel, DiscoveryBuffer* buffer) {
  (void)tessel.DiscoveryOlk(buffer->Block(), nullptr, 200, 0);
}

}  // namespace linkbench
