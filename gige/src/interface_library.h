// An interface library loaded at run time by name, with the 26 functions of
// the interface-library API bound by name: a generation library (VX3_GigE2,
// VX3_GigE1) for the dispatcher, the dispatcher itself for its tests.
#pragma once

#include <cstdint>

#include "common/interface_api.h"
#include "os/kernel.h"

namespace gige {

// The 26 names, in the order they are bound.
#define GIGE_ENTRY_POINTS(X)                                                                   \
  X(Open_Cam) X(Get_Camera_Error) X(Check_Device_Availability) X(Open_Cam_Ext) X(Close_Cam)    \
  X(Get_Generation_Count) X(Get_Pending_Buffer) X(Get_Image_Queued) X(Set_Image_Buffer)        \
  X(Cancel_Images) X(Control_Command) X(Get_Byterate_Data) X(Set_Driver_Event) X(Set_Timeouts) \
  X(Set_Image_Parameters) X(Save_Protocol) X(Set_Protocol) X(Get_Protocol)                     \
  X(Driver_Status_Info) X(Camera_Debug_Info) X(Get_Transfer_Parameters)                        \
  X(Set_Transfer_Parameters) X(Set_Image_Transfer_Mode) X(Get_Image_Transfer_Mode)             \
  X(Enable_Error_Messages) X(Enable_Message_Log)

// One typed entry point per name; all bound or the library is not used.
struct EntryPoints {
#define GIGE_ENTRY_MEMBER(name) gige2::name##_Fn name = nullptr;
  GIGE_ENTRY_POINTS(GIGE_ENTRY_MEMBER)
#undef GIGE_ENTRY_MEMBER
};

class InterfaceLibrary {
 public:
  enum class LoadResult { Missing, Incomplete, Complete };

  // Trivially destructible and constant-initialised, so that a process-wide
  // instance is ready before the library's entry point runs and is still
  // there when its detach runs.
  explicit constexpr InterfaceLibrary(const char* fileName) : fileName_(fileName) {}

  // Loads the library by its file name ("NAME.dll", the system's search
  // order) and binds the 26 names. A library that lacks one of them is freed
  // again at once (Incomplete): no entry point of it is ever called.
  LoadResult Load();
  // Unloads the library. At process exit the system detaches it itself and
  // the module is only forgotten.
  void Free(bool processExit = false);

  bool Loaded() const { return module_ != 0; }
  const EntryPoints& Entries() const { return entries_; }

 private:
  const char* fileName_;
  os::Handle module_ = 0;
  EntryPoints entries_{};
};

}  // namespace gige
