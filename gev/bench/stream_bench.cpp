// stream_bench: streams images from camsim over loopback through the
// library's own socket path (stream socket, receive thread, ring) and prints
// what the receive side achieved and what it cost:
//
//   tools/olk-isolate build/x64/bin/stream_bench [--packet 9000] [--loss 1]
//       [--seconds 5] [--width 2048] [--height 2048] [--rate 0] [--line 11]
//
// --packet: stream packet size (SCPS0); --loss: percent of each block's
// packets that camsim leaves out of the first transmission (packet resend
// brings them back); --rate: camsim's frames per second (0 = as fast as it
// can); --line: the camera's link in Gbit/s, which paces its packets through
// its packet delay (SCPD0) as a real link would (0 = unpaced bursts).
// MB/s and frames/s count complete frames only; the datagrams that the
// namespace's full socket receive buffers dropped are shown beside them. CPU
// seconds are this process's (the receive thread, the reader and the control
// channel; camsim runs apart). It refuses to run outside an isolated network
// namespace.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/process_info.h"
#include "os/system.h"
#include "os/testing.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"
#include "sim/pattern.h"
#include "support/description_fixture.h"

namespace {

constexpr uint8_t kCam = 1;
constexpr const char* kCameraIp = "127.0.0.2";
constexpr uint32_t kOverhead = 48;  // IP, UDP and extended-id GVSP headers

struct Options {
  uint32_t packet = 9000;
  double loss = 0;
  double seconds = 5;
  uint32_t width = 2048, height = 2048;
  double rate = 0;
  double line = 11;  // Gbit/s
};

// What the library logs: the stop's statistics and the resend lines.
struct Logged {
  std::mutex mu;
  uint64_t resent = 0;  // packets that came after being asked for
  long long frames = -1, lostFrames = -1, packets = -1, lostPackets = -1;
  std::vector<std::string> errors;
};
Logged g_log;

void OnLog(uint64_t, const char* text) {
  std::lock_guard<std::mutex> lock(g_log.mu);
  int requested = 0, received = 0;
  long long block = 0;
  if (std::sscanf(text, "[INFO] - Packet resend [BlockID %lld] -> requested: %d, received: %d", &block, &requested,
                  &received) == 3)
    g_log.resent += static_cast<uint64_t>(received);
  long long a = 0, b = 0;
  if (std::sscanf(text, "[INFO] - Frames: %lld, Errors: %lld", &a, &b) == 2) g_log.frames = a, g_log.lostFrames = b;
  if (std::sscanf(text, "[INFO] - Packets: %lld, Errors: %lld", &a, &b) == 2) g_log.packets = a, g_log.lostPackets = b;
  if (std::strncmp(text, "[ERROR]", 7) == 0 && g_log.errors.size() < 5) g_log.errors.push_back(text);
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const double v = std::atof(argv[i + 1]);
    if (a == "--packet") o->packet = static_cast<uint32_t>(v);
    else if (a == "--loss") o->loss = v;
    else if (a == "--seconds") o->seconds = v;
    else if (a == "--width") o->width = static_cast<uint32_t>(v);
    else if (a == "--height") o->height = static_cast<uint32_t>(v);
    else if (a == "--rate") o->rate = v;
    else if (a == "--line") o->line = v;
    else return false;
  }
  return argc % 2 == 1 && o->packet > kOverhead + 8 && o->width && o->height && o->seconds > 0;
}

// Packets of each block that camsim leaves out: the loss share in three runs.
std::vector<std::string> DropArguments(const Options& o, uint32_t packets) {
  std::vector<std::string> args;
  uint32_t lost = static_cast<uint32_t>(packets * o.loss / 100.0 + 0.5);
  if (o.loss > 0 && lost == 0) lost = 1;
  for (uint32_t run = 0; run < 3 && lost > 0; ++run) {
    const uint32_t n = (lost + 2 - run) / (3 - run);
    lost -= n;
    if (n == 0) continue;
    const uint32_t first = packets * (run + 1) / 4;
    args.push_back("--drop");
    args.push_back(std::to_string(first) + "-" + std::to_string(first + n - 1));
  }
  return args;
}

// An image compared with camsim's pattern: its block-id stamp, then the
// precomputed rest.
bool MatchesPattern(const sim::PatternSource& pattern, uint64_t blockId, const uint8_t* image, size_t size) {
  for (size_t i = 0; i < 8 && i < size; ++i)
    if (image[i] != static_cast<uint8_t>(blockId >> (8 * i))) return false;
  return size <= 8 || std::memcmp(image + 8, pattern.At(blockId, 8), size - 8) == 0;
}

// Datagrams the kernel dropped because a socket's receive buffer was full,
// in this network namespace (-1 where that is not known).
long long ReceiveBufferDrops() {
#ifdef __linux__
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (names.compare(0, 4, "Udp:") != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "RcvbufErrors") return std::atoll(value.c_str());
  }
#endif
  return -1;
}

double CpuSeconds() {
  double user = 0, kernel = 0;
  os::GetProcessCpuTimes(&user, &kernel);
  return user + kernel;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: stream_bench [--packet BYTES] [--loss PERCENT] [--seconds S] [--width N] [--height N] "
                 "[--rate FPS] [--line GBITS]\n");
    return 2;
  }
  const std::string problem = os::TestIsolationProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "stream_bench: refusing to run: %s\nRun it through tools/olk-isolate.\n", problem.c_str());
    return 2;
  }
  const uint32_t payload = o.width * o.height * 2;
  const uint32_t packetPayload = o.packet - kOverhead;
  const uint32_t packets = (payload + packetPayload - 1) / packetPayload;

  // The camera in its own process.
  static int anchor;
  const std::string folder = os::ModuleFolderOf(&anchor);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", o.rate);
  std::vector<std::string> args = {"--width", std::to_string(o.width), "--height", std::to_string(o.height),
                                   "--frame-rate", rate, "--duration", std::to_string(o.seconds + 30),
                                   "--busy-control"};
  for (const std::string& d : DropArguments(o, packets)) args.push_back(d);
  args.push_back("--camera");
  args.push_back(kCameraIp);
  const os::Handle camsim = os::StartTestProgram(folder + "/camsim", args);
  if (!camsim) {
    std::fprintf(stderr, "stream_bench: camsim cannot be started\n");
    return 1;
  }
  auto fail = [&](const char* what, uint32_t status) {
    std::fprintf(stderr, "stream_bench: %s: 0x%X\n", what, status);
    GEVClose(kCam);
    os::TerminateProcess(camsim, 1);
    os::CloseHandle(camsim);
    return 1;
  };

  gev::ConnectionRecord c{};
  c.IP_Ovrix = os::AddressFromString(kCameraIp);
  c.AdapterIP = os::AddressFromString("127.0.0.1");
  c.AdapterMask = os::AddressFromString("255.0.0.0");
  std::strcpy(c.AdapterName, "lo");
  uint32_t status = 1;
  for (int attempt = 0; attempt < 50 && status != 0; ++attempt) {
    if ((status = GEVInit(kCam, &c, &OnLog, 0, 1)) != 0) os::Sleep(100);
  }
  if (status) return fail("GEVInit", status);

  // The camera's description, loaded from a file with the install folder's
  // schemas and style sheets.
  sim::CameraConfig cfg;
  cfg.width = o.width;
  cfg.height = o.height;
  gevtest::MakeInstallFolder();
  const std::string xml = os::SystemRoot() + "/stream_bench.xml";
  std::ofstream(xml, std::ios::binary | std::ios::trunc) << sim::Camera(cfg).DescriptionText();
  if ((status = GEVSetXmlFile(kCam, xml.c_str()))) return fail("GEVSetXmlFile", status);
  const uint32_t scps = 0x40000000u | o.packet;
  if ((status = GEVWriteRegister(kCam, sim::reg::kScps0, 1, &scps))) return fail("packet size", status);
  // camsim's ticks are nanoseconds: a packet every packet * 8 / line ns.
  const uint32_t delay = o.line > 0 ? static_cast<uint32_t>(o.packet * 8 / o.line) : 0;
  if ((status = GEVWriteRegister(kCam, sim::reg::kScpd0, 1, &delay))) return fail("packet delay", status);
  if ((status = GEVSetPacketResend(kCam, 1))) return fail("GEVSetPacketResend", status);
  GEVSetDetailedLog(kCam, 1);  // the resend lines count the resent packets

  // The ring in buffers of our own, so that the reader checks images in place.
  constexpr int kSlots = 16;
  std::vector<std::vector<uint8_t>> buffers(kSlots, std::vector<uint8_t>(payload));
  for (auto& b : buffers) GEVSetRingBuffer(kCam, 0, b.data());
  if ((status = GEVOpenStreamChannel(kCam, 0, 0, 0))) return fail("GEVOpenStreamChannel", status);

  sim::PatternSource pattern;
  pattern.Reserve(payload);
  std::atomic<bool> stop{false}, measuring{false};
  std::atomic<uint64_t> good{0}, bad{0}, wrong{0};
  std::thread reader([&] {
    uint64_t n = 0;
    while (!stop) {
      gev::ImageInfo info{};
      uint8_t index = 0;
      const uint32_t st = GEVGetImageRingBuffer(kCam, &info, &index);
      if (st == gev::GEV_ERR_TIMEOUT) continue;
      if (measuring) {
        (st == 0 ? good : bad)++;
        // Every 32nd complete image is checked byte for byte.
        if (st == 0 && ++n % 32 == 0 && !MatchesPattern(pattern, info.blockId, buffers[index].data(), payload))
          wrong++;
      }
      GEVQueueRingBuffer(kCam, index);
    }
  });
  if ((status = GEVAcquisitionStart(kCam, 0))) {
    stop = true;
    reader.join();
    return fail("GEVAcquisitionStart", status);
  }
  os::Sleep(1000);  // warm-up
  const long long drops0 = ReceiveBufferDrops();
  const double cpu0 = CpuSeconds();
  const int64_t t0 = os::QueryPerformanceCounter();
  measuring = true;
  os::Sleep(static_cast<uint32_t>(o.seconds * 1000));
  measuring = false;
  const double cpu1 = CpuSeconds();
  const long long drops1 = ReceiveBufferDrops();
  const double elapsed = static_cast<double>(os::QueryPerformanceCounter() - t0) / os::QueryPerformanceFrequency();
  status = GEVAcquisitionStop(kCam);
  stop = true;
  reader.join();
  GEVClose(kCam);
  os::TerminateProcess(camsim, 0);
  os::CloseHandle(camsim);

  // Only complete images count as delivered data.
  const double gb = static_cast<double>(good.load()) * payload / 1e9;
  std::lock_guard<std::mutex> lock(g_log.mu);
  std::printf("stream_bench: %ux%u mono16 (%u bytes), packet %u (%u packets/frame), loss %.1f%%, rate %s, link %g Gbit/s\n",
              o.width, o.height, payload, o.packet, packets, o.loss, o.rate > 0 ? rate : "max", o.line);
  std::printf("  %.1f MB/s image data of complete frames, %.1f complete frames/s over %.1f s\n", gb * 1000 / elapsed,
              good / elapsed, elapsed);
  std::printf("  frames: %llu complete, %llu incomplete, %llu pattern errors (of %llu checked)\n",
              static_cast<unsigned long long>(good.load()), static_cast<unsigned long long>(bad.load()),
              static_cast<unsigned long long>(wrong.load()), static_cast<unsigned long long>(good / 32));
  std::printf("  whole acquisition: frames %lld, lost frames %lld, packets %lld, lost packets %lld, resent packets %llu\n",
              g_log.frames, g_log.lostFrames, g_log.packets, g_log.lostPackets,
              static_cast<unsigned long long>(g_log.resent));
  if (drops0 >= 0 && drops1 >= 0)
    std::printf("  datagrams dropped at full socket receive buffers: %lld\n", drops1 - drops0);
  std::printf("  CPU: %.3f s per GB of complete frames (%.2f cores)\n", gb > 0 ? (cpu1 - cpu0) / gb : 0.0,
              (cpu1 - cpu0) / elapsed);
  for (const std::string& e : g_log.errors) std::printf("  logged: %s\n", e.c_str());
  return status == 0 ? 0 : 1;
}
