// The stream's acquisition against the simulated camera: preparation and
// restart for both camera kinds (what reaches OLKTesselLib, the busy marks,
// the prepare mutex, a lost connection), the USB 3.0 kind's image size
// programming, and the checks of a fetched image.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "acquisition_fixture.h"
#include "core/camera_list.h"
#include "os/time.h"
#include "sim/bootstrap.h"
#include "sim/gvcp.h"

namespace gige2test {
namespace {

using gige2::CGEV_STREAM_CH;
using Strings = std::vector<std::string>;

// kBusy is what a preparation or restart returns while another one, or an image fetch, is still
// under way. kFailed covers a start or stop that the library refused as well as a fetched image
// with a repeated block id or the wrong size.
constexpr uint32_t kBusy = 0x8032200B;
constexpr uint32_t kFailed = 0x80322007;

// ------------------------------------------------------------ preparation

TEST_F(AcquisitionTest, Usb3PreparationStartsThroughTheFeaturesOnceAndKeepsARunningStream) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // The whole list is compared, so a second start or a stray stop would fail here as well. The
  // arguments are camera 1, frames 0 and channel 0.
  EXPECT_EQ(Calls(), Strings{"GEVAcquisitionStart_OLKGen2(1, 0, 0)"});
  EXPECT_TRUE(ch->AcquisitionRunning());
  EXPECT_TRUE(cam->Transmitting());
  EXPECT_EQ(ch->ImageWidth(), kWidth);
  EXPECT_EQ(ch->ImageHeight(), kHeight);
  // Nothing has called SetImageSize: for this kind the preparation takes the geometry from the
  // camera, 64 x 40 x 2 = 5120 bytes.
  EXPECT_EQ(ch->ImageSize(), kSize);
  EXPECT_EQ(ch->DriverBufferSize(), kSize);  // no filter driver: the image size
  EXPECT_TRUE(Logged("PrepareAcquisition: GEVAcquisitionStart succeeded - Stream Channel 0!"));
  EXPECT_TRUE(Logged("PrepareAcquisition: New Size 5120 (64x40) - Delay: 4000, PktSize: 1024."));

  // The same size again while it runs: nothing but the line.
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // The list was not cleared, so the one entry is still the first preparation's start.
  EXPECT_EQ(Calls().size(), 1u);
  // The first preparation wrote "New Size", which does not contain this text, so only the second
  // one can have logged it.
  EXPECT_TRUE(Logged("PrepareAcquisition: Size 5120 (64x40) - Delay: 4000, PktSize: 1024"));
}

TEST_F(AcquisitionTest, ACancelBeforeRestartsTheStreamOnceAndClearsTheMark) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // Any value other than -1 would do; it shows below that the restart resets the id.
  ch->SetLastBlockId(41);
  Spy().calls.clear();

  mark = 1;
  // The size is unchanged and the stream is running, so the stop and start expected below can only
  // come from the mark.
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(Calls(), (Strings{"GEVAcquisitionStop_OLKGen2(1)", "GEVAcquisitionStart_OLKGen2(1, 0, 0)"}));
  EXPECT_EQ(ch->LastBlockId(), -1);  // the next image is not compared
  EXPECT_TRUE(ch->AcquisitionRunning());
  EXPECT_TRUE(cam->Transmitting());
  EXPECT_TRUE(Logged("PrepareAcquisition: Cancel Image before - Acquisition restarted!"));
  EXPECT_TRUE(Logged("PrepareAcquisition: GEVAcquisitionStop succeeded!"));

  // Another cancel before any image was fetched: the stream was restarted
  // for it already.
  Spy().calls.clear();
  mark = 1;
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // The mark is not checked here because the skipped restart leaves it at 1. The preparation after
  // GetImage relies on that: it restarts although the test does not set the mark again.
  EXPECT_TRUE(Calls().empty());
  // Once an image was asked for (whatever came), a cancel restarts again.
  uint8_t image[kSize];
  int64_t id = 0;
  ch->GetImage(image, &id);
  Spy().calls.clear();
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // Cleared only now, together with the restart that the mark asked for.
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(Calls(), (Strings{"GEVAcquisitionStop_OLKGen2(1)", "GEVAcquisitionStart_OLKGen2(1, 0, 0)"}));
}

TEST_F(AcquisitionTest, Usb2PreparationStartsWithTheGeometryAndLeavesTheCameraAlone) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb2);
  ASSERT_TRUE(ch);
  ch->SetImageSize(kWidth, kHeight);  // as the camera's image settings give it
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // Packet size 1460 with its 36 header bytes, the creation's pixel format and delay.
  EXPECT_EQ(Calls(), Strings{"GEVAcquisitionStart_OLKGen1(1, 0, 64, 40, 2, 1496, 0x01100007, 4000, 1)"});
  EXPECT_FALSE(cam->Transmitting());  // the camera's telegrams start it
  EXPECT_TRUE(Logged("PrepareAcquisition: GEVAcquisitionStart succeeded - Stream Channel 1!"));
  // For this kind the geometry is not read from the camera's features; the start uses what
  // SetImageSize stored.
  EXPECT_FALSE(Logged("GetGEVImgSize:"));

  // A new size: stopped, and refused while the geometry does not give it.
  Spy().calls.clear();
  // The stored 64 x 40 x 2 gives 5120 bytes, but 10240 are asked for. The old stream is stopped
  // before the sizes are compared, so a refused preparation leaves no stream running.
  EXPECT_EQ(ch->PrepareAcquisition(kSize * 2, 1000, &mark), gige2::kErrBadArgument);
  EXPECT_EQ(Calls(), Strings{"GEVAcquisitionStop_OLKGen1(1)"});
  EXPECT_FALSE(ch->AcquisitionRunning());
  EXPECT_TRUE(Logged("PrepareAcquisition: Size requested 5120 != 10240 Size set"));
  // 64 x 80 x 2 = 10240, the size asked for, so the same preparation now goes through.
  ch->SetImageSize(kWidth, kHeight * 2);
  ASSERT_EQ(ch->PrepareAcquisition(kSize * 2, 1000, &mark), 0u);
  // Only the last entry is compared, as the list still holds the stop from the refused attempt.
  EXPECT_EQ(Calls().back(), "GEVAcquisitionStart_OLKGen1(1, 0, 64, 80, 2, 1496, 0x01100007, 4000, 1)");
}

TEST_F(AcquisitionTest, AFailedStopOrStartIsAnAcquisitionError) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  // A nonzero result replaces the call, so the library starts nothing. Its code appears only in
  // the log; the caller gets the channel's own kFailed.
  Spy().startResult = 0x8002;
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), kFailed);
  EXPECT_FALSE(ch->AcquisitionRunning());
  EXPECT_TRUE(Logged("PrepareAcquisition: GEVAcquisitionStart failed 0x8002"));
  Spy().startResult = 0;
  // The failed start has left no busy mark behind, so the next preparation succeeds without any
  // reset.
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);

  Spy().stopResult = 0xC011;
  // Without the mark the preparation would keep the running stream and never reach the stop.
  mark = 1;
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), kFailed);
  // The spy did not hand the stop on, so the stream really is still running and the channel must
  // go on saying so.
  EXPECT_TRUE(ch->AcquisitionRunning());
  EXPECT_TRUE(Logged("PrepareAcquisition: GEVAcquisitionStop failed 0xc011"));
  EXPECT_EQ(ch->RestartAcquisition(1000), kFailed);
  EXPECT_TRUE(Logged("RestartAcquisition: GEVAcquisitionStop failed 0xc011"));
}

TEST_F(AcquisitionTest, WithoutADescriptionTheStoredGeometryStays) {
  // ReadyStream is not used, because the description is loaded when Stream creates the channel:
  // the loader has to be replaced between the two steps.
  Start(Config(sim::CameraKind::Gen2Usb3), Section(1024));
  // A loader that loads nothing (each case binds the library anew).
  gige2::TesselState().api.GEVInitXml_OLK = [](uint8_t, uint32_t) -> uint32_t { return 0; };
  auto ch = Stream(0);
  ch->SetImageSize(kWidth, kHeight);
  ch->GetGEVImgSize();
  // Both feature reads fail, and a failed read must not overwrite the stored value with zero or
  // garbage.
  EXPECT_EQ(ch->ImageWidth(), kWidth);
  EXPECT_EQ(ch->ImageHeight(), kHeight);
  EXPECT_TRUE(Logged("GetGEVImgSize: GEVGetFeatureInteger width failed 0x"));
  EXPECT_TRUE(Logged("GetGEVImgSize: GEVGetFeatureInteger height failed 0x"));
}

// ------------------------------------------------------------ restart

struct RestartCase {
  // One camera kind with the complete list of library calls that its restart must make, in order,
  // and the log line that names its stream channel.
  const char* name;
  sim::CameraKind kind;
  Strings calls;
  const char* channelLine;
};

// googletest finds this by its name and prints the case's name in messages instead of the struct's
// raw bytes.
void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class RestartTest : public AcquisitionTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, RestartStopsAndStartsForTheCameraKind) {
  const RestartCase& c = GetParam();
  auto ch = ReadyStream(c.kind);
  ASSERT_TRUE(ch);
  // The Gen2Usb2 kind needs this, since its start takes the stored geometry; for Gen2Usb3 the
  // preparation reads the same values from the camera.
  ch->SetImageSize(kWidth, kHeight);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  ch->SetLastBlockId(9);
  Spy().calls.clear();
  ASSERT_EQ(ch->RestartAcquisition(1000), 0u);
  EXPECT_EQ(Calls(), c.calls);
  EXPECT_TRUE(ch->AcquisitionRunning());
  EXPECT_EQ(ch->LastBlockId(), -1);
  EXPECT_TRUE(Logged(c.channelLine));
  // A restart reports the channel's largest size beside the current geometry: 33554432 is
  // 16,777,216 pixels of two bytes, not the 5120 bytes that were prepared.
  EXPECT_TRUE(Logged("RestartAcquisition: Size 33554432 (64x40)."));  // the largest image
}

// The Gen2Usb3 kind restarts through GEVAcquisitionStart, although its preparation uses
// GEVAcquisitionStart_OLKGen2; the Gen2Usb2 kind uses the same start for both. The names become
// part of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RestartTest,
    ::testing::Values(
        RestartCase{"Usb3", sim::CameraKind::Gen2Usb3, {"GEVAcquisitionStop_OLKGen2(1)", "GEVAcquisitionStart(1, 0)"},
                    "RestartAcquisition: GEVAcquisitionStart succeeded - Stream Channel 0!"},
        RestartCase{"Usb2",
                    sim::CameraKind::Gen2Usb2,
                    {"GEVAcquisitionStop_OLKGen1(1)",
                     "GEVAcquisitionStart_OLKGen1(1, 0, 64, 40, 2, 1496, 0x01100007, 4000, 1)"},
                    "RestartAcquisition: GEVAcquisitionStart succeeded - Stream Channel 1!"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST_F(AcquisitionTest, AFailedRestartLeavesLaterRestartsPossible) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);

  // Lost connection.
  gige2::SetConnectionOk(kCamera, 0);
  EXPECT_EQ(ch->RestartAcquisition(1000), gige2::kErrHandleMismatch);
  EXPECT_TRUE(Logged("RestartAcquisition: Heartbeat Error!"));
  gige2::SetConnectionOk(kCamera, 1);
  // The refusal must have released whatever the restart took on entry, or this one would report
  // busy or time out.
  EXPECT_EQ(ch->RestartAcquisition(1000), 0u);

  // A restart inside a restart, a preparation inside a preparation.
  uint32_t inner = 0;
  // Runs on the same thread, inside the outer restart's start call. The inner restart has to be
  // refused before it reaches a start, otherwise the hook would call itself again and again.
  Spy().duringStart = [&] { inner = ch->RestartAcquisition(1000); };
  EXPECT_EQ(ch->RestartAcquisition(1000), 0u);
  EXPECT_EQ(inner, kBusy);
  EXPECT_TRUE(Logged("RestartAcquisition in progress - so return!"));
  Spy().duringStart = [&] {
    std::atomic<int32_t> m{1};
    inner = ch->PrepareAcquisition(kSize, 1000, &m);
  };
  // Forces the outer preparation to start the stream anew. With the same size and no mark it would
  // keep the running stream, and the hook would never run.
  mark = 1;
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  EXPECT_EQ(inner, kBusy);
  EXPECT_TRUE(Logged("PrepareAcquisition: PrepareImage in progress - so return!"));
  // Removed before the next calls, which would otherwise run the nested preparation again.
  Spy().duringStart = nullptr;
  EXPECT_EQ(ch->RestartAcquisition(1000), 0u);
  mark = 1;
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
}

// Another thread holds the prepare mutex, or ended while holding it.
TEST_F(AcquisitionTest, ThePrepareMutexTimesOutOrIsFoundAbandoned) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  // The same name gives the same mutex that the stream waits for, so the test can hold it from
  // outside.
  const os::UniqueHandle mutex(os::CreateMutex(false, "IMG_PREPARE_1"));
  ASSERT_TRUE(mutex);
  const os::UniqueHandle taken(os::CreateEvent(true, false, nullptr)), release(os::CreateEvent(true, false, nullptr));
  // The thread takes the mutex and never releases it. While it waits the mutex is held; once it
  // has ended the mutex is abandoned, which gives both cases of this test.
  std::thread holder([&] {
    os::WaitForSingleObject(mutex.get(), os::kInfinite);
    os::SetEvent(taken.get());
    os::WaitForSingleObject(release.get(), os::kInfinite);
  });
  // Makes sure that the thread owns the mutex before the stream tries; otherwise the 50 ms
  // attempts might get it first.
  ASSERT_EQ(os::WaitForSingleObject(taken.get(), 5000), os::kWaitObject0);
  std::atomic<int32_t> mark{0};
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 50, &mark), gige2::kErrTimeout);
  EXPECT_EQ(ch->RestartAcquisition(50), gige2::kErrTimeout);
  EXPECT_TRUE(Logged("PrepareAcquisition: Timeout waiting for Mutex"));
  EXPECT_TRUE(Logged("RestartAcquisition: Timeout waiting for Mutex"));
  // Both calls gave up before they touched the library, so a running stream would not have been
  // disturbed.
  EXPECT_TRUE(Calls().empty());

  os::SetEvent(release.get());
  // The join has to come before the next preparation: the mutex counts as abandoned only when its
  // owner has ended.
  holder.join();  // ends owning the mutex
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), gige2::kErrHandleMismatch);
  EXPECT_TRUE(Logged("PrepareAcquisition: Mutex abandoned"));
  // The abandoned mutex was not kept.
  EXPECT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  EXPECT_EQ(ch->RestartAcquisition(1000), 0u);
}

// ------------------------------------------------------------ the USB 3.0 kind's image size

struct ResetCase {
  // One geometry given to ResetImgSize, with the result and the log line expected for it. On
  // success the test also reads the camera's registers back.
  const char* name;
  sim::CameraKind kind;
  uint16_t width, height;
  uint32_t result;
  const char* line;  // nullptr: none expected
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class ResetImgSizeTest : public AcquisitionTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetImgSizeTest, TheCameraTakesTheStoredGeometryOrTheMismatchIsReported) {
  const ResetCase& c = GetParam();
  auto ch = ReadyStream(c.kind);
  ASSERT_TRUE(ch);
  // Set to the other format first, so that finding Mono16 afterwards proves that ResetImgSize
  // wrote it.
  cam->WriteRegister(sim::reg::kPixelFormat, sim::reg::kMono8);
  ch->SetImageSize(c.width, c.height);
  EXPECT_EQ(ch->ResetImgSize(0), c.result);
  if (c.line) {
    EXPECT_TRUE(Logged(c.line)) << LogText();
  }
  // After a refusal the registers are not checked, since part of the programming may already have
  // been done.
  if (c.result == 0) {
    EXPECT_EQ(Register(sim::reg::kWidth), c.width);
    EXPECT_EQ(Register(sim::reg::kHeight), c.height);
    EXPECT_EQ(Register(sim::reg::kPixelFormat), sim::reg::kMono16);
    EXPECT_EQ(Register(sim::reg::kAcquisitionMode), 0u);  // Continuous
    // The delay comes from the EthernetPacketDelay key that Section writes.
    EXPECT_EQ(Register(sim::reg::kScpd0), 4000u);
  }
}

// The camera's answer is compared with the wish. Width 66 comes back as 64, the next lower
// multiple of 4; height 5000 is over the limit, so the register keeps its 40. The payload must
// fill whole 256-byte units: 128 x 64 x 2 = 16384 is exactly 64 of them, while 2,002,000 needs
// 7821 units, which make 2,002,176.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResetImgSizeTest,
    ::testing::Values(
        ResetCase{"Taken", sim::CameraKind::Gen2Usb3, 128, 64, 0, "ResetImgSize: Set DWPacketDelay succeeded 4000"},
        ResetCase{"Usb2Kind", sim::CameraKind::Gen2Usb2, 128, 64, gige2::kErrResetImgSizeKind, nullptr},
        // The camera takes widths in steps of 4 and heights up to 4096.
        ResetCase{"WidthRefused", sim::CameraKind::Gen2Usb3, 66, 64, gige2::kErrImageGeometry,
                  "ResetImgSize: Size X wrong 64 != 66"},
        ResetCase{"HeightRefused", sim::CameraKind::Gen2Usb3, 128, 5000, gige2::kErrImageGeometry,
                  "ResetImgSize: Size Y wrong 40 != 5000"},
        // 1000 x 1001 x 2 = 2,002,000 bytes; the maker's cameras pad to 2,002,176.
        ResetCase{"PayloadNotPadded", sim::CameraKind::Gen2Usb3, 1000, 1001, gige2::kErrImageGeometry,
                  "ResetImgSize: PayloadSize padding 2002176 != 2002000."}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(AcquisitionTest, ResetImgSizeLeavesAPacketDelayThatIsSetAlready) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  // The value that the parameter file asks for is already in the register, so there is nothing
  // left to program.
  cam->WriteRegister(sim::reg::kScpd0, 4000);
  ch->SetImageSize(2048, 2048);  // 8,388,608 bytes, whole 256-byte units
  // From here on the log holds only what ResetImgSize causes, which the count below depends on.
  cam->Log().Clear();
  EXPECT_EQ(ch->ResetImgSize(0), 0u);
  // The geometry is still programmed; only the write of the delay is left out.
  EXPECT_EQ(Register(sim::reg::kWidth), 2048u);
  EXPECT_FALSE(Logged("ResetImgSize: Set DWPacketDelay"));
  EXPECT_EQ(cam->Log().Count([](const sim::LogEntry& e) {
    return e.kind == sim::LogKind::Request && e.command == sim::gvcp::kWriteRegCmd && e.address == sim::reg::kScpd0;
  }), 0u);
}

// ------------------------------------------------------------ the checks of a fetched image

// What the scripted fetch hands over next.
struct Fetch {
  // The status is the library's own code, before the channel turns it into a result of its own.
  uint32_t status;
  uint64_t blockId;
  uint32_t sizeX, sizeY;
  bool filled = true;  // false: the information stays untouched
};
// Kept outside the test because the table's row is a plain function pointer and cannot carry any
// captured state.
std::vector<Fetch> g_fetches;
size_t g_nextFetch = 0;

uint32_t ScriptedGetImage(uint8_t, gev::ImageInfo* info) {
  // The step is used up whatever its status. at() throws when more images are fetched than were
  // scripted, instead of reading past the end.
  const Fetch& f = g_fetches.at(g_nextFetch++);
  if (f.filled) {
    info->blockId = f.blockId;
    info->sizeX = f.sizeX;
    info->sizeY = f.sizeY;
  }
  return f.status;
}

// The image memory with the camera's stamp (image number 12345678) and a
// pattern after it.
void FillImageMemory(uint32_t size) {
  // Asks the library for the memory from which the channel copies an image, so a preparation must
  // have come before.
  void* pixels = nullptr;
  ASSERT_EQ(gige2::TesselState().api.GEVGetPixelPtr(1, 0, &pixels), 0u);
  auto* b = static_cast<uint8_t*>(pixels);
  // Each 16-bit pixel carries two decimal digits in its low byte: 12, 34, 56 and 78 give the
  // "IMAGE NUMBER: 12345678" expected in the log.
  const uint8_t stamp[8] = {0x12, 0, 0x34, 0, 0x56, 0, 0x78, 0};
  std::memcpy(b, stamp, sizeof stamp);
  // The factor is odd, so the byte runs through all 256 values before it repeats, and a copy
  // shifted by less than 256 bytes would not compare equal.
  for (uint32_t i = sizeof stamp; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
}

TEST_F(AcquisitionTest, TheBlockIdIsTheFrameCounterAndTheImageMustHaveThePreparedSize) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // The scripted fetch delivers only the block id and the dimensions, so the pixels have to be in
  // the library's memory beforehand.
  FillImageMemory(kSize);
  gige2::TesselState().api.GEVGetImage_OLK = &ScriptedGetImage;
  g_nextFetch = 0;
  // result is what GetImage must return, blockIdOut what it must store. The steps build on each
  // other: after 8 the counter expects 9, a repeated 8 fails, and 9 is then accepted. A jump to 12
  // is only logged, and 0xC027 only gives a warning. The time-out leaves the expected id at 14, as
  // the next step's line shows. Half the width gives 32 x 40 x 2 = 2560 bytes and fails, but still
  // reports its block id.
  struct Step {
    Fetch fetch;
    uint32_t result;
    int64_t blockIdOut;
    const char* line;
  } steps[] = {
      {{0, 7, kWidth, kHeight}, 0, 7, "GetImage: IMAGE NUMBER: 12345678"},  // first: not compared
      {{0, 8, kWidth, kHeight}, 0, 8, "GetImage: Frame counter: is 8, is 8"},
      {{0, 8, kWidth, kHeight}, kFailed, 8, "GetImage: Same image error: should 9, is 8"},
      {{0, 9, kWidth, kHeight}, 0, 9, nullptr},  // the same image left the counter at 8
      {{0, 12, kWidth, kHeight}, 0, 12, "GetImage: Frame counter: should 10, is 12"},
      {{0xC027, 13, kWidth, kHeight}, 0, 13, "- WARNING! GetImage: Stream header wrong!"},
      {{0xC008, 99, 0, 0, false}, gige2::kErrTimeout, 0, "GetImage: GEVGetImage 14 failed 0xc008"},
      {{0xC010, 14, kWidth, kHeight}, kFailed, 14, "GetImage: GEVGetImage 14 failed 0xc010"},
      {{0xC010, 20, kWidth, kHeight}, kFailed, 0, nullptr},  // out of order: no block id
      {{0, 15, kWidth / 2, kHeight}, kFailed, 15, "GetImage: Invalid image size: should 5120, is 2560"},
      {{0, 16, kWidth, kHeight}, 0, 16, nullptr},
  };
  for (const Step& s : steps) g_fetches.push_back(s.fetch);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fetch.blockId);
    std::vector<uint8_t> buffer(kSize, 0xEE);
    // A value that no step expects: where 0 is expected, GetImage itself must have written it.
    int64_t id = 12345;
    EXPECT_EQ(ch->GetImage(buffer.data(), &id), s.result);
    EXPECT_EQ(id, s.blockIdOut);
    // Checked after every step because the failing paths must clear the busy mark too; otherwise
    // preparation and restart would be refused from then on.
    EXPECT_FALSE(ch->ImageFetchBusy());
    if (s.line) {
      EXPECT_TRUE(Logged(s.line));
    }
    // The buffer is compared only after success. The image memory is filled once and not changed
    // by the script, so each delivered image has the same bytes.
    if (s.result == 0) {
      void* pixels = nullptr;
      gige2::TesselState().api.GEVGetPixelPtr(1, 0, &pixels);
      EXPECT_EQ(std::memcmp(buffer.data(), pixels, kSize), 0);
    }
  }
  EXPECT_EQ(ch->LastBlockId(), 16);
  int64_t id = 0;
  EXPECT_EQ(ch->GetImage(nullptr, &id), gige2::kErrBadArgument);
  EXPECT_EQ(g_nextFetch, g_fetches.size());  // no fetch for a null buffer
  // The list outlives the test, and the steps are appended to it, so it must not keep them for
  // another run.
  g_fetches.clear();
}

TEST_F(AcquisitionTest, WhileAnImageIsFetchedPreparationAndRestartRefuse) {
  auto ch = ReadyStream(sim::CameraKind::Gen2Usb3);
  ASSERT_TRUE(ch);
  std::atomic<int32_t> mark{0};
  ASSERT_EQ(ch->PrepareAcquisition(kSize, 1000, &mark), 0u);
  // Static because a lambda without captures is needed: only such a one converts to the table's
  // plain function pointer.
  static CGEV_STREAM_CH* s_ch;
  static uint32_t s_prepare, s_restart;
  s_ch = ch.get();
  // Gives the two refusals a count to report; the 3 appears in both lines expected below.
  ch->PendingRequests() = 3;
  gige2::TesselState().api.GEVGetImage_OLK = [](uint8_t, gev::ImageInfo*) -> uint32_t {
    std::atomic<int32_t> m{1};
    // Called from inside the fetch, so the channel's GetImage has not returned yet and both calls
    // must be refused.
    s_prepare = s_ch->PrepareAcquisition(kSize, 1000, &m);
    s_restart = s_ch->RestartAcquisition(1000);
    // The library's code for no image in time, which GetImage returns as kErrTimeout; a fetch that
    // ends this way must still let later restarts through.
    return 0xC008;
  };
  std::vector<uint8_t> buffer(kSize);
  int64_t id = 0;
  EXPECT_EQ(ch->GetImage(buffer.data(), &id), gige2::kErrTimeout);
  EXPECT_EQ(s_prepare, kBusy);
  EXPECT_EQ(s_restart, kBusy);
  EXPECT_TRUE(Logged("PrepareAcquisition: PrepareImage failed - pending image 3!"));
  EXPECT_TRUE(Logged("RestartAcquisition: RestartAcquisition failed - pending buffers 3!"));
  // After the fetch both work again.
  EXPECT_EQ(ch->RestartAcquisition(1000), 0u);
}

}  // namespace
}  // namespace gige2test
