// record_job: records images from a GigE camera through the interface
// library VX3_GigE, the way an application uses it, and checks every image
// against the camera simulator's pattern.
//
//   record_job [--camera N] [--ip A.B.C.D]... [--images N] [--buffers N] [--timeout MS] [--bench]
//
// It loads "VX3_GigE.dll" by name, opens the camera (by number, or by its
// address with --ip), asks for its type with a GET_CAMERA_TYPE telegram and
// its image geometry, reads one image with Get_Image_Queued, then keeps
// --buffers image requests queued with Set_Image_Buffer, each with an event
// of its own, until --images images have arrived. Each image must carry the
// pattern of its block, with block ids rising. While it records it prints a
// progress line about once a second; at the end the frame rate and the
// errors. The exit code is 0 only when every step and every image was right.
//
// With several --ip options the cameras (numbered from --camera on) record
// at the same time, each in a thread of its own. --bench prints, per camera and in sum, the image data
// rate, the frame rate, the errors and the process's CPU seconds per GB of
// images.
#include <chrono>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/interface_api.h"
#include "interface_library.h"
#include "job_support.h"
#include "os/kernel.h"
#include "os/net.h"
#include "os/process_info.h"
#include "sim/pattern.h"
#include "sim/telegram.h"

namespace {

using gige2::CameraHandle;
namespace tel = sim::tel;
using examples::ParseNumber;

struct Options {
  uint32_t camera = 0;
  uint32_t ip = 0;  // first octet in the most significant byte; 0: open by number
  uint32_t images = 100;
  uint32_t buffers = 4;
  uint32_t timeoutMs = 5000;
  bool bench = false;
  std::vector<uint32_t> ips;  // every --ip given, in order
};

void Usage() {
  std::fprintf(stderr,
               "usage: record_job [--camera N] [--ip A.B.C.D]... [--images N] [--buffers N] [--timeout MS] "
               "[--bench]\n");
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bench") {
      o->bench = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--camera") {
      ok = ParseNumber(v, &o->camera);
    } else if (a == "--ip") {
      uint32_t net = os::AddressFromString(v);
      ok = net != 0xFFFFFFFFu && net != 0;
      o->ip = os::NetToHost32(net);
      o->ips.push_back(o->ip);
    } else if (a == "--images") {
      ok = ParseNumber(v, &o->images) && o->images > 0;
    } else if (a == "--buffers") {
      ok = ParseNumber(v, &o->buffers) && o->buffers > 0 && o->buffers <= 29;
    } else if (a == "--timeout") {
      ok = ParseNumber(v, &o->timeoutMs) && o->timeoutMs > 0;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

double CpuSeconds() {
  double user = 0, kernel = 0;
  os::GetProcessCpuTimes(&user, &kernel);
  return user + kernel;
}

void PrintErrorMessage(const char* text) { std::fprintf(stderr, "record_job: library: %s\n", text); }

// What a recording achieved: its images and the clock and process CPU
// times around it.
struct Figures {
  uint32_t images = 0, imageSize = 0, errors = 0;
  std::chrono::steady_clock::time_point start, end;
  double cpuStart = 0, cpuEnd = 0;
};

class Job {
 public:
  Job(const gige::EntryPoints& api, const Options& options) : api_(api), o_(options) {}
  const Figures& Result() const { return figures_; }

  // The run in three steps, so that several cameras open and close one
  // after another and record at the same time.
  bool Start() {
    api_.Enable_Error_Messages(gige2::kErrorMessagesOn | gige2::kErrorMessagesCallback, PrintErrorMessage);
    open_ = Open();
    return open_;
  }
  bool Work() { return open_ && CameraType() && Geometry() && QueuedRead() && Record(); }
  bool Finish(bool worked) {
    if (!open_) return false;
    uint32_t r = api_.Close_Cam(&handle_);
    if (r != 0) errors_.Add("Close_Cam: 0x%08X", r);
    std::printf("record_job: %" PRIu32 " errors\n", errors_.Count());
    figures_.errors = errors_.Count();
    return worked && r == 0 && errors_.Count() == 0;
  }

 private:
  bool Open() {
    gige2::OpenParams params{};
    params.dwOpenOptions[0] = o_.ip;
    uint32_t r = api_.Open_Cam_Ext(o_.camera, &handle_, o_.ip ? &params : nullptr);
    if (r != 0 || !handle_) {
      errors_.Add("Open_Cam_Ext(%" PRIu32 "%s%s): 0x%08X", o_.camera, o_.ip ? ", " : "", o_.ip ? Dotted().c_str() : "",
                  r);
      return false;
    }
    std::printf("record_job: camera %" PRIu32 "%s%s open\n", o_.camera, o_.ip ? " at " : "", o_.ip ? Dotted().c_str() : "");
    return true;
  }

  std::string Dotted() const { return os::AddressToString(os::HostToNet32(o_.ip)); }

  // One telegram with its parameters; the answer in *answer (its size is
  // the size the camera answers with).
  template <class Answer>
  bool Exchange(const char* name, uint16_t code, const void* params, size_t paramSize, Answer* answer) {
    std::vector<uint8_t> t(sizeof(tel::Header) + paramSize + 1, 0);
    sim::wire::PutLe16(&t[0], code);
    sim::wire::PutLe16(&t[2], static_cast<uint16_t>(t.size()));
    if (paramSize) std::memcpy(&t[sizeof(tel::Header)], params, paramSize);
    t.back() = tel::CheckByte(t.data(), t.size() - 1);
    std::memset(answer, 0, sizeof *answer);
    uint32_t r = api_.Control_Command(handle_, t.data(), static_cast<uint32_t>(t.size()), answer,
                                      sizeof *answer);
    if (r != 0) {
      errors_.Add("Control_Command(%s): 0x%08X, camera error 0x%08X", name, r, api_.Get_Camera_Error());
      return false;
    }
    return true;
  }

  bool CameraType() {
    tel::CameraType a;
    if (!Exchange("GET_CAMERA_TYPE", tel::kGetCameraType, nullptr, 0, &a)) return false;
    std::printf("record_job: camera type 0x%04X, serial number %" PRIu32 ", interface %u\n", a.type.get(),
                a.serialNumber.get(), a.interfaceType.get());
    if (a.interfaceType.get() != tel::kInterfaceGigE) {
      errors_.Add("GET_CAMERA_TYPE: interface type %u is not GigE", a.interfaceType.get());
      return false;
    }
    return true;
  }

  // The image size from the active segment's settings (16-bit pixels).
  bool Geometry() {
    tel::Value16 segment;
    if (!Exchange("GET_ACTIVE_RAM_SEGMENT", tel::kGetActiveRamSegment, nullptr, 0, &segment)) return false;
    uint8_t s[2];
    sim::wire::PutLe16(s, segment.value.get());
    tel::SegmentImageSettings a;
    if (!Exchange("GET_SEGMENT_IMAGE_SETTINGS", tel::kGetSegmentImageSettings, s, sizeof s, &a)) return false;
    width_ = a.xRes.get();
    height_ = a.yRes.get();
    imageSize_ = width_ * height_ * 2;
    std::printf("record_job: images of %" PRIu32 " x %" PRIu32 " pixels, %" PRIu32 " bytes\n", width_, height_,
                imageSize_);
    if (imageSize_ == 0) {
      errors_.Add("GET_SEGMENT_IMAGE_SETTINGS: no image size");
      return false;
    }
    gige2::ImageParameters p{width_, height_, {0, 0}};
    uint32_t r = api_.Set_Image_Parameters(handle_, &p, sizeof p);
    if (r != 0) errors_.Add("Set_Image_Parameters: 0x%08X", r);
    return r == 0;
  }

  // Checks one image: the pattern of the block its first bytes name, and a
  // block id above the one before.
  void Check(const char* what, uint32_t number, const std::vector<uint8_t>& image) {
    uint64_t block = 0;
    for (int i = 7; i >= 0; --i) block = block << 8 | image[static_cast<size_t>(i)];
    size_t at = sim::CheckPattern(block, image.data(), image.size());
    if (at != image.size()) {
      errors_.Add("%s %" PRIu32 " (block %" PRIu64 "): differs from the pattern at byte %" PRIu64, what, number, block,
                  static_cast<uint64_t>(at));
    } else if (block <= lastBlock_) {
      errors_.Add("%s %" PRIu32 ": block %" PRIu64 " after block %" PRIu64, what, number, block, lastBlock_);
    }
    lastBlock_ = block;
  }

  bool QueuedRead() {
    std::vector<uint8_t> image(imageSize_);
    uint32_t r = api_.Get_Image_Queued(handle_, o_.timeoutMs, 0, 0, 0, 0, image.data(), imageSize_);
    if (r != 0) {
      errors_.Add("Get_Image_Queued: 0x%08X", r);
      return false;
    }
    Check("queued image", 0, image);
    return true;
  }

  struct Request {
    os::Handle event = 0;
    std::vector<uint8_t> buffer;
    uint32_t status = 0;
    uint32_t number = 0;
  };

  bool Queue(Request* q, uint32_t number) {
    q->number = number;
    q->status = 0xFFFFFFFFu;
    uint32_t r = api_.Set_Image_Buffer(handle_, q->event, 0, 0, 0, 0, q->buffer.data(), imageSize_, &q->status);
    if (r != 0) errors_.Add("Set_Image_Buffer (image %" PRIu32 "): 0x%08X", number, r);
    return r == 0;
  }

  // Keeps the requests queued; they end in the order they were queued.
  bool Record() {
    std::vector<Request> ring(o_.buffers);
    for (Request& q : ring) {
      q.event = os::CreateEvent(false, false, nullptr);
      q.buffer.resize(imageSize_);
    }
    bool ok = true;
    uint32_t queued = 0, done = 0;
    figures_.cpuStart = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    examples::Progress progress("record_job", start);
    for (; queued < o_.buffers && queued < o_.images && ok; ++queued) ok = Queue(&ring[queued], queued + 1);
    while (ok && done < queued) {
      Request& q = ring[done % o_.buffers];
      if (os::WaitForSingleObject(q.event, o_.timeoutMs) != os::kWaitObject0) {
        errors_.Add("image %" PRIu32 ": no event within %" PRIu32 " ms", q.number, o_.timeoutMs);
        ok = false;
        break;
      }
      ++done;
      if (q.status != 0)
        errors_.Add("image %" PRIu32 ": status 0x%08X", q.number, q.status);
      else
        Check("image", q.number, q.buffer);
      progress.Image(done, errors_.Count());
      if (queued < o_.images) ok = Queue(&q, ++queued);
    }
    const auto end = std::chrono::steady_clock::now();
    figures_ = Figures{done, imageSize_, 0, start, end, figures_.cpuStart, CpuSeconds()};
    double seconds = std::chrono::duration<double>(end - start).count();
    if (!ok) {
      uint32_t r = api_.Cancel_Images(handle_);
      if (r != 0) errors_.Add("Cancel_Images: 0x%08X", r);
      // Every request ends with its event set, also a cancelled one.
      for (uint32_t i = done; i < queued; ++i)
        os::WaitForSingleObject(ring[i % o_.buffers].event, o_.timeoutMs);
    }
    for (Request& q : ring) os::CloseHandle(q.event);
    std::printf("record_job: %" PRIu32 " images in %.2f s, %.1f frames/s\n", done, seconds,
                seconds > 0 ? done / seconds : 0.0);
    return ok;
  }

  const gige::EntryPoints& api_;
  Options o_;
  CameraHandle handle_ = nullptr;
  uint32_t width_ = 0, height_ = 0, imageSize_ = 0;
  uint64_t lastBlock_ = 0;
  examples::Errors errors_{"record_job"};
  Figures figures_;
  bool open_ = false;
};

// One line of figures: what the images and the CPU times give.
void PrintFigures(const char* what, uint64_t images, uint64_t bytes, uint32_t errors, double seconds, double cpu) {
  const double gb = static_cast<double>(bytes) / 1e9;
  std::printf("record_job: bench %s: %" PRIu64 " images, %.1f MB/s, %.1f frames/s, %" PRIu32
              " errors, %.3f CPU s/GB (%.2f cores)\n",
              what, images, seconds > 0 ? gb * 1000 / seconds : 0.0, seconds > 0 ? images / seconds : 0.0, errors,
              gb > 0 ? cpu / gb : 0.0, seconds > 0 ? cpu / seconds : 0.0);
}

// Each camera's figures, then their sum over the time from the first start
// to the last end (the process's CPU over that time).
void PrintBench(const std::vector<Options>& cameras, const std::vector<Figures>& f) {
  uint64_t images = 0, bytes = 0;
  uint32_t errors = 0;
  bool any = false;
  std::chrono::steady_clock::time_point start, end;
  double cpuStart = 0, cpuEnd = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const Figures& x = f[i];
    if (x.images == 0) continue;  // it never recorded
    const uint64_t b = uint64_t{x.images} * x.imageSize;
    const std::string name = "camera " + (cameras[i].ip ? os::AddressToString(os::HostToNet32(cameras[i].ip))
                                                        : std::to_string(cameras[i].camera));
    if (f.size() > 1)
      PrintFigures(name.c_str(), x.images, b, x.errors, std::chrono::duration<double>(x.end - x.start).count(),
                   x.cpuEnd - x.cpuStart);
    images += x.images;
    bytes += b;
    errors += x.errors;
    if (!any || x.start < start) start = x.start, cpuStart = x.cpuStart;
    if (!any || x.end > end) end = x.end, cpuEnd = x.cpuEnd;
    any = true;
  }
  PrintFigures(f.size() > 1 ? "all cameras" : "camera", images, bytes, errors,
               std::chrono::duration<double>(end - start).count(), cpuEnd - cpuStart);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  gige::InterfaceLibrary library("VX3_GigE.dll");
  if (library.Load() != gige::InterfaceLibrary::LoadResult::Complete) {
    std::printf("record_job: error: VX3_GigE.dll cannot be loaded with its 26 functions\n");
    return 1;
  }
  // One job per camera; several record at the same time.
  std::vector<Options> cameras;
  // Each camera by a number of its own (the interface library keeps one
  // camera per number), counted up from --camera.
  for (uint32_t ip : options.ips) {
    cameras.push_back(options);
    cameras.back().ip = ip;
    cameras.back().camera = options.camera + static_cast<uint32_t>(cameras.size() - 1);
  }
  if (cameras.empty()) cameras.push_back(options);
  std::vector<Job> jobs;
  jobs.reserve(cameras.size());
  for (const Options& o : cameras) jobs.emplace_back(library.Entries(), o);
  bool ok = true;
  for (Job& j : jobs) ok = j.Start() && ok;
  std::vector<char> worked(jobs.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) threads.emplace_back([&worked, &jobs, i] { worked[i] = jobs[i].Work(); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < jobs.size(); ++i) ok = jobs[i].Finish(worked[i] != 0) && ok;
  if (options.bench) {
    std::vector<Figures> figures;
    for (const Job& j : jobs) figures.push_back(j.Result());
    PrintBench(cameras, figures);
  }
  library.Free();
  std::printf("record_job: %s\n", ok ? "all right" : "FAILED");
  return ok ? 0 : 1;
}
