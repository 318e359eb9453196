// The dispatcher's process state: one slot per interface camera number
// (0..19) naming the generation library that opened the camera, and the two
// generation libraries, loaded at the first open and freed after the last
// close. There are no locks: as for every interface library, open and close
// must not run concurrently with other calls of the same process.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/interface_api.h"
#include "interface_library.h"

namespace gige {

constexpr uint32_t kSlotCount = 20;

// A slot's library flag.
constexpr uint32_t kLibraryGen1 = 0;  // VX3_GigE1
constexpr uint32_t kLibraryGen2 = 1;  // VX3_GigE2

struct LibrarySlot {
  gige2::CameraHandle handle = nullptr;  // as the owning library returned it
  uint32_t library = kLibraryGen1;
  int32_t number = -1;  // -1 = free; else the slot's own number

  bool InUse() const { return number != -1; }
};

struct GenerationLibrary {
  InterfaceLibrary module;
  uint32_t openCameras = 0;  // slots in use that name this library
};

class Dispatcher {
 public:
  constexpr Dispatcher() = default;

  void Attach();
  void Detach(bool processExit);

  uint32_t OpenCamExt(gige2::OpenWord number, gige2::CameraHandle* handle,
                      const gige2::OpenParams* params);
  uint32_t CloseCam(gige2::CameraHandle* handle);
  uint32_t CheckDeviceAvailability(uint32_t number);

  // Entry points of the library that opened the camera of handle; null when
  // no slot in use holds the handle (a free slot may still hold an old one).
  const EntryPoints* OwnerOf(gige2::CameraHandle handle) const;

  // To every loaded generation library, VX3_GigE2 first.
  void EnableErrorMessages(uint32_t flags, gige2::ErrorMessageCallback callback);
  // The loaded libraries' results ORed; 0 when none is loaded.
  uint32_t EnableMessageLog(uint32_t mode, const char* fileName);
  uint32_t GetCameraError();

 private:
  GenerationLibrary& Library(uint32_t flag) { return flag == kLibraryGen2 ? gen2_ : gen1_; }
  const GenerationLibrary& Library(uint32_t flag) const {
    return flag == kLibraryGen2 ? gen2_ : gen1_;
  }
  bool AnyLoaded() const { return gen2_.module.Loaded() || gen1_.module.Loaded(); }
  void LoadInterfaceLibraries();
  bool ShouldLoadGen1();
  // Index of the slot in use that holds handle; -1 when none does.
  int SlotOf(gige2::CameraHandle handle) const;
  // Frees the libraries that have no camera open.
  void FreeIdleLibraries();

  template <class Body>
  void ForEachLoaded(Body body) {
    for (GenerationLibrary* lib : {&gen2_, &gen1_})
      if (lib->module.Loaded()) body(lib->module.Entries());
  }

  LibrarySlot slots_[kSlotCount];
  GenerationLibrary gen2_{InterfaceLibrary("VX3_GigE2.dll")};
  GenerationLibrary gen1_{InterfaceLibrary("VX3_GigE1.dll")};
  uint8_t openCameras_ = 0;  // slots in use
  bool loadGen1_ = true;     // the Gen1 switch
  bool gen1SwitchRead_ = false;
};

// The process's dispatcher.
Dispatcher& TheDispatcher();

}  // namespace gige
