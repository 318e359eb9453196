// VX3_Cam as an application loads it: the log and the settings at attach,
// OLK_LogFile, the error texts, and the exports by name and by ordinal.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "camsdk/camera_api.h"
#include "helper.h"
#include "os/module.h"

namespace {

using namespace camsdktest;

// The library loaded for one scope, with the exports the tests call.
class Library {
 public:
  // The load sits in the initializer list, so the attach work, with its log start and settings
  // read, is over before the body looks up an export. Files that a test wants the library to see
  // must therefore be written before a Library is constructed.
  Library() : module_(os::LoadLibrary("VX3_Cam.dll")) {
    EXPECT_NE(module_, 0u);
    logFile = Find<decltype(&OLK_LogFile)>("OLK_LogFile");
    errorText = Find<decltype(&OLK_GetErrorText)>("OLK_GetErrorText");
    errorTextSdk = Find<decltype(&OLK_GetErrorTextSDK)>("OLK_GetErrorTextSDK");
  }
  // The function pointers and Module() are only usable until here.
  ~Library() { os::FreeLibrary(module_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <class Fn>
  Fn Find(const char* name) const {
    // A failed load skips the lookup and yields null. The checks are EXPECTs, so the constructor
    // runs to its end and reports each absent export by name.
    void* p = module_ ? os::GetProcAddress(module_, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  os::Handle Module() const { return module_; }

  // decltype takes the signature from the header without using the function, so the tests need no
  // link to the library.
  decltype(&OLK_LogFile) logFile = nullptr;
  decltype(&OLK_GetErrorText) errorText = nullptr;
  decltype(&OLK_GetErrorTextSDK) errorTextSdk = nullptr;

 private:
  os::Handle module_;
};

const std::string kTime = R"(\d\d:\d\d:\d\d\.\d{3} \d\d\.\d\d\.\d{4}\r\n)";

TEST(Library, AttachStartsTheLogBeforeItReadsTheSettings) {
  Write(Olk() / "vx3_cam.ini", "[Disabled]\r\n5=0\r\n");
  // The log is only opened when its file exists already, so an empty one is put there before the
  // load.
  Write(Olk() / "vx3_cam.log", "");
  { Library lib; }
  const std::string log = Read(Olk() / "vx3_cam.log");
  // regex_match has to cover the whole file, so an extra line or another order fails. The ini key
  // 5 comes out as the interface name VX3_GigE.
  EXPECT_TRUE(std::regex_match(
      log, std::regex(R"(~{96}\r\n~{96}\r\nolk AG \| vx3_cam dll V2\.1\.0\.0 \(32bit\) / \d+\.\d+\.\d{4}\r\n\r\n)" + kTime +
                      R"(\*\*\* Reading vx3_cam\.ini \*+\r\n)" + kTime +
                      R"(\*\*\* Interface VX3_GigE is disabled \(See vx3_cam\.ini\)! \*\*\*\r\n)" + kTime +
                      R"(\*\*\* Ready reading vx3_cam\.ini \*+\r\n\r\n)")))
      << log;
}

TEST(Library, LogFileStopsAndRestartsTheLog) {
  Library lib;
  EXPECT_TRUE(fs::exists(Olk() / "vx3_cam.txt"));
  Write(Olk() / "vx3_cam.log", "created while running");
  EXPECT_EQ(lib.logFile(0), 0u);  // set up already (without a log): nothing
  EXPECT_EQ(Read(Olk() / "vx3_cam.log"), "created while running");
  // Closing also undoes the setup: the next call with 0 looks for the file again, finds it and
  // replaces its text with a new start block.
  EXPECT_EQ(lib.logFile(1), 0u);  // no camera is open: the log closes
  EXPECT_EQ(lib.logFile(0), 0u);
  const std::string started = Read(Olk() / "vx3_cam.log");
  EXPECT_NE(started.find("olk AG | vx3_cam dll V2.1.0.0 (32bit) / "), std::string::npos) << started;
  EXPECT_EQ(lib.logFile(0), 0u);  // open: nothing
  EXPECT_EQ(lib.logFile(2), 0u);  // direct mode: nothing to flush
  EXPECT_EQ(lib.logFile(7), 0u);
  EXPECT_EQ(Read(Olk() / "vx3_cam.log"), started);
}

TEST(Library, ErrorTextsByNameAndOrdinal) {
  Library lib;
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib.Module(), 2), reinterpret_cast<void*>(lib.errorTextSdk));
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib.Module(), 3), reinterpret_cast<void*>(lib.errorText));
  EXPECT_EQ(os::GetProcAddressByOrdinal(lib.Module(), 20), reinterpret_cast<void*>(lib.logFile));
  char text[100] = "untouched";
  // With a stated size of 39 the call writes nothing and still returns 0, so the result alone does
  // not tell a caller that text arrived.
  EXPECT_EQ(lib.errorText(0xA00A3002, text, 39), 0u);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(lib.errorText(0xA00A3002, text, sizeof text), 0u);
  EXPECT_STREQ(text, "SDK DLL error a00a3002 at device 'camera sdk dll': Handle is invalid.");
  EXPECT_EQ(lib.errorTextSdk(0x80322007, text, sizeof text), 0u);
  EXPECT_STREQ(text, "Driver error 80322007 at device 'GigE driver': I/O operation failed.");
}

}  // namespace
