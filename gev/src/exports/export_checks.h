// Checks every export makes before it calls the module that does the work.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>

#include "device/device_table.h"

namespace gev {

enum class Use : uint8_t {
  Values,   // plain values of the record: any process
  Channel,  // sockets, locks, memory or callbacks: the owner only
};

// 0 when camera is 1..32 and its slot open (and, for Use::Channel, opened
// by this process); else GEV_ERR_NOT_OPEN.
inline uint32_t CheckSlot(uint8_t camera, Use use) {
  if (!ValidCamera(camera) || !SlotOpen(camera)) return GEV_ERR_NOT_OPEN;
  if (use == Use::Channel && !OwnedHere(Record(camera))) return GEV_ERR_NOT_OPEN;
  return 0;
}

// Getter and setter of one record field.
template <class Out, class Field>
uint32_t GetField(uint8_t camera, Out* out, Field DeviceRecord::*field) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  if (!out) return GEV_STATUS_INVALID_PARAMETER;
  *out = LoadShared(Record(camera).*field);  // threads of the library read them meanwhile
  return 0;
}
template <class In, class Field>
uint32_t SetField(uint8_t camera, In value, Field DeviceRecord::*field) {
  if (uint32_t status = CheckSlot(camera, Use::Values)) return status;
  using Value = std::remove_reference_t<decltype(Record(camera).*field)>;
  StoreShared(Record(camera).*field, static_cast<Value>(value));
  return 0;
}

// Runs the work of an export whose modules may run out of memory (feature
// access): no exception crosses the export.
template <class Fn>
uint32_t Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception&) {
    return GEV_ERR_MEMORY;
  }
}

}  // namespace gev
