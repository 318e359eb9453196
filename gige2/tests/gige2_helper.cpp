// Second process of the gige2 tests. Usage: gige2_helper COMMAND ARGS...
//   param-updates BASE COUNT    for MAC values BASE..BASE+COUNT-1: default entry,
//                               flags := the MAC value, read back; sync switch toggled
//   log-writer TAG COUNT READY GO DONE
//                               log set-up, set event READY, wait for GO, COUNT
//                               lines "TAG nnnnnn ...", wait for DONE, log end
//                               ("-" for an event not used)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/param_file.h"
#include "log/gen2_log.h"
#include "os/kernel.h"

namespace {

int Fail(const char* what, uint64_t detail) {
  std::fprintf(stderr, "gige2_helper: %s failed (%llu)\n", what,
               static_cast<unsigned long long>(detail));
  return 3;
}

void SetNamed(const char* name) {
  if (!std::strcmp(name, "-")) return;
  const os::UniqueHandle e(os::OpenEvent(name));
  if (e) os::SetEvent(e.get());
}

void WaitNamed(const char* name) {
  if (!std::strcmp(name, "-")) return;
  const os::UniqueHandle e(os::CreateEvent(true, false, name));
  os::WaitForSingleObject(e.get(), 60000);
}

int ParamUpdates(uint64_t base, int count) {
  std::string path;
  if (!gige2::GetIniFilePath(&path)) return Fail("GetIniFilePath", 0);
  for (int i = 0; i < count; ++i) {
    uint64_t mac = base + static_cast<uint64_t>(i);
    if (gige2::Save2Ini(mac, gige2::DefaultEntry(mac, 0, gige2::Gen2Kind::Usb3), path))
      return Fail("Save2Ini", mac);
    if (gige2::WriteFlagsToIni(static_cast<uint32_t>(mac), mac)) return Fail("WriteFlagsToIni", mac);
    uint32_t flags = 0;
    if (gige2::ReadFlagsFromIni(mac, &flags) || flags != mac) return Fail("ReadFlagsFromIni", mac);
    if (gige2::WriteCameraSyncToIni(i % 2 == 0)) return Fail("WriteCameraSyncToIni", mac);
  }
  return 0;
}

int LogWriter(const char* tag, int count, const char* ready, const char* go, const char* done) {
  std::string path;
  if (gige2::ParamFilePath(&path)) gige2::get_logparam(path.c_str());
  gige2::init_logging("VX3_GigE2");
  SetNamed(ready);
  WaitNamed(go);
  for (int i = 0; i < count; ++i)
    gige2::log_print(gige2::kLogError, 1, "%s %06d %s", tag, i,
                     "..........................................................................");
  WaitNamed(done);
  gige2::exit_logging();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "param-updates") && argc == 4)
    return ParamUpdates(std::strtoull(argv[2], nullptr, 0), std::atoi(argv[3]));
  if (!std::strcmp(cmd, "log-writer") && argc == 7)
    return LogWriter(argv[2], std::atoi(argv[3]), argv[4], argv[5], argv[6]);
  return 2;
}
