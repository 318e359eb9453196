// demo_job: the main job, first version. Starts simulated cameras (camsim)
// behind a veth link, discovers them, and for each one opens it with
// GEVInit_OLK, loads its description, starts the acquisition in the form its
// device version asks for, fetches images with GEVGetImage_OLK, checks them
// against the simulator's pattern, prints the frame rate and the lost and
// resent packets, and closes it. Exit code 0 only when every image of every
// camera was right.
//
//   demo_job [--images N] [--driver] [--frame-rate HZ] [--drop FIRST-LAST]
//
// --driver receives through the maker's filter driver (the stand-in) instead
// of the library's own socket; --drop makes the cameras leave those packets
// of every block out of the first transmission, so that they are asked for
// again. Run it inside tools/olk-isolate (tools/run-demo
// does): the cameras' broadcasts and streams stay in that namespace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/standin.h"
#include "gev/olktessel.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/time.h"
#include "sim/pattern.h"
#include "sim/telegram.h"

namespace {

constexpr const char* kAdapter = "10.77.0.1";
constexpr uint32_t kScps0 = 0x0D04, kScpd0 = 0x0D08, kScda0 = 0x0D18;

struct Options {
  int images = 100;
  bool driver = false;
  std::string frameRate = "100";
  std::string drop;
};

// Packets that came again after a PACKETRESEND, per block, from the
// receive thread's resend lines (each names the block's count so far).
std::mutex resentLock;
std::map<unsigned long long, int> resentByBlock;

int ResentPackets() {
  std::lock_guard<std::mutex> g(resentLock);
  int sum = 0;
  for (const auto& [block, n] : resentByBlock) sum += n;
  resentByBlock.clear();
  return sum;
}

// The library's lines: errors and warnings are shown, the resend lines
// counted, the rest kept quiet.
void LogLine(uint64_t camera, const char* text) {
  if (std::strncmp(text, "[ERROR]", 7) == 0 || std::strncmp(text, "[WARNING]", 9) == 0)
    std::printf("  [camera %d] %s\n", static_cast<int>(camera), text);
  const char* block = std::strstr(text, "[BlockID ");
  const char* received = std::strstr(text, "received: ");
  if (std::strncmp(text, "[INFO] - Packet resend", 22) != 0 || !block || !received) return;
  const unsigned long long id = std::strtoull(block + 9, nullptr, 10);
  const int n = std::atoi(received + 10);
  std::lock_guard<std::mutex> g(resentLock);
  int& kept = resentByBlock[id];
  if (n > kept) kept = n;
}

bool Failed(const char* what, uint32_t status) {
  if (status == 0) return false;
  std::printf("  %s failed: 0x%X\n", what, status);
  return true;
}

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// camsim with one camera of each kind behind a new link (olkh0, kAdapter).
os::Handle StartCameras(const Options& o) {
  static int anchor;
  const std::string camsim = os::ModuleFolderOf(&anchor) + "/camsim";
  const char* argv[] = {camsim.c_str(), "--veth", "10.77.0.1/24", "--width", "640", "--height", "480",
                        "--frame-rate", o.frameRate.c_str(), "--duration", "600",
                        "--kind", "usb3", "--model", "olk.raven", "--camera", "10.77.0.10",
                        "--kind", "usb2", "--version", "1.2", "--model", "olk.wren", "--camera", "10.77.0.11"};
  std::vector<const char*> args(std::begin(argv), std::end(argv));
  // The drop applies to the cameras named after it: it goes first.
  if (!o.drop.empty()) args.insert(args.begin() + 1, {"--drop", o.drop.c_str()});
  args.push_back(nullptr);
  return os::CreateProcess(args.data());
}

// Waits until discovery lists `want` cameras (camsim needs a moment to start).
bool Discover(gev::DISCOVERY_OLK* found, int want) {
  const uint64_t end = os::GetTickCount64() + 15000;
  while (os::GetTickCount64() < end) {
    std::memset(found, 0, sizeof *found);
    if (GEVDiscovery_OLK(found, nullptr, 500, 1) == 0 && found->count >= want) return true;
    os::Sleep(200);
  }
  return false;
}

// Image requests by telegram, as the maker's cameras of the "USB 2.0" kind
// send one image per request: REQUEST_IMAGE, then the answer and the
// transfer-done message.
class ImageRequester {
 public:
  ImageRequester(uint32_t adapterIp, uint32_t cameraIp) : camera_(cameraIp) {
    socket_ = os::UdpSocket();
    if (socket_ != os::kInvalidSocket && !os::Bind(socket_, adapterIp, 0)) {
      os::CloseSocket(socket_);
      socket_ = os::kInvalidSocket;
    }
  }
  ~ImageRequester() {
    if (socket_ != os::kInvalidSocket) os::CloseSocket(socket_);
  }
  bool Request() {
    uint8_t t[5] = {static_cast<uint8_t>(sim::tel::kRequestImage & 0xFF), static_cast<uint8_t>(sim::tel::kRequestImage >> 8),
                    5, 0, 0};
    t[4] = sim::tel::CheckByte(t, 4);
    return socket_ != os::kInvalidSocket && os::SendTo(socket_, t, sizeof t, camera_, sim::tel::kPort) == sizeof t;
  }
  // The camera's datagrams until its transfer-done message (or a second).
  bool AwaitDone() {
    uint8_t buffer[512];
    const uint64_t end = os::GetTickCount64() + 1000;
    while (os::GetTickCount64() < end) {
      if (os::SelectRead(socket_, 100000) <= 0) continue;
      const int n = os::ReceiveFrom(socket_, buffer, sizeof buffer, nullptr, nullptr);
      if (n >= 2 && sim::tel::IsTransferDone(sim::wire::GetLe16(buffer))) return true;
    }
    return false;
  }

 private:
  os::Socket socket_ = os::kInvalidSocket;
  uint32_t camera_;
};

struct Result {
  int good = 0;
  double fps = 0;
  uint32_t images = 0, lostImages = 0, lostPackets = 0;
};

// Opens camera slot with the record discovery gave, runs one acquisition of
// o.images images and closes it again. True when every image was right.
bool RunCamera(uint8_t slot, const gev::DiscoveryRecord& cam, const Options& o) {
  const std::string version = Text(cam.deviceVersion, sizeof cam.deviceVersion);
  const bool argumentForm = version == "GigE Gen2 / USB 2.0";
  std::printf("camera %s: %s, \"%s\" -> %s form\n", os::AddressToString(cam.cameraIp).c_str(),
              Text(cam.model, sizeof cam.model).c_str(), version.c_str(),
              argumentForm ? "argument (_OLKGen1)" : "feature (_OLKGen2)");

  gev::ConnectionRecord c{};
  c.IP_Ovrix = cam.cameraIp;
  c.AdapterIP = cam.adapterIp;
  c.AdapterMask = cam.adapterMask;
  std::snprintf(c.AdapterName, sizeof c.AdapterName, "%s", cam.adapterName);
  if (Failed("GEVInit_OLK", GEVInit_OLK(slot, &c, LogLine, 0, 1))) return false;
  GEVSetDetailedLog(slot, 5);  // error lines and the receive thread's information lines
  ResentPackets();
  bool ok = false;
  Result r;
  do {
    if (Failed("loading the description", GEVSetXmlFile(slot, nullptr))) break;
    if (o.driver && Failed("GEVInitFilterDriver_OLK", GEVInitFilterDriver_OLK(slot, 0, 0))) break;

    int64_t width = 0, height = 0, format = 0;
    if (Failed("Width", GEVGetFeatureInteger(slot, "Width", &width)) ||
        Failed("Height", GEVGetFeatureInteger(slot, "Height", &height)) ||
        Failed("PixelFormat", GEVGetFeatureInteger(slot, "PixelFormat", &format)))
      break;
    const uint32_t payload = static_cast<uint32_t>(width * height * 2);
    if (Failed("GEVSetMemorySize", GEVSetMemorySize(slot, payload + 65536))) break;

    uint16_t port = 0;
    uint32_t scps = 0, delay = 0;
    ImageRequester requester(cam.adapterIp, cam.cameraIp);
    if (argumentForm) {
      // The camera's stream destination is set by the caller for this kind.
      if (Failed("GEVOpenStreamChannel_OLKGen1", GEVOpenStreamChannel_OLKGen1(slot, 0, &port, 0))) break;
      const uint32_t destination = os::NetToHost32(cam.adapterIp);
      if (Failed("destination", GEVWriteRegister(slot, kScda0, 1, &destination)) ||
          Failed("packet size", GEVReadRegister(slot, kScps0, 1, &scps)) ||
          Failed("packet delay", GEVReadRegister(slot, kScpd0, 1, &delay)))
        break;
      if (Failed("GEVAcquisitionStart_OLKGen1",
                 GEVAcquisitionStart_OLKGen1(slot, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 2,
                                             static_cast<uint16_t>(scps & 0xFFFF), static_cast<uint32_t>(format),
                                             delay, 1)))
        break;
    } else {
      if (Failed("GEVOpenStreamChannel_OLKGen2", GEVOpenStreamChannel_OLKGen2(slot, 0, &port, 0))) break;
      if (Failed("GEVAcquisitionStart_OLKGen2", GEVAcquisitionStart_OLKGen2(slot, 0, 0))) break;
    }
    std::printf("  %lld x %lld, pixel format 0x%08X, stream port %d, %s\n", static_cast<long long>(width),
                static_cast<long long>(height), static_cast<uint32_t>(format), port,
                o.driver ? "through the maker's filter driver" : "on the library's socket");

    void* memory = nullptr;
    GEVGetPixelPtr(slot, 0, &memory);
    uint64_t last = 0;
    for (int i = 0; i < o.images; ++i) {
      if (argumentForm && !requester.Request()) {
        std::printf("  image request %d not sent\n", i);
        break;
      }
      gev::ImageInfo info{};
      const uint32_t status = GEVGetImage_OLK(slot, &info);
      if (argumentForm) requester.AwaitDone();
      const size_t match = sim::CheckPattern(info.blockId, static_cast<const uint8_t*>(memory), payload);
      if (status != 0 || match != payload || (last != 0 && info.blockId == last)) {
        std::printf("  image %d: status 0x%X, block %llu, %zu of %u bytes as sent\n", i, status,
                    static_cast<unsigned long long>(info.blockId), match, payload);
        continue;
      }
      last = info.blockId;
      ++r.good;
    }
    GEVGetImageFPS(slot, &r.fps);
    const uint32_t statistics = GEVGetStatusDriver_OLK(slot, &r.images, &r.lostImages, &r.lostPackets, nullptr);
    const uint32_t stopped = argumentForm ? GEVAcquisitionStop_OLKGen1(slot) : GEVAcquisitionStop_OLKGen2(slot);
    std::printf("  %d of %d images right, %.1f fps; %u images received, %u lost\n", r.good, o.images, r.fps, r.images,
                r.lostImages);
    // The driver counts the resends it made; on the socket they are logged.
    if (o.driver)
      std::printf("  packets resent by the driver: %u\n", r.lostPackets);
    else
      std::printf("  packets: %u lost, %d resent\n", r.lostPackets, ResentPackets());
    ok = r.good == o.images && statistics == 0 && !Failed("the stop", stopped);
    if (Failed("GEVCloseStreamChannel_OLK", GEVCloseStreamChannel_OLK(slot))) ok = false;
  } while (false);
  if (Failed("GEVClose_OLK", GEVClose_OLK(slot))) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--images" && i + 1 < argc) {
      o.images = std::atoi(argv[++i]);
    } else if (a == "--frame-rate" && i + 1 < argc) {
      o.frameRate = argv[++i];
    } else if (a == "--drop" && i + 1 < argc) {
      o.drop = argv[++i];
    } else if (a == "--driver") {
      o.driver = true;
    } else {
      std::fprintf(stderr, "usage: demo_job [--images N] [--driver] [--frame-rate HZ] [--drop FIRST-LAST]\n");
      return 2;
    }
  }
  if (o.images <= 0) o.images = 1;
  if (o.driver && !drivers::Install(drivers::StandIn::Gen2)) {
    std::printf("demo_job: cannot install the filter-driver stand-in\n");
    return 1;
  }
  const os::Handle cameras = StartCameras(o);
  if (!cameras) {
    std::printf("demo_job: cannot start camsim\n");
    return 1;
  }
  gev::DISCOVERY_OLK* found = new gev::DISCOVERY_OLK{};
  int failures = 0;
  if (!Discover(found, 2)) {
    std::printf("demo_job: discovery found %d of 2 cameras\n", found->count);
    failures = 1;
  } else {
    std::printf("discovery on %s: %d cameras\n", kAdapter, found->count);
    for (int i = 0; i < found->count; ++i) failures += RunCamera(static_cast<uint8_t>(i + 1), found->records[i], o) ? 0 : 1;
  }
  delete found;
  os::TerminateProcess(cameras, 0);
  os::WaitForSingleObject(cameras, 5000);
  os::CloseHandle(cameras);
  std::printf(failures ? "demo_job: FAILED\n" : "demo_job: all images right\n");
  return failures ? 1 : 0;
}
