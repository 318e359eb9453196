// The programs and libraries of bin/, for tests that run them as an
// installation would: programs started and run to their end, cameras opened
// by address through VX3_GigE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/interface_api.h"
#include "interface_library.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/testing.h"

namespace gigetest {

inline std::string BinFolder() {
  static int anchor;
  return os::ModuleFolderOf(&anchor);
}

// Runs a program of bin/ to its end: its exit code (0xFFFFFFFF when it
// hangs, and is ended).
inline uint32_t RunProgram(const std::string& program, const std::vector<std::string>& args,
                           uint32_t timeoutMs = 90000) {
  const os::UniqueHandle p(os::StartTestProgram(BinFolder() + "/" + program, args));
  if (!p) return 0xFFFFFFFEu;
  uint32_t code = 0xFFFFFFFFu;
  if (os::WaitForSingleObject(p.get(), timeoutMs) == os::kWaitObject0) {
    os::GetExitCodeProcess(p.get(), &code);
  } else {
    os::TerminateProcess(p.get(), 1);
    os::WaitForSingleObject(p.get(), 5000);
  }
  return code;
}

// Open_Cam_Ext of interface camera number `number` on the camera at a
// dotted address.
inline uint32_t OpenByAddress(const gige::EntryPoints& api, uint32_t number, const char* address,
                              gige2::CameraHandle* handle) {
  gige2::OpenParams params{};
  params.dwOpenOptions[0] = os::NetToHost32(os::AddressFromString(address));
  return api.Open_Cam_Ext(number, handle, &params);
}

}  // namespace gigetest
