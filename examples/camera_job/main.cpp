// camera_job: records images from a camera through the camera SDK VX3_Cam,
// the way an application uses it, and checks every image against the camera
// simulator's pattern.
//
//   camera_job [--ip A.B.C.D] [--images N] [--buffers N] [--timeout MS]
//              [--roi X0,Y0,X1,Y1] [--delay NS] [--exposure NS]
//
// It loads "VX3_Cam.dll" by name, opens the camera (a scanning open, or the
// GigE interface's camera at the address of --ip), sets the region of
// interest and the delay and exposure (nanoseconds) when they are given, arms
// the camera, gives the image geometry to the interface library and starts
// recording. Then it keeps --buffers SDK buffers queued
// and waits for them in the order they were queued until --images images
// have come; each image must carry the pattern of its block, with block ids
// rising. While it records it prints a progress line about once a second; at
// the end the images, the frame rate and the errors, each error with its
// text. The exit code is 0 only when every step and every image was right.
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "camsdk/camera_api.h"
#include "job_support.h"
#include "os/module.h"
#include "os/net.h"
#include "sim/pattern.h"

namespace {

using examples::ParseNumber;
constexpr const char* kName = "camera_job";
constexpr uint16_t kGigEInterface = 5;
constexpr uint16_t kTimeBaseNs = 0;
constexpr uint32_t kReadWhileRecording = 2;

struct Options {
  uint32_t ip = 0;  // first octet in the most significant byte; 0: scanning open
  uint32_t images = 100;
  uint32_t buffers = 4;
  uint32_t timeoutMs = 5000;
  bool roi = false;
  uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool timing = false;
  uint32_t delayNs = 0, exposureNs = 10000000;
};

void Usage() {
  std::fprintf(stderr,
               "usage: camera_job [--ip A.B.C.D] [--images N] [--buffers N] [--timeout MS] [--roi X0,Y0,X1,Y1] "
               "[--delay NS] [--exposure NS]\n");
}

bool ParseRoi(const char* text, Options* o) {
  unsigned v[4];
  char tail = 0;
  if (std::sscanf(text, "%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4) return false;
  for (unsigned x : v)
    if (x == 0 || x > 0xFFFF) return false;
  o->x0 = static_cast<uint16_t>(v[0]);
  o->y0 = static_cast<uint16_t>(v[1]);
  o->x1 = static_cast<uint16_t>(v[2]);
  o->y1 = static_cast<uint16_t>(v[3]);
  o->roi = true;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--ip") {
      uint32_t net = os::AddressFromString(v);
      ok = net != 0xFFFFFFFFu && net != 0;
      o->ip = os::NetToHost32(net);
    } else if (a == "--images") {
      ok = ParseNumber(v, &o->images) && o->images > 0;
    } else if (a == "--buffers") {
      ok = ParseNumber(v, &o->buffers) && o->buffers > 0 && o->buffers <= 16;
    } else if (a == "--timeout") {
      ok = ParseNumber(v, &o->timeoutMs) && o->timeoutMs > 0;
    } else if (a == "--roi") {
      ok = ParseRoi(v, o);
    } else if (a == "--delay") {
      ok = ParseNumber(v, &o->delayNs);
      o->timing = true;
    } else if (a == "--exposure") {
      ok = ParseNumber(v, &o->exposureNs) && o->exposureNs > 0;
      o->timing = true;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

// The camera API functions the job calls, bound by name.
struct Api {
  decltype(&OLK_OpenCamera) OpenCamera = nullptr;
  decltype(&OLK_OpenCameraEx) OpenCameraEx = nullptr;
  decltype(&OLK_CloseCamera) CloseCamera = nullptr;
  decltype(&OLK_GetErrorText) GetErrorText = nullptr;
  decltype(&OLK_SetROI) SetROI = nullptr;
  decltype(&OLK_SetDelayExposureTime) SetDelayExposureTime = nullptr;
  decltype(&OLK_ArmCamera) ArmCamera = nullptr;
  decltype(&OLK_GetSizes) GetSizes = nullptr;
  decltype(&OLK_SetImageParameters) SetImageParameters = nullptr;
  decltype(&OLK_SetRecordingState) SetRecordingState = nullptr;
  decltype(&OLK_AllocateBuffer) AllocateBuffer = nullptr;
  decltype(&OLK_AddBufferEx) AddBufferEx = nullptr;
  decltype(&OLK_WaitforBuffer) WaitforBuffer = nullptr;
  decltype(&OLK_CancelImages) CancelImages = nullptr;
  decltype(&OLK_FreeBuffer) FreeBuffer = nullptr;

  bool Bind(os::Handle module) {
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(os::GetProcAddress(module, name));
      if (!fn) {
        std::printf("%s: error: VX3_Cam.dll has no function %s\n", kName, name);
        ok = false;
      }
    };
    bind(OpenCamera, "OLK_OpenCamera");
    bind(OpenCameraEx, "OLK_OpenCameraEx");
    bind(CloseCamera, "OLK_CloseCamera");
    bind(GetErrorText, "OLK_GetErrorText");
    bind(SetROI, "OLK_SetROI");
    bind(SetDelayExposureTime, "OLK_SetDelayExposureTime");
    bind(ArmCamera, "OLK_ArmCamera");
    bind(GetSizes, "OLK_GetSizes");
    bind(SetImageParameters, "OLK_SetImageParameters");
    bind(SetRecordingState, "OLK_SetRecordingState");
    bind(AllocateBuffer, "OLK_AllocateBuffer");
    bind(AddBufferEx, "OLK_AddBufferEx");
    bind(WaitforBuffer, "OLK_WaitforBuffer");
    bind(CancelImages, "OLK_CancelImages");
    bind(FreeBuffer, "OLK_FreeBuffer");
    return ok;
  }
};

// The run's errors; a failed call is shown with the SDK's text for its code.
class Errors : public examples::Errors {
 public:
  explicit Errors(const Api& api) : examples::Errors(kName), api_(api) {}
  void Call(const char* what, uint32_t code) {
    Add("%s: 0x%08X %s", what, code, Text(code).c_str());
  }
  std::string Text(uint32_t code) const {
    char text[256] = {};
    api_.GetErrorText(code, text, sizeof text);
    return text;
  }

 private:
  const Api& api_;
};

class Job {
 public:
  Job(const Api& api, const Options& options) : api_(api), o_(options), errors_(api) {}

  bool Run() {
    if (!Open()) return Summary(false);
    bool ok = Configure() && Allocate() && Record();
    ok = Stop() && ok;
    for (int16_t n : buffers_) Check("OLK_FreeBuffer", api_.FreeBuffer(handle_, n));
    ok = Check("OLK_CloseCamera", api_.CloseCamera(handle_)) && ok;
    return Summary(ok);
  }

 private:
  bool Check(const char* what, uint32_t code) {
    if (code != 0) errors_.Call(what, code);
    return code == 0;
  }

  bool Open() {
    uint32_t r;
    if (o_.ip) {
      OpenRecord open{};
      open.wSize = sizeof open;
      open.wIfType = kGigEInterface;
      open.dwOpenOptions[0] = o_.ip;
      r = api_.OpenCameraEx(&handle_, &open);
    } else {
      r = api_.OpenCamera(&handle_, 0);
    }
    if (!Check(o_.ip ? "OLK_OpenCameraEx" : "OLK_OpenCamera", r)) return false;
    if (o_.ip)
      std::printf("%s: camera at %s open\n", kName, os::AddressToString(os::HostToNet32(o_.ip)).c_str());
    else
      std::printf("%s: camera open\n", kName);
    return true;
  }

  bool Configure() {
    if (o_.roi && !Check("OLK_SetROI", api_.SetROI(handle_, o_.x0, o_.y0, o_.x1, o_.y1))) return false;
    if (o_.timing && !Check("OLK_SetDelayExposureTime",
                            api_.SetDelayExposureTime(handle_, o_.delayNs, o_.exposureNs, kTimeBaseNs, kTimeBaseNs)))
      return false;
    if (!Check("OLK_ArmCamera", api_.ArmCamera(handle_))) return false;
    uint16_t xMax = 0, yMax = 0;
    if (!Check("OLK_GetSizes", api_.GetSizes(handle_, &width_, &height_, &xMax, &yMax))) return false;
    imageSize_ = uint32_t{width_} * height_ * 2;
    std::printf("%s: images of %u x %u pixels, %" PRIu32 " bytes\n", kName, width_, height_, imageSize_);
    if (imageSize_ == 0) {
      errors_.Add("OLK_GetSizes: no image size");
      return false;
    }
    // The interface library learns the geometry of the images it receives.
    if (!Check("OLK_SetImageParameters",
               api_.SetImageParameters(handle_, width_, height_, kReadWhileRecording, nullptr, 0)))
      return false;
    if (!Check("OLK_SetRecordingState(1)", api_.SetRecordingState(handle_, 1))) return false;
    recording_ = true;
    return true;
  }

  bool Allocate() {
    for (uint32_t i = 0; i < o_.buffers; ++i) {
      int16_t number = -1;
      uint16_t* memory = nullptr;
      os::Handle event = 0;
      if (!Check("OLK_AllocateBuffer", api_.AllocateBuffer(handle_, &number, imageSize_, &memory, &event)))
        return false;
      buffers_.push_back(number);
      memory_.push_back(reinterpret_cast<const uint8_t*>(memory));
    }
    return true;
  }

  // One finished image: the pattern of the block its first bytes name, and a
  // block id above the one before.
  void CheckImage(uint32_t number, const uint8_t* image) {
    uint64_t block = 0;
    for (int i = 7; i >= 0; --i) block = block << 8 | image[i];
    const size_t at = sim::CheckPattern(block, image, imageSize_);
    if (at != imageSize_)
      errors_.Add("image %" PRIu32 " (block %" PRIu64 "): differs from the pattern at byte %" PRIu64, number, block,
                  static_cast<uint64_t>(at));
    else if (block <= lastBlock_)
      errors_.Add("image %" PRIu32 ": block %" PRIu64 " after block %" PRIu64, number, block, lastBlock_);
    lastBlock_ = block;
  }

  bool Queue(size_t slot) {
    return Check("OLK_AddBufferEx", api_.AddBufferEx(handle_, 0, 0, buffers_[slot], width_, height_, 16));
  }

  // Keeps the buffers queued; they end in the order they were queued.
  bool Record() {
    const auto start = std::chrono::steady_clock::now();
    examples::Progress progress(kName, start);
    const uint32_t ring = static_cast<uint32_t>(buffers_.size());
    uint32_t queued = 0, done = 0;
    bool ok = true;
    for (; queued < ring && queued < o_.images && ok; ++queued) ok = Queue(queued);
    while (ok && done < queued) {
      const size_t slot = done % ring;
      camsdk::OLK_Buflist entry{buffers_[slot], 0, 0x10000000u, 0};  // reset the event of the finished buffer
      const uint32_t r = api_.WaitforBuffer(handle_, 1, &entry, o_.timeoutMs);
      if (r != 0) {
        errors_.Call("OLK_WaitforBuffer", r);
        ok = false;
        break;
      }
      ++done;
      if (entry.dwStatusDrv != 0) {
        errors_.Add("image %" PRIu32 ": buffer status 0x%08X %s", done, entry.dwStatusDrv,
                    errors_.Text(entry.dwStatusDrv).c_str());
      } else {
        CheckImage(done, memory_[slot]);
      }
      progress.Image(done, errors_.Count());
      if (queued < o_.images) {
        ok = Queue(slot);
        ++queued;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    images_ = done;
    std::printf("%s: %" PRIu32 " images in %.2f s, %.1f frames/s\n", kName, done, seconds,
                seconds > 0 ? done / seconds : 0.0);
    return ok;
  }

  bool Stop() {
    bool ok = true;
    if (recording_) ok = Check("OLK_SetRecordingState(0)", api_.SetRecordingState(handle_, 0));
    if (!buffers_.empty()) ok = Check("OLK_CancelImages", api_.CancelImages(handle_)) && ok;
    return ok;
  }

  bool Summary(bool ok) {
    ok = ok && errors_.Count() == 0 && images_ == o_.images;
    std::printf("%s: %" PRIu32 " of %" PRIu32 " images, %" PRIu32 " errors\n", kName, images_, o_.images,
                errors_.Count());
    return ok;
  }

  const Api& api_;
  Options o_;
  Errors errors_;
  void* handle_ = nullptr;
  uint16_t width_ = 0, height_ = 0;
  uint32_t imageSize_ = 0, images_ = 0;
  uint64_t lastBlock_ = 0;
  bool recording_ = false;
  std::vector<int16_t> buffers_;
  std::vector<const uint8_t*> memory_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const os::Handle module = os::LoadLibrary("VX3_Cam.dll");
  if (!module) {
    std::printf("%s: error: VX3_Cam.dll cannot be loaded\n", kName);
    return 1;
  }
  Api api;
  bool ok = api.Bind(module) && Job(api, options).Run();
  os::FreeLibrary(module);
  std::printf("%s: %s\n", kName, ok ? "all right" : "FAILED");
  return ok ? 0 : 1;
}
