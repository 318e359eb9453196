// The deliverable loaded by name, as the dispatcher loads it: attach and
// detach again after FreeLibrary and a new load.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/interface_api.h"
#include "os/module.h"
#include "os/shm.h"

namespace {

// Loads the library by name, reaches its functions through both export names and ordinals, and
// checks what attach and detach leave in shared named objects. The first test watches the first
// word of the "GIGE_DLL" mapping and the "GIGE_DLL_BLOCK0" event across two loads. The second
// compares the addresses each export yields by name, ordinal and alias. Pointers taken from a
// module are used only before its FreeLibrary.
TEST(Library, AttachesAgainAfterFreeAndANewLoad) {
  // The test's own view of the list outlives the loads.
  os::Handle mapping = os::CreateFileMapping("GIGE_DLL", 132968);
  ASSERT_NE(mapping, 0u);
  auto* attached = static_cast<const uint32_t*>(os::MapViewOfFile(mapping));
  ASSERT_NE(attached, nullptr);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    const os::Handle module = os::LoadLibrary("VX3_GigE1.dll");
    ASSERT_NE(module, 0u);
    // The word must read 1 in both passes. A detach that left its mark in the section would show
    // up in the second one, since the test's mapping keeps the section's contents between the
    // loads.
    EXPECT_EQ(*attached, 1u);
    auto enable = reinterpret_cast<gige2::Enable_Message_Log_Fn>(os::GetProcAddress(module, "Enable_Message_Log"));
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(enable), os::GetProcAddressByOrdinal(module, gige2::kOrdEnableMessageLog));
    EXPECT_EQ(enable(0, nullptr), 0u);
    // The block claim of instance 0 is taken while the library is loaded.
    const os::Handle claim = os::OpenEvent("GIGE_DLL_BLOCK0");
    // This handle has to be closed before FreeLibrary. A named event exists as long as any handle
    // to it is open, so the lookup after the unload would otherwise still find it.
    EXPECT_NE(claim, 0u);
    os::CloseHandle(claim);
    ASSERT_TRUE(os::FreeLibrary(module));
    EXPECT_EQ(*attached, 0u);
    EXPECT_EQ(os::OpenEvent("GIGE_DLL_BLOCK0"), 0u);
  }
  os::UnmapViewOfFile(attached);
  os::CloseHandle(mapping);
}

// The exports and their upper-case aliases, at their ordinals; a fresh load
// has no camera error yet.
TEST(Library, ExportsAndTheirAliases) {
  const os::Handle module = os::LoadLibrary("VX3_GigE1.dll");
  ASSERT_NE(module, 0u);
  struct Export {
    const char* name;
    uint16_t ordinal;
    const char* alias;
    uint16_t aliasOrdinal;
  };
  // Each row gives a name with its ordinal, then an alias with its own; for example,
  // Control_Command at 5 and CONTROL_COMMAND at 25 must yield one address. A null alias skips the
  // alias checks, and its ordinal 0 is then unused.
  for (const Export& e : {Export{"Control_Command", 5, "CONTROL_COMMAND", 25}, Export{"Set_Timeouts", 6, "SET_TIMEOUTS", 49},
                          Export{"Get_Camera_Error", 45, "GET_CAMERA_ERROR", 28},
                          Export{"Enable_Error_Messages", 40, nullptr, 0},
                          Export{"Save_Protocol", 42, "SAVE_PROTOCOL", 38}, Export{"Set_Protocol", 43, "SET_PROTOCOL", 48},
                          Export{"Get_Protocol", 44, "GET_PROTOCOL", 33},
                          Export{"Get_Transfer_Parameters", 15, nullptr, 0}, Export{"Set_Transfer_Parameters", 16, nullptr, 0},
                          Export{"Set_Image_Parameters", 17, nullptr, 0}, Export{"Set_Image_Transfer_Mode", 18, nullptr, 0},
                          Export{"Get_Image_Transfer_Mode", 19, nullptr, 0}, Export{"Open_Cam", 1, "OPEN_CAM", 34},
                          Export{"Close_Cam", 2, "CLOSE_CAM", 24},
                          Export{"Check_Device_Availability", 3, "CHECK_DEVICE_AVAIL", 23},
                          Export{"Open_Cam_Ext", 4, "OPEN_CAM_EXT", 35},
                          Export{"Get_Generation_Count", 8, "GET_GENERATION_COUNT", 29},
                          Export{"Get_Byterate_Data", 20, "GET_BYTERATE_DATA", 27},
                          Export{"Driver_Status_Info", 46, "DRIVER_STATUS_INFO", 26},
                          Export{"Camera_Debug_Info", 47, "CAMERA_DEBUG_INFO", 14},
                          Export{"Set_Driver_Event", 21, "SET_DRIVER_EVENT", 37},
                          Export{"Get_Pending_Buffer", 7, "GET_PENDING_BUFFER", 30},
                          Export{"Get_Image_Queued", 9, "GET_IMAGE_QUEUED", 31},
                          Export{"Set_Image_Buffer", 10, "SET_IMAGE_BUFFER", 32},
                          Export{"Cancel_Images", 11, "CANCEL_IMAGES", 36}}) {
    SCOPED_TRACE(e.name);
    void* f = os::GetProcAddress(module, e.name);
    // Stops here on null, because two failed lookups would compare equal below.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, os::GetProcAddressByOrdinal(module, e.ordinal));
    if (e.alias) {
      EXPECT_EQ(f, os::GetProcAddress(module, e.alias));
      EXPECT_EQ(f, os::GetProcAddressByOrdinal(module, e.aliasOrdinal));
    }
  }
  auto error = reinterpret_cast<uint32_t (*)()>(os::GetProcAddress(module, "Get_Camera_Error"));
  EXPECT_EQ(error(), 0u);
  EXPECT_TRUE(os::FreeLibrary(module));
}

}  // namespace
