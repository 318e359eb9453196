// Second process of the library's tests: the library's code with attach and
// detach of its own.
//   hold READY DONE     marks its instance block (record 47's camera number
//                       := 0x1D00 + instance), sets READY, waits for DONE
//   no-block            exit 0 when the attach left it without a block
//   sockets READY DONE  opens the sockets of adapter 0 (exit 12 unless on
//                       ports 1113 and 3957), fills its record of camera 0
//                       from an acknowledge, sets READY, waits for DONE
//   open                opens camera number 0, exits with the last octet of
//                       its IP (1 when the open failed) after closing it
//   images N SIZE LOW HIGH
//                       as open, with N live images of SIZE bytes queued at
//                       once; exits 3 when one fails or its block id lies
//                       outside [LOW, HIGH)
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera_open.h"
#include "device_support.h"
#include "drv_entry.h"
#include "image_requests.h"
#include "library.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/kernel.h"
#include "acks.h"

namespace {

constexpr uint32_t kMark = 0x1D00;

int Signal(const char* ready, const char* done) {
  const os::Handle r = os::OpenEvent(ready);
  const os::Handle d = os::OpenEvent(done);
  if (!r || !d) return 20;
  os::SetEvent(r);
  return os::WaitForSingleObject(d, 60000) == os::kWaitObject0 ? 0 : 21;
}

// Queues n live images at once; true when each arrived whole with a block
// id in [low, high).
bool Stream(gige2::CameraHandle h, unsigned long n, unsigned long size, uint64_t low, uint64_t high) {
  struct Request {
    os::Handle event = os::CreateEvent(true, false, nullptr);
    uint32_t status = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer;
  };
  std::vector<std::unique_ptr<Request>> requests;
  bool ok = true;
  for (unsigned long i = 0; i < n && ok; ++i) {
    requests.push_back(std::make_unique<Request>());
    Request& r = *requests.back();
    r.buffer.resize(size);
    ok = gige1::SetImageBuffer(h, r.event, 1, 0, 0, 0, r.buffer.data(), static_cast<uint32_t>(size), &r.status) == 0;
  }
  for (const auto& r : requests) {
    const bool done = os::WaitForSingleObject(r->event, 60000) == os::kWaitObject0;
    uint64_t block = 0;
    std::memcpy(&block, r->buffer.data(), sizeof block);
    ok = ok && done && r->status == 0 && block >= low && block < high;
  }
  for (const auto& r : requests) os::CloseHandle(r->event);
  return ok;
}

int Run(int argc, char** argv) {
  using namespace gige1;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "no-block") return State().view ? 11 : 0;
  if (!State().view) return 10;
  if (command == "hold" && argc == 4) {
    OwnRecord(47)->dwDeviceNum = kMark + State().instance;
    return Signal(argv[2], argv[3]);
  }
  if (command == "sockets" && argc == 4) {
    if (UDP_WINSOCK_InitNICs(0) || DLL_SUPPORT_InitSockets(0)) return 11;
    if (Nics().telegram[0].localPort != 1113 || Nics().gvcp[0].localPort != 3957) return 12;
    const gige1test::Ack ack = gige1test::MakeAck(0x000B4F000077, Nics().ip[0] + 77, 0);
    DLL_SUPPORT_SetSharedDevList(OwnRecord(0), ack.data(), 0);
    return Signal(argv[2], argv[3]);
  }
  const bool images = command == "images" && argc == 6;
  if (command == "open" || images) {
    gige2::CameraHandle h = nullptr;
    if (OpenCamExt(0, &h, nullptr) != 0) return 1;
    const int octet = static_cast<int>(Entry(0).dwIP & 0xFF);
    const bool delivered = !images || Stream(h, std::stoul(argv[2]), std::stoul(argv[3]), std::stoull(argv[4]),
                                              std::stoull(argv[5]));
    return CloseCam(&h) == 0 ? (delivered ? octet : 3) : 2;
  }
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  gige1::LibraryAttach();
  const int code = Run(argc, argv);
  gige1::LibraryDetach(false);
  return code;
}
