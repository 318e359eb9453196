// Second process of the library in the camera-list tests: the library's code
// with the tests' fakes, discovering the standard cameras 1..COUNT.
//   has-list 0|1                      exit 0 when the attach got (1) or was
//                                     refused (0) a camera list
//   open COUNT NUMBER LIST READY DONE opens NUMBER, expects list number LIST,
//                                     sets event READY, waits for event DONE,
//                                     closes and exits 0
//   close HANDLE RESULT               exit 0 when Close_Cam of HANDLE gives RESULT
#include <cstdlib>
#include <string>

#include "api/library.h"
#include "common/interface_api.h"
#include "core/camera_list.h"
#include "fakes.h"
#include "os/kernel.h"

namespace {

unsigned long long Number(const char* text) { return std::strtoull(text, nullptr, 0); }

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "has-list" && argc == 3)
    return (gige2::CameraTable() != nullptr) == (Number(argv[2]) == 1) ? 0 : 1;
  if (!gige2::CameraTable()) return 10;
  if (command == "open" && argc == 7) {
    for (unsigned n = 1; n <= Number(argv[2]); ++n)
      gige2test::Tessel().cameras.push_back(gige2test::StandardCamera(static_cast<int>(n)));
    const auto number = static_cast<uint32_t>(Number(argv[3]));
    gige2::CameraHandle handle = nullptr;
    if (Open_Cam(number, &handle) != 0) return 11;
    if (gige2::RecordedListNumber(number) != Number(argv[4])) return 12;
    os::Handle ready = os::OpenEvent(argv[5]);
    os::Handle done = os::OpenEvent(argv[6]);
    os::SetEvent(ready);
    if (os::WaitForSingleObject(done, 20000) != os::kWaitObject0) return 13;
    return Close_Cam(&handle) == 0 ? 0 : 14;
  }
  if (command == "close" && argc == 4) {
    auto handle = reinterpret_cast<gige2::CameraHandle>(static_cast<uintptr_t>(Number(argv[2])));
    return Close_Cam(&handle) == Number(argv[3]) ? 0 : 15;
  }
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  gige2test::InstallFakeTessel();
  gige2::LibraryAttach();
  int code = Run(argc, argv);
  gige2::LibraryDetach(false);
  return code;
}
