// The second process of the shared-state tests, opening a camera through
// VX3_GigE:
//   gige_open_peer OPEN-IP OTHER-IP READY DONE
//       opens the camera at OPEN-IP, finds the camera at OTHER-IP held by
//       the test (its open refused), sets event READY, waits for event DONE
//       and closes
//   gige_open_peer OPEN-IP
//       opens the camera at OPEN-IP and ends with it open
// Exit code 0, or the step that failed.
#include <cstdio>

#include "programs.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) return 1;
  gige::InterfaceLibrary library("VX3_GigE.dll");
  if (library.Load() != gige::InterfaceLibrary::LoadResult::Complete) return 2;
  const gige::EntryPoints& api = library.Entries();
  gige2::CameraHandle mine = nullptr, theirs = nullptr;
  if (gigetest::OpenByAddress(api, 0, argv[1], &mine) != 0) return 3;
  if (argc == 2) return 0;
  // Refused by VX3_GigE2, and by VX3_GigE1 after it.
  const uint32_t refused = gigetest::OpenByAddress(api, 1, argv[2], &theirs);
  if (refused == 0 || theirs != nullptr) {
    std::fprintf(stderr, "gige_open_peer: the open of %s gave 0x%08X\n", argv[2], refused);
    return 4;
  }
  const os::UniqueHandle ready(os::OpenEvent(argv[3])), done(os::OpenEvent(argv[4]));
  if (!ready || !done) return 5;
  os::SetEvent(ready.get());
  if (os::WaitForSingleObject(done.get(), 60000) != os::kWaitObject0) return 6;
  if (api.Close_Cam(&mine) != 0) return 7;
  library.Free();
  return 0;
}
