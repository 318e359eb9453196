// demo_machine: puts the isolated machine of tools/olk-isolate into the state
// an installation of the package leaves, for the main job: the uninstall
// entry "olk.gige" naming the install folder (the folder of the built
// libraries, which holds the GenApi schema files and the preprocessing
// style sheets) and the maker's filter driver (its stand-in); with
// --no-driver the driver is left out and images come the socket path.
#include <cstdio>
#include <string>

#include "drivers/standin.h"
#include "os/module.h"
#include "os/registry.h"
#include "os/testing.h"

int main(int argc, char** argv) {
  const bool driver = !(argc == 2 && std::string(argv[1]) == "--no-driver");
  if (argc > 2 || (argc == 2 && driver)) {
    std::fprintf(stderr, "usage: demo_machine [--no-driver]\n");
    return 2;
  }
  std::string problem = os::TestIsolationProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "demo_machine: runs inside tools/olk-isolate only: %s\n", problem.c_str());
    return 2;
  }
  static int anchor;
  std::string folder = os::ModuleFolderOf(&anchor);
  if (os::RegSetString(os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige",
                       "UninstallDir", 0, folder.c_str()) != 0 ||
      (driver && !drivers::Install(drivers::StandIn::Gen2))) {
    std::fprintf(stderr, "demo_machine: the machine state cannot be written\n");
    return 1;
  }
  return 0;
}
