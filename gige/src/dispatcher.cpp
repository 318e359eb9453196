#include "dispatcher.h"

#include <exception>

#include "common/param_file.h"

namespace gige {

using gige2::CameraHandle;

namespace {

// Trivially destructible: still there when the library's detach runs.
constinit Dispatcher g_dispatcher;

}  // namespace

Dispatcher& TheDispatcher() { return g_dispatcher; }

void Dispatcher::Attach() {
  for (LibrarySlot& slot : slots_) slot = LibrarySlot{};
}

void Dispatcher::Detach(bool processExit) {
  // Cameras still open are each generation library's to close at its own
  // detach.
  for (GenerationLibrary* lib : {&gen2_, &gen1_}) {
    lib->module.Free(processExit);
    lib->openCameras = 0;
  }
  openCameras_ = 0;
}

bool Dispatcher::ShouldLoadGen1() {
  if (!gen1SwitchRead_) {
    gen1SwitchRead_ = true;
    try {
      if (!gige2::ReadLoadGige1FromIni()) loadGen1_ = false;
    } catch (const std::exception&) {
      // Unreadable like a missing file: the switch stays as it is.
    }
  }
  return loadGen1_;
}

void Dispatcher::LoadInterfaceLibraries() {
  // A library that is missing or lacks a name stays unloaded.
  gen2_.module.Load();
  if (ShouldLoadGen1() && gen1_.module.Load() != InterfaceLibrary::LoadResult::Complete)
    loadGen1_ = false;
}

uint32_t Dispatcher::OpenCamExt(gige2::OpenWord number, CameraHandle* handle,
                                const gige2::OpenParams* params) {
  if (number >= kSlotCount) {
    if (handle) *handle = nullptr;
    return gige2::kErrDeviceNotAvailable;
  }
  if (!handle) return gige2::kErrBadArgument;
  if (!AnyLoaded()) {
    LoadInterfaceLibraries();
  } else if (!gen1_.module.Loaded() && ShouldLoadGen1() &&
             gen1_.module.Load() != InterfaceLibrary::LoadResult::Complete) {
    // A VX3_GigE1 freed after an open that found no camera is loaded anew
    // while VX3_GigE2 stays.
    loadGen1_ = false;
  }

  LibrarySlot& slot = slots_[number];
  uint32_t result = gige2::kErrInvalidCameraNumber;  // no library to try
  for (uint32_t flag : {kLibraryGen2, kLibraryGen1}) {
    GenerationLibrary& lib = Library(flag);
    if (!lib.module.Loaded() || (slot.InUse() && slot.library != flag)) continue;
    result = lib.module.Entries().Open_Cam_Ext(number, handle, params);
    if (result == 0) {
      // A re-open of the slot's camera is not counted again.
      if (!slot.InUse()) {
        ++lib.openCameras;
        ++openCameras_;
      }
      slot = LibrarySlot{*handle, flag, static_cast<int32_t>(number)};
      return 0;
    }
    if (result == gige2::kErrInvalidCameraNumber && lib.openCameras == 0) lib.module.Free();
  }
  return result;
}

int Dispatcher::SlotOf(CameraHandle handle) const {
  for (uint32_t i = 0; i < kSlotCount; ++i)
    if (slots_[i].InUse() && slots_[i].handle == handle) return static_cast<int>(i);
  return -1;
}

const EntryPoints* Dispatcher::OwnerOf(CameraHandle handle) const {
  const int i = SlotOf(handle);
  return i < 0 ? nullptr : &Library(slots_[i].library).module.Entries();
}

uint32_t Dispatcher::CloseCam(CameraHandle* handle) {
  if (!handle) return gige2::kErrBadArgument;
  const int i = SlotOf(*handle);
  if (i < 0) return gige2::kErrDeviceNotAvailable;
  LibrarySlot& slot = slots_[i];
  GenerationLibrary& lib = Library(slot.library);
  const uint32_t result = lib.module.Entries().Close_Cam(handle);
  // A camera whose close failed may still be running in its library (its
  // image thread writing into the caller's buffers): it keeps its slot, so
  // that its library stays loaded and the close can be tried again.
  if (result != 0) return result;
  slot.number = -1;
  if (lib.openCameras) --lib.openCameras;
  if (openCameras_) --openCameras_;
  if (openCameras_ == 0) FreeIdleLibraries();
  return 0;
}

void Dispatcher::FreeIdleLibraries() {
  for (GenerationLibrary* lib : {&gen2_, &gen1_})
    if (lib->openCameras == 0) lib->module.Free();
}

uint32_t Dispatcher::CheckDeviceAvailability(uint32_t number) {
  if (number >= kSlotCount) return gige2::kErrDeviceNotAvailable;
  const LibrarySlot& slot = slots_[number];
  if (slot.InUse()) return Library(slot.library).module.Entries().Check_Device_Availability(number);
  // A free slot: ask the libraries in the order an open tries them.
  uint32_t result = gige2::kErrDeviceNotAvailable;
  for (uint32_t flag : {kLibraryGen2, kLibraryGen1}) {
    const GenerationLibrary& lib = Library(flag);
    if (!lib.module.Loaded()) continue;
    result = lib.module.Entries().Check_Device_Availability(number);
    if (result == 0) break;
  }
  return result;
}

void Dispatcher::EnableErrorMessages(uint32_t flags, gige2::ErrorMessageCallback callback) {
  ForEachLoaded([&](const EntryPoints& e) { e.Enable_Error_Messages(flags, callback); });
}

uint32_t Dispatcher::EnableMessageLog(uint32_t mode, const char* fileName) {
  uint32_t result = 0;
  ForEachLoaded([&](const EntryPoints& e) { result |= e.Enable_Message_Log(mode, fileName); });
  return result;
}

uint32_t Dispatcher::GetCameraError() {
  uint32_t error = 0;
  ForEachLoaded([&](const EntryPoints& e) { error |= e.Get_Camera_Error(); });
  return error;
}

}  // namespace gige
