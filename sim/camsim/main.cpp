// camsim: runs simulated GigE Vision cameras for cross-process tests, the demo
// and manual runs, until the given time has passed or it is ended.
//
//   camsim [--veth ADDR/PREFIX] [camera options] --camera IP [...]
//   camsim --serve PORT-FILE
//
// Options apply to the cameras named after them. --veth makes a link whose
// host end (olkh<N>, ADDR/PREFIX) lies in camsim's own network namespace and
// whose far end holds the cameras named after it; without it cameras take
// their address where camsim runs (127.0.0.x for unicast-only use). Each
// camera answers GVCP on port 3956 and command telegrams on port 1111. Run it
// inside tools/olk-isolate. "camsim: ready" is printed when every camera runs.
//
// --serve runs the camera service (sim/remote.h) instead, for test programs
// that ask it for their cameras: its port is written to PORT-FILE (which
// appears complete) and it runs until its standard input ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/net.h"
#include "sim/camera.h"
#include "sim/remote.h"
#include "sim/topology.h"

namespace {

// Turns the command line into running simulated cameras, or into the camera service when called
// with --serve. Arguments are read once from left to right: options change a running
// configuration, and --camera copies it and starts a camera at once, so an option has no effect on
// cameras named before it. When the arguments are used up, the process reports that it is ready
// and waits, then prints the logs if asked and stops the cameras. Exit status 2 means wrong usage,
// 1 that a link, a camera or the service could not be set up.
void Usage() {
  std::fprintf(stderr,
               "usage: camsim [options] --camera IP [[options] --camera IP ...]\n"
               "       camsim --serve PORT-FILE\n"
               "  --veth ADDR/PREFIX     new link; the following cameras sit behind it\n"
               "  --kind usb3|usb2|gen1  camera kind (device version text)\n"
               "  --version MAJOR.MINOR  GigE Vision version (1.2 or 2.x)\n"
               "  --model TEXT --manufacturer TEXT --info TEXT --serial N --type N\n"
               "  --width N --height N --pixel-format mono8|mono12|mono16\n"
               "  --frame-rate HZ (0 = as fast as possible)  --first-block N\n"
               "  --zip  --coverage  --lowercase-url  --description-file PATH (file: URL)\n"
               "  --heartbeat MS\n"
               "  --busy-control         the control thread polls while streaming (prompt resends)\n"
               "  --segmented-sends      streams leave as large sends that the kernel cuts into the\n"
               "                         datagrams (a packet capture on the link sees the large sends)\n"
               "  --drop FIRST-LAST      packets of every block left out of the first transmission\n"
               "                         (a resend delivers them); repeatable\n"
               "  --drop-always FIRST-LAST  the same, and unavailable for resend (the blocks are lost)\n"
               "  --recorded N           images recorded in RAM segment 1 at start\n"
               "  --reboot-ms MS         time a REBOOT telegram keeps the camera silent\n"
               "  --profile plain|full|many-devices|no-firmware-ext\n"
               "                         what the camera's description telegrams announce\n"
               "  --duration SECONDS (default: until ended)\n"
               "  --print-log            print each camera's request log at the end\n");
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8.
bool ParseUint(const char* s, uint64_t* v) {
  char* end = nullptr;
  *v = std::strtoull(s, &end, 0);
  // The number must reach the end of the text: "12x" stops at the x and is refused.
  return end && *end == 0;
}

// A switch: a kind without its name does not compile (-Wswitch).
const char* KindName(sim::LogKind k) {
  using K = sim::LogKind;
  switch (k) {
    case K::Request: return "request";
    case K::Ack: return "ack";
    case K::AckSuppressed: return "ack-suppressed";
    case K::Block: return "block";
    case K::Packet: return "packet";
    case K::Resent: return "resent";
    case K::Unavailable: return "unavailable";
    case K::TestPacket: return "test-packet";
    case K::Event: return "event";
    case K::EventAck: return "event-ack";
    case K::Control: return "control";
    case K::HeartbeatExpired: return "heartbeat-expired";
    case K::IpChanged: return "ip-changed";
    case K::Action: return "action";
    case K::Telegram: return "telegram";
    case K::TelegramAnswer: return "telegram-answer";
    case K::TelegramSuppressed: return "telegram-suppressed";
    case K::TransferDone: return "transfer-done";
    case K::Note: return "note";
  }
  // Reached only by a value that is none of the enumerators.
  return "note";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  // Exactly one byte's text: a space, two hex digits and the terminator. The bytes 01 and AB give
  // " 01 AB"; the leading space sets them off from the note in the log line.
  char b[4];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, " %02X", x);
    s += b;
  }
  return s;
}

// The camera service until standard input ends (its starter has gone).
int Serve(const std::string& portFile) {
  sim::CameraService service;
  std::string error;
  // Started before the file is written, because the file carries the port the service reports.
  if (!service.Start(0, &error)) {
    std::fprintf(stderr, "camsim: %s\n", error.c_str());
    return 1;
  }
  // Written under another name and renamed once closed, so a program waiting for the port file
  // never reads half a number.
  const std::string partial = portFile + ".partial";
  std::FILE* f = std::fopen(partial.c_str(), "w");
  // The order matters: fclose writes out the buffered text, so its failure counts as a write
  // error, and the rename runs only after the steps before it succeeded.
  if (!f || std::fprintf(f, "%u\n", service.Port()) < 0 || std::fclose(f) != 0 ||
      std::rename(partial.c_str(), portFile.c_str()) != 0) {
    std::fprintf(stderr, "camsim: cannot write %s\n", portFile.c_str());
    return 1;
  }
  std::printf("camsim: camera service on 127.0.0.1:%u\ncamsim: ready\n", service.Port());
  // Output to a pipe is buffered, so without the flush a starter waiting for the ready line would
  // not see it.
  std::fflush(stdout);
  // What arrives is discarded; only the end of input matters, which also comes when the starter
  // dies and its end of the pipe closes.
  while (std::fgetc(stdin) != EOF) {
  }
  service.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--serve") return Serve(argv[2]);
  // The running configuration. It is never reset between cameras, so a second --camera inherits
  // what was set for the first.
  sim::CameraConfig cfg;
  sim::Topology net;
  // The link that following cameras go behind; -1 until the first --veth, after which a camera can
  // no longer be placed without a link.
  int adapter = -1;
  double duration = 0;
  uint32_t recorded = 0;
  // Collected over the whole command line: a camera gets the rules given before it, including
  // those already given to earlier cameras.
  std::vector<sim::BlockRule> drops;
  bool printLog = false;
  // Cameras without a link. They are held by pointer so that growth of the vector does not move
  // them; cams points to these and to the topology's cameras, in the order named.
  std::vector<std::unique_ptr<sim::Camera>> own;
  std::vector<sim::Camera*> cams;
  uint8_t nextMac = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so it must run only once for an option. A
    // missing value ends the process with status 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "camsim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    // Receives the number of the numeric options. Their conditions call value() only after the
    // name has matched; if the number is bad, no later name matches either and the chain ends in
    // Usage.
    uint64_t n = 0;
    if (a == "--veth") {
      std::string v = value();
      size_t slash = v.find('/');
      int prefix = slash == std::string::npos ? 24 : std::atoi(v.c_str() + slash + 1);
      adapter = net.AddAdapter(v.substr(0, slash).c_str(), prefix, 9000);
      if (adapter < 0) {
        std::fprintf(stderr, "camsim: %s\n", net.Error().c_str());
        return 1;
      }
    } else if (a == "--kind") {
      std::string k = value();
      // Text other than usb2 and gen1 selects the USB 3.0 kind without an error.
      cfg.kind = k == "usb2" ? sim::CameraKind::Gen2Usb2 : k == "gen1" ? sim::CameraKind::Gen1 : sim::CameraKind::Gen2Usb3;
    } else if (a == "--version") {
      unsigned major = 0, minor = 0;
      // Both numbers are required: "2.0" passes, "2" prints the usage. The comma operator makes 2
      // the return value after Usage has run.
      if (std::sscanf(value(), "%u.%u", &major, &minor) != 2) return Usage(), 2;
      cfg.versionMajor = static_cast<uint16_t>(major);
      cfg.versionMinor = static_cast<uint16_t>(minor);
    } else if (a == "--model") {
      cfg.model = value();
    } else if (a == "--manufacturer") {
      cfg.manufacturer = value();
    } else if (a == "--info") {
      cfg.manufacturerInfo = value();
    } else if (a == "--serial" && ParseUint(value(), &n)) {
      cfg.serialNumber = static_cast<uint32_t>(n);
      // The text is made from the parsed number, so "0x10" appears as "16" and agrees with
      // serialNumber.
      cfg.serialText = std::to_string(n);
    } else if (a == "--type" && ParseUint(value(), &n)) {
      cfg.cameraType = static_cast<uint32_t>(n);
    } else if (a == "--width" && ParseUint(value(), &n)) {
      cfg.width = static_cast<uint32_t>(n);
    } else if (a == "--height" && ParseUint(value(), &n)) {
      cfg.height = static_cast<uint32_t>(n);
    } else if (a == "--pixel-format") {
      std::string f = value();
      // As with the kind, other text falls through to the last choice, mono16.
      cfg.pixelFormat = f == "mono8" ? sim::reg::kMono8 : f == "mono12" ? sim::reg::kMono12 : sim::reg::kMono16;
    } else if (a == "--frame-rate") {
      cfg.frameRate = static_cast<float>(std::atof(value()));
    } else if (a == "--first-block" && ParseUint(value(), &n)) {
      cfg.firstBlockId = n;
    } else if (a == "--drop" || a == "--drop-always") {
      unsigned first = 0, last = 0;
      // Packets count from 1 here and the range includes both ends: "3-5" names three packets,
      // "4-4" one; "0-2" and "5-3" are refused.
      if (std::sscanf(value(), "%u-%u", &first, &last) != 2 || first == 0 || last < first) return Usage(), 2;
      drops.push_back({a == "--drop" ? sim::BlockFault::Drop : sim::BlockFault::DropAlways, 0, 0, first, last});
    } else if (a == "--heartbeat" && ParseUint(value(), &n)) {
      cfg.heartbeatTimeoutMs = static_cast<uint32_t>(n);
    } else if (a == "--recorded" && ParseUint(value(), &n)) {
      recorded = static_cast<uint32_t>(n);
    } else if (a == "--reboot-ms" && ParseUint(value(), &n)) {
      cfg.telegram.rebootMs = static_cast<uint32_t>(n);
    } else if (a == "--profile") {
      if (!sim::NamedProfile(value(), &cfg.telegram.profile)) {
        Usage();
        return 2;
      }
    } else if (a == "--busy-control") {
      cfg.busyControl = true;
    } else if (a == "--segmented-sends") {
      cfg.segmentedSends = true;
    } else if (a == "--zip") {
      cfg.zipDescription = true;
    } else if (a == "--coverage") {
      cfg.description = sim::DescriptionKind::Coverage;
    } else if (a == "--description-file") {
      cfg.descriptionFile = value();
    } else if (a == "--lowercase-url") {
      cfg.urlPrefix = "local:";
    } else if (a == "--duration") {
      duration = std::atof(value());
    } else if (a == "--print-log") {
      printLog = true;
    } else if (a == "--camera") {
      // Address and MAC go into a copy, so cfg stays a plain template for the next camera.
      sim::CameraConfig c = cfg;
      c.ip = os::AddressFromString(value());
      if (c.ip == 0xFFFFFFFFu) return Usage(), 2;
      // Only the last byte differs between cameras: the first ends in 01, the second in 02.
      c.mac[5] = nextMac++;
      std::string err;
      sim::Camera* cam = nullptr;
      if (adapter >= 0) {
        // Behind a link the topology makes the camera and sets its network namespace and address
        // hook; err is used only if cam comes back null.
        cam = net.AddCamera(adapter, c);
        err = net.Error();
      } else {
        own.push_back(std::make_unique<sim::Camera>(c));
        // A camera that fails to start stays in own, but the null pointer leads to the error exit
        // below.
        cam = own.back()->Start(&err) ? own.back().get() : nullptr;
      }
      if (!cam) {
        std::fprintf(stderr, "camsim: camera %s: %s\n", os::AddressToString(c.ip).c_str(), err.c_str());
        return 1;
      }
      // With 0 the segment is left as the camera starts with it.
      if (recorded) cam->SetRecordedImages(1, recorded);
      for (const sim::BlockRule& r : drops) cam->AddBlockRule(r);
      cams.push_back(cam);
      std::printf("camsim: camera %s (%s) on ports 3956 and 1111\n", os::AddressToString(c.ip).c_str(),
                  c.model.c_str());
    } else {
      Usage();
      return 2;
    }
  }
  // Also catches a command line that has options but never names a camera.
  if (cams.empty()) {
    Usage();
    return 2;
  }
  std::printf("camsim: ready\n");
  // Sends the ready line out at once, together with the camera lines still in the buffer.
  std::fflush(stdout);
  if (duration > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
  } else {
    // This loop has no exit: without a duration the process is ended from outside, and the log
    // printing and Stop below are not reached.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (printLog) {
    // Printed camera by camera in the order named, not merged by time; the time column allows
    // entries of different cameras to be compared.
    for (sim::Camera* c : cams)
      for (const sim::LogEntry& e : c->Log().Snapshot())
        std::printf("%s %10lld %-19s cmd=0x%04x id=%u st=0x%04x addr=0x%08x n=%u block=%llu %s%s\n",
                    os::AddressToString(c->Config().ip).c_str(), static_cast<long long>(e.timeUs), KindName(e.kind),
                    e.command, e.reqId, e.status, e.address, e.count, static_cast<unsigned long long>(e.blockId),
                    e.note.c_str(), Hex(e.data).c_str());
  }
  // Stops the cameras while own and net still hold them; both are destroyed when main returns.
  for (sim::Camera* c : cams) c->Stop();
  return 0;
}
