// VX3_GigE2 as its callers see it: loaded by name, bound by name (the
// ordinals agree), its start and stop visible in the shared block.
#include <gtest/gtest.h>

#include <cstring>

#include "common/interface_api.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/shm.h"

namespace {

using namespace gige2;

template <class Fn>
Fn Bind(os::Handle module, const char* name) {
  return reinterpret_cast<Fn>(os::GetProcAddress(module, name));
}

uint32_t Read32(const void* block, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
  return v;
}

TEST(Library, ExportsAtTheirOrdinalsAndStartStop) {
  os::Handle module = os::LoadLibrary("VX3_GigE2.dll");
  ASSERT_NE(module, 0u) << os::GetLastError();
  for (const InterfaceExport& e : kInterfaceExports) {
    void* byName = os::GetProcAddress(module, e.name);
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(os::GetProcAddressByOrdinal(module, e.ordinal), byName) << e.name;
  }

  // The process attached: it holds DLL number 1 of the shared block.
  {
    const os::UniqueHandle mapping(os::OpenFileMapping("VX3_GIGE2_DLL"));
    ASSERT_TRUE(mapping);
    void* block = os::MapViewOfFile(mapping.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Read32(block, 0), 1u);
    EXPECT_EQ(Read32(block, 16), os::GetCurrentProcessId());
    os::UnmapViewOfFile(block);
  }

  auto openExt = Bind<Open_Cam_Ext_Fn>(module, "Open_Cam_Ext");
  auto open = Bind<Open_Cam_Fn>(module, "Open_Cam");
  auto close = Bind<Close_Cam_Fn>(module, "Close_Cam");
  auto cameraError = Bind<Get_Camera_Error_Fn>(module, "Get_Camera_Error");
  ASSERT_TRUE(openExt && open && close && cameraError);
  CameraHandle h = reinterpret_cast<CameraHandle>(uintptr_t{1});
  EXPECT_EQ(openExt(32, &h, nullptr), kErrInvalidCameraNumber);
  EXPECT_EQ(h, nullptr);
  // No camera on this machine's (isolated) network.
  EXPECT_NE(open(0, &h), 0u);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(close(&h), kErrDeviceNotAvailable);
  EXPECT_EQ(cameraError(), 0u);

  // Unloaded, the process leaves the block; being the last, it is gone.
  EXPECT_TRUE(os::FreeLibrary(module));
  EXPECT_EQ(os::OpenFileMapping("VX3_GIGE2_DLL"), 0u);
}

}  // namespace
