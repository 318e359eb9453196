// The interface libraries: the presence scan, loading with the version check
// and the diagnosis of a library that will not load, and the binding of a
// record's function table, over the fake libraries of the interface folder.
#include <gtest/gtest.h>

#include <string>

#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "interface_folder.h"

namespace camsdktest {
namespace {

// The minimum-version check: the numbers compared are major, minor and the
// fourth number of the product version.
TEST_F(Interfaces, VersionCheckAcceptsTheMinimumAndRefusesBelowIt) {
  ASSERT_EQ(Bind(5), 0) << log_.Text();  // 1,0,0,0 against 1.0.0
  EXPECT_EQ(Manager().wIfVersion[0], 1);
  EXPECT_EQ(Manager().wIfVersion[1], 0);
  EXPECT_EQ(Manager().wIfVersion[2], 0);
  EXPECT_TRUE(log_.Has("***OLK_OpenCamera LoadLibrary GetFileVerStruct VX3_GigE found version String 1"));
  EXPECT_TRUE(log_.Has("***OLK_OpenCamera: Interface VX3_GigE.dll opened.\r\n"));
  EXPECT_TRUE(boxes_.Boxes().empty());

  // 1.3.x.3 against 1.3.4: refused at every open, with a box each time.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(Bind(1), -2) << attempt;
    ASSERT_EQ(boxes_.Boxes().size(), static_cast<size_t>(attempt));
  }
  const auto box = boxes_.Boxes().back();
  EXPECT_EQ(box.text, "Old version of VX3_1394.dll found.\r\nPlease update your driver!");
  EXPECT_EQ(box.caption, "VX3_CAM.DLL error");
  EXPECT_EQ(box.owner, 0u);
  EXPECT_EQ(box.type, os::kMbIconError | os::kMbTopmost);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera LoadLibrary VersionControl"));
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera Error. Interface VX3_1394.dll is out of date.\r\n\r\n"));

  // No version information at all counts as out of date.
  EXPECT_EQ(Bind(9), -2);
  EXPECT_EQ(boxes_.Boxes().back().text, "Old version of VX3_WLAN.dll found.\r\nPlease update your driver!");
}

// Loading: the SDK's folder comes before the platform's search, where a
// VX3_GigE of the same name lies beside the test program; the library the
// caller names for interface 20 is the one it gets.
TEST_F(Interfaces, LibrariesComeFromTheSdkFolderAndNamedOnesAreLoadedByName) {
  ASSERT_TRUE(os::FileExists((ProgramFolder() + "/" + File("VX3_GigE")).c_str()));
  ASSERT_EQ(Bind(5), 0);
  EXPECT_EQ(os::ModuleFolderOf(reinterpret_cast<const void*>(Manager().functions.Open_Cam)), InterfaceFolder());

  EXPECT_EQ(Bind(10), -3);  // loaded, but lacks a function
  OpenRecord open{};
  open.pOpenArgs[5] = const_cast<char*>("VX3_Named");
  ASSERT_EQ(Bind(camsdk::kNamedInterface, &open), 0);
  EXPECT_EQ(BoundFile(), File("VX3_Named"));
  EXPECT_TRUE(log_.Has("***OLK_OpenCamera: Interface VX3_Named.dll opened.\r\n"));

  // Without a name there is nothing to load.
  OpenRecord unnamed{};
  EXPECT_EQ(Bind(camsdk::kNamedInterface, &unnamed), -1);
  EXPECT_EQ(Bind(12), -1);
  EXPECT_EQ(Bind(0), -1);
}

// Binding: the 13 required functions, and the Camera Link class's extras.
TEST_F(Interfaces, MissingFunctionsFailTheBindingByClass) {
  EXPECT_EQ(Bind(6), -3);  // no Get_Camera_Error
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera CheckFunctions (function call is missing)"));
  EXPECT_EQ(Bind(10), -3);  // Camera Link without Open_Cam_Ext
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera (function call is missing)"));

  // The same library without Open_Cam_Ext: fine for a GigE class library,
  // refused when the open record makes it Camera Link class.
  OpenRecord open{};
  open.pOpenArgs[5] = const_cast<char*>("VX3_NamedOpen");
  ASSERT_EQ(Bind(camsdk::kNamedInterface, &open), 0);
  EXPECT_EQ(Manager().functions.Open_Cam_Ext, nullptr);
  EXPECT_NE(Manager().functions.Open_Cam, nullptr);
  open.wOpenOptions[2] = kOpenNamedIsCameraLink;
  EXPECT_EQ(Bind(camsdk::kNamedInterface, &open), -3);
}

// A library that will not load: a missing import is named, a file that is
// no library is told from one that is missing.
TEST_F(Interfaces, ALibraryThatWillNotLoadIsDiagnosed) {
  EXPECT_EQ(Bind(8), -18);  // VX3_USB3 imports camsdk_gone, which is nowhere on the search path
  EXPECT_TRUE(log_.Has("   Module " + File("camsdk_gone") + " not found. VX3_USB3 depends on it!\r\n"));
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera LoadLibrary: File is present, but can't be loaded.\r\n"));
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera Error while loading VX3_USB3.dll. No USB3 interface\r\n\r\n"));
  EXPECT_EQ(camsdk::CheckDependencies("VX3_USB3"), 1);

  EXPECT_EQ(Bind(11), -20);  // a text file under VX3_CLHS's name
  EXPECT_EQ(camsdk::CheckDependencies("VX3_CLHS"), -1);
  EXPECT_EQ(Bind(3), -12);  // no VX3_GENICAM at all
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera LoadLibrary LoadLib VX3_GENICAM. File not found! Lasterror: "
                       "ERROR_MOD_NOT_FOUND  "));
  EXPECT_EQ(camsdk::CheckDependencies("VX3_GENICAM"), -1);

  OpenRecord open{};
  open.pOpenArgs[5] = const_cast<char*>("VX3_NoSuchLibrary");
  EXPECT_EQ(Bind(camsdk::kNamedInterface, &open), -1);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera Error while loading VX3_NoSuchLibrary.dll.\r\n\r\n"));
}

// The presence scan counts what it finds, disables the rest for the process
// and runs once; a disabled interface is never loaded.
TEST_F(Interfaces, PresenceScanDisablesWhatItCannotFindOnce) {
  int32_t* enable = camsdk::TheOptions().interfaceEnable;
  enable[6] = 0;  // disabled in the settings
  // 1394, CL_NAT (its runtime imaq present, weight 2), GigE, USB3? no:
  // it will not load; WLAN, CL_SER, named ones are not scanned.
  const int found = camsdk::PresenceScan();
  EXPECT_TRUE(log_.Has("---Missing dlls for VX3_CL_MTX! mil not found. Either the runtime is not installed or the "
                       "path is wrong!\r\n"));
  EXPECT_TRUE(log_.Has("Found interface VX3_CL_NAT.\r\n"));
  EXPECT_TRUE(log_.Has("Found interface VX3_GigE.\r\n"));
  EXPECT_TRUE(log_.Has("---Disabled interface VX3_USB due to missing interface dll or runtime dlls.\r\n"));
  const int expected[camsdk::kLastInterface + 1] = {0, 1, 0, 0, 4, 5, 0, 0, 0, 9, 10, 0};
  for (int n = camsdk::kFirstInterface; n <= camsdk::kLastInterface; ++n) EXPECT_EQ(enable[n], expected[n]) << n;
  EXPECT_EQ(found, 5);  // 1394, CL_NAT, GigE, WLAN, CL_SER
  EXPECT_EQ(camsdk::PresenceWeight(), 6);
  EXPECT_EQ(Bind(2), -11);
  EXPECT_EQ(Bind(6), -16);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera Error while loading VX3_USB.dll. No USB interface\r\n\r\n"));

  enable[5] = 0;
  EXPECT_EQ(camsdk::PresenceScan(), 5);  // not again
  EXPECT_EQ(Bind(5), -15);
}

// A library unloaded by a scan keeps its accepted version: the binding then
// fails until the reset.
TEST_F(Interfaces, AnUnloadedLibraryFailsUntilTheReset) {
  ASSERT_EQ(Bind(5), 0);
  camsdk::UnloadInterfaceLibrary(5);
  EXPECT_EQ(Bind(5), -15);
  EXPECT_TRUE(log_.Has("---OLK_OpenCamera LoadLibrary LoadLib VX3_GigE. File(s) found, but error 0x0 while loading!"));
  camsdk::ResetInterfaceLibraries();
  EXPECT_EQ(Bind(5), 0);
}

}  // namespace
}  // namespace camsdktest
