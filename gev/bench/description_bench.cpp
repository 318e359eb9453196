// description_bench: loads generated descriptions of 1,000, 2,000, 4,000, ...
// features through the maker's load (a file, the install folder's style
// sheets, a schema that takes any description, as the feature tests load
// them) into an opened simulated camera, and prints the size of each
// description and the wall seconds of its load, the best of --runs; then a
// chain of nested categories deeper than the feature list allows, which the
// load refuses:
//
//   tools/olk-isolate build/x64/bin/description_bench [--max 64000] [--chain 20000] [--runs 3]
//
// It refuses to run outside an isolated network namespace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "gev/olktessel.h"
#include "os/net.h"
#include "os/system.h"
#include "os/testing.h"
#include "os/time.h"
#include "sim/camera.h"
#include "support/description_fixture.h"
#include "support/support.h"

namespace {

constexpr uint8_t kCam = 1;
constexpr const char* kCameraIp = "127.0.0.2";

struct Options {
  size_t max = 64000;
  size_t chain = 20000;
  int runs = 3;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const long v = std::atol(argv[i + 1]);
    if (v <= 0) return false;
    if (a == "--max") o->max = static_cast<size_t>(v);
    else if (a == "--chain") o->chain = static_cast<size_t>(v);
    else if (a == "--runs") o->runs = static_cast<int>(v);
    else return false;
  }
  return argc % 2 == 1;
}

void OnLog(uint64_t, const char*) {}

// Wall seconds of the fastest of runs loads of xml; the last status in
// *status.
double TimeLoad(const std::string& xml, int runs, uint32_t* status) {
  const std::string path = os::SystemRoot() + "/description_bench.xml";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << xml;
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const int64_t t0 = os::QueryPerformanceCounter();
    *status = GEVSetXmlFile_OLK(kCam, path.c_str(), 0x1000);
    const double seconds = static_cast<double>(os::QueryPerformanceCounter() - t0) / os::QueryPerformanceFrequency();
    if (run == 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: description_bench [--max FEATURES] [--chain CATEGORIES] [--runs N]\n");
    return 2;
  }
  const std::string problem = os::TestIsolationProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "description_bench: refusing to run: %s\nRun it through tools/olk-isolate.\n",
                 problem.c_str());
    return 2;
  }
  sim::CameraConfig cfg;
  cfg.ip = os::AddressFromString(kCameraIp);
  sim::Camera camera(cfg);
  std::string err;
  if (!camera.Start(&err)) {
    std::fprintf(stderr, "description_bench: camera: %s\n", err.c_str());
    return 1;
  }
  gev::ConnectionRecord c = gevtest::Connection(kCameraIp);
  if (uint32_t status = GEVInit_OLK(kCam, &c, &OnLog, 0, 1)) {
    std::fprintf(stderr, "description_bench: GEVInit_OLK: 0x%X\n", status);
    return 1;
  }
  gevtest::MakeInstallFolder({}, true);

  int failed = 0;
  std::printf("%10s %10s %10s %8s\n", "features", "KiB", "seconds", "status");
  for (size_t n = 1000; n <= o.max; n *= 2) {
    uint32_t status = 0;
    const std::string xml = gevtest::GeneratedDescription(n);
    const double seconds = TimeLoad(xml, o.runs, &status);
    std::printf("%10zu %10zu %10.3f %8X\n", n, xml.size() / 1024, seconds, status);
    std::fflush(stdout);
    failed += status != 0;
  }
  uint32_t status = 0;
  const double seconds = TimeLoad(gevtest::CategoryChain(o.chain), o.runs, &status);
  std::printf("%zu nested categories: %.3f s, status %X\n", o.chain, seconds, status);
  GEVClose_OLK(kCam);
  return failed ? 1 : 0;
}
