// VX3_Cam as an application uses it, over the real interface libraries of
// bin/ (VX3_GigE, VX3_GigE2, OLKTesselLib) and a simulated camera behind a
// veth link: the scanning open finds only the GigE interface there, binds it,
// opens the camera, runs the whole post-open sequence and closes it again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camsdk/camera_api.h"
#include "helper.h"
#include "os/module.h"
#include "os/net.h"
#include "os/testing.h"
#include "record/camera_record.h"
#include "sim/camera_net.h"
#include "sim/pattern.h"
#include "sim/profile.h"

namespace {

#include "vx3_cam_def.inc"

using namespace camsdktest;

// The address of a static variable lies inside the module this test is built into, which is how
// the folder is found whatever the working directory.
std::string BinFolder() {
  static int anchor;
  return os::ModuleFolderOf(&anchor);
}

// One camera behind an adapter, the machine as an installation leaves it,
// the SDK log on, VX3_Cam loaded.
class Chain : public ::testing::Test {
 protected:
  // Lets a derived fixture change the camera. It runs before the address is set, so an override
  // cannot move the camera off the adapter's network.
  virtual void Configure(sim::CameraConfig&) {}
  // The order matters: the adapter must exist before a camera is put behind adapter 0, and the
  // machine setup and the emptied log come before the library is loaded, so that the log holds
  // this test's run only.
  void SetUp() override {
    ASSERT_EQ(net_->AddAdapter("10.10.1.1"), 0) << net_->Error();
    sim::CameraConfig cfg;
    Configure(cfg);
    cfg.ip = os::AddressFromString("10.10.1.10");
    // Kept so that a test can compare the log with the model, type and serial number it
    // configured.
    camera_ = cfg;
    ASSERT_NE(net_->AddCamera(0, cfg), nullptr) << net_->Error();
    ASSERT_EQ(os::RunTestProgram(BinFolder() + "/demo_machine", {}, 90000), 0u);
    Write(Olk() / "vx3_cam.log", "");
    module_ = os::LoadLibrary("VX3_Cam.dll");
    ASSERT_NE(module_, 0u) << os::GetLastError();
    open_ = Find<decltype(&OLK_OpenCamera)>("OLK_OpenCamera");
    close_ = Find<decltype(&OLK_CloseCamera)>("OLK_CloseCamera");
  }
  // gtest calls this even after SetUp has failed, so the library may never have been loaded. The
  // simulated network goes later, with the fixture object, and thus outlives the library.
  void TearDown() override {
    if (module_) os::FreeLibrary(module_);
  }
  template <class Fn>
  Fn Find(const char* name) const {
    // Uses EXPECT because an ASSERT cannot return from a function with a result; a missing export
    // therefore comes back as null with the test marked as failed.
    void* p = os::GetProcAddress(module_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  // Reads the file anew at each call, so a failure message shows the log as it stands at that
  // moment.
  static std::string Log() { return Read(Olk() / "vx3_cam.log"); }
  os::Handle Module() const { return module_; }

  sim::CameraConfig camera_;
  decltype(&OLK_OpenCamera) open_ = nullptr;
  decltype(&OLK_CloseCamera) close_ = nullptr;

 private:
  // Created with the fixture object, before SetUp runs.
  std::unique_ptr<sim::CameraNet> net_ = sim::OpenCameraNet();
  os::Handle module_ = 0;
};

TEST_F(Chain, ScanningOpenBindsTheGigEInterfaceAndClosesTheCamera) {
  void* handle = nullptr;
  ASSERT_EQ(open_(&handle, 0), 0u) << Log();
  ASSERT_NE(handle, nullptr);
  // The handle is the address of the SDK's camera record, so the binding can be read from it
  // directly.
  const camsdk::strAPIManager& m = static_cast<camsdk::strCamera*>(handle)->apiManager;
  EXPECT_EQ(m.wIfType, 5);
  EXPECT_EQ(m.wCameraNumAtInterface, 0);
  EXPECT_NE(m.hIfCamera, nullptr);

  const std::string log = Log();
  // The name is matched together with the text behind it, so VX3_USB is not satisfied by the line
  // for VX3_USB3.
  for (const char* absent : {"VX3_1394", "VX3_CL_MTX", "VX3_GENICAM", "VX3_CL_NAT", "VX3_USB", "VX3_CL_ME4", "VX3_USB3",
                             "VX3_WLAN", "VX3_CL_SER", "VX3_CLHS"})
    EXPECT_NE(log.find(std::string("---Disabled interface ") + absent + " due to missing interface dll"),
              std::string::npos)
        << absent;
  EXPECT_NE(log.find("Found interface VX3_GigE.\r\n"), std::string::npos);
  // The blank after the name keeps a line about VX3_GigE2 from matching.
  EXPECT_EQ(log.find("---Disabled interface VX3_GigE "), std::string::npos);
  char found[100];
  // Rebuilds the log line as the SDK prints it, with the type in hexadecimal and the serial number
  // as a signed decimal.
  std::snprintf(found, sizeof found, "Found %s Type: %x Serial-Nr: %d\r\n", camera_.model.c_str(),
                static_cast<unsigned>(camera_.cameraType), static_cast<int>(camera_.serialNumber));
  EXPECT_NE(log.find(found), std::string::npos) << log;
  EXPECT_NE(log.find("******** OPEN DONE SUCCESSFULL"), std::string::npos);

  EXPECT_EQ(close_(handle), 0u) << Log();
}

struct Milestone {
  const char* name;
  sim::CameraKind kind;
  const char* profile;
};

// Takes the parameter through WithParamInterface, because Chain already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class ChainOpen : public Chain, public ::testing::WithParamInterface<Milestone> {
 protected:
  // Called from SetUp, where the parameter is already available. A failed ASSERT leaves only this
  // function, and SetUp carries on with the unfinished configuration.
  void Configure(sim::CameraConfig& cfg) override {
    cfg.kind = GetParam().kind;
    ASSERT_TRUE(sim::NamedProfile(GetParam().profile, &cfg.telegram.profile));
  }
};

// Every exchange of the sequence is traced under its command's name: the
// camera knows every command the open asks.
TEST_P(ChainOpen, RunsThePostOpenSequenceAndTracesEveryExchangeByName) {
  void* handle = nullptr;
  ASSERT_EQ(open_(&handle, 0), 0u) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("******** OPEN DONE SUCCESSFULL"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unknown or internal command!"), std::string::npos) << log;
  // The blank behind each name makes it match whole: without it GET_HW_IO_SIGNAL below would be
  // found inside GET_HW_IO_SIGNAL_DESCRIPTION.
  for (const char* name : {"GET_TRIGGER_MODE", "GET_DELAY_EXPOSURE_TIME_TABLE", "GET_FRAMERATE", "GET_CMOS_LINETIMING",
                           "GET_STORAGE_MODE", "GET_RECORDING_STATE", "GET_TIMESTAMP_MODE", "SET_DATE_TIME"})
    EXPECT_NE(log.find(std::string(name) + " "), std::string::npos) << name;
  // The full profile's signals: counted and described with the sensor
  // structure, read with the timing structure.
  if (std::string(GetParam().profile) == "full") {
    for (const char* name : {"GET_NUMBER_HW_IO_SIGNALS", "GET_HW_IO_SIGNAL_DESCRIPTION", "GET_HW_IO_SIGNAL"})
      EXPECT_NE(log.find(std::string(name) + " "), std::string::npos) << name;
  }
  const auto* camera = static_cast<const camsdk::strCamera*>(handle);
  // Spot checks that the sequence filled the record and did not just exchange telegrams: an
  // exposure time and a recording year must be there.
  EXPECT_NE(camera->timing.dwExposureTable[0], 0u);
  EXPECT_EQ(camera->apiManager.wAPIManagementFlags & 0x0002, 0x0002);
  EXPECT_NE(camera->recording.wYear, 0);
  EXPECT_EQ(close_(handle), 0u) << Log();
}

// Each of the two camera kinds runs with both profiles; only the full one reaches the signal
// checks.
INSTANTIATE_TEST_SUITE_P(Kinds, ChainOpen,
                         ::testing::Values(Milestone{"Usb2Plain", sim::CameraKind::Gen2Usb2, "plain"},
                                           Milestone{"Usb2Full", sim::CameraKind::Gen2Usb2, "full"},
                                           Milestone{"Usb3Plain", sim::CameraKind::Gen2Usb3, "plain"},
                                           Milestone{"Usb3Full", sim::CameraKind::Gen2Usb3, "full"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image's block id (its first 8 bytes) and whether the rest is that
// block's pattern.
bool HasPattern(const uint8_t* image, size_t size, uint64_t* block) {
  *block = 0;
  // Puts the id together from its lowest byte stored first: the bytes 02 01 followed by six zeros
  // give 0x0102, or 258.
  for (int i = 7; i >= 0; --i) *block = *block << 8 | image[i];
  // Accepts the image only if the pattern holds over its full size; a match that ends early gives
  // a smaller number.
  return sim::CheckPattern(*block, image, size) == size;
}

// A recorder camera records into segment 1, stops, and its images 1..k are
// read back from the segment, each with the pattern, block ids rising; the
// run's SDK log holds the open and the recording's telegrams by name.
TEST_F(Chain, RecordsIntoSegmentOneAndReadsItsImagesBack) {
  // decltype takes only the type from the header's declaration, so the test calls the loaded
  // library without being linked to it.
  const auto arm = Find<decltype(&OLK_ArmCamera)>("OLK_ArmCamera");
  const auto record = Find<decltype(&OLK_SetRecordingState)>("OLK_SetRecordingState");
  const auto count = Find<decltype(&OLK_GetNumberOfImagesInSegment)>("OLK_GetNumberOfImagesInSegment");
  const auto sizes = Find<decltype(&OLK_GetSizes)>("OLK_GetSizes");
  const auto parameters = Find<decltype(&OLK_SetImageParameters)>("OLK_SetImageParameters");
  const auto allocate = Find<decltype(&OLK_AllocateBuffer)>("OLK_AllocateBuffer");
  const auto read = Find<decltype(&OLK_GetImage)>("OLK_GetImage");
  const auto free = Find<decltype(&OLK_FreeBuffer)>("OLK_FreeBuffer");
  void* handle = nullptr;
  ASSERT_EQ(open_(&handle, 0), 0u) << Log();
  ASSERT_EQ(arm(handle), 0u) << Log();
  ASSERT_EQ(record(handle, 1), 0u) << Log();
  constexpr uint32_t kImages = 5;
  uint32_t valid = 0, maximum = 0;
  // Polls up to 3000 times with 10 ms between, about 30 seconds, and leaves as soon as five images
  // are there. If they never come, the loop just ends and the count is judged after the recording
  // has been stopped.
  for (int i = 0; i < 3000 && valid < kImages; ++i) {
    ASSERT_EQ(count(handle, 1, &valid, &maximum), 0u) << Log();
    if (valid < kImages) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Recording stops before the count is checked and before anything is read back, so the segment
  // no longer changes under the reads.
  ASSERT_EQ(record(handle, 0), 0u) << Log();
  ASSERT_GE(valid, kImages);
  uint16_t x = 0, y = 0, xMax = 0, yMax = 0;
  ASSERT_EQ(sizes(handle, &x, &y, &xMax, &yMax), 0u);
  ASSERT_EQ(parameters(handle, x, y, 1, nullptr, 0), 0u) << Log();  // read from the segments
  // Two bytes per pixel; the product is formed in size_t because x and y are only 16 bits wide.
  const size_t size = size_t{x} * y * 2;
  int16_t number = -1;
  uint16_t* buffer = nullptr;
  os::Handle event = 0;
  // Number, memory and event all come back through pointers: the number names the buffer in later
  // calls, while the pattern check reads the memory.
  ASSERT_EQ(allocate(handle, &number, static_cast<uint32_t>(size), &buffer, &event), 0u) << Log();
  // Starting at 0 also requires the first image's block id to be at least 1.
  uint64_t last = 0;
  for (uint32_t image = 1; image <= kImages; ++image) {
    // First and last image are the same, so each call fetches one image into the one buffer, which
    // must be checked before the next call overwrites it.
    ASSERT_EQ(read(handle, 1, image, image, number), 0u) << image << Log();
    uint64_t block = 0;
    EXPECT_TRUE(HasPattern(reinterpret_cast<const uint8_t*>(buffer), size, &block)) << image;
    // Ids must rise strictly but may skip, so a repeated or misplaced image fails while a gap does
    // not.
    EXPECT_GT(block, last) << image;
    last = block;
  }
  // The buffer is given back while the camera is still open, as the call needs its handle.
  EXPECT_EQ(free(handle, number), 0u);
  EXPECT_EQ(close_(handle), 0u) << Log();
  const std::string log = Log();
  for (const char* line : {"******** OPEN DONE SUCCESSFULL", "GET_CAMERA_TYPE ", "ARM_CAMERA ", "SET_RECORDING_STATE "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The camera-API functions the calibration tool calls, bound by their
// ordinals in the export list, are the functions of the same names.
TEST_F(Chain, TheCalibrationToolsFunctionsBoundByOrdinalAreTheNamedOnes) {
  const std::string def = kDefText;
  for (const char* name :
       {"OLK_OpenCameraEx", "OLK_CloseCamera", "OLK_GetCameraType", "OLK_GetSensorStruct", "OLK_GetTimingStruct",
        "OLK_GetRecordingStruct", "OLK_GetCameraDescription", "OLK_ResetSettingsToDefault", "OLK_SetADCOperation",
        "OLK_SetActiveRamSegment", "OLK_SetPixelRate", "OLK_SetROI", "OLK_SetBinning", "OLK_SetTriggerMode",
        "OLK_SetStorageMode", "OLK_SetRecorderSubmode", "OLK_SetDelayExposureTime", "OLK_SetTimestampMode",
        "OLK_SetTimeouts", "OLK_GetTransferParameter", "OLK_SetTransferParameter", "OLK_SetBitAlignment",
        "OLK_GetBitAlignment", "OLK_ArmCamera", "OLK_GetCameraHealthStatus", "OLK_SetRecordingState",
        "OLK_ClearRamSegment", "OLK_GetSizes", "OLK_AllocateBuffer", "OLK_FreeBuffer",
        "OLK_CamLinkSetImageParameters", "OLK_AddBuffer", "OLK_GetBufferStatus", "OLK_CancelImages",
        "OLK_RemoveBuffer"}) {
    // The leading blanks and the " @" frame the name, so OLK_OpenCamera could not be mistaken for
    // OLK_OpenCameraEx.
    const std::string entry = std::string("    ") + name + " @";
    const size_t at = def.find(entry);
    // Must end the test: with npos the position computed below would point at unrelated text.
    ASSERT_NE(at, std::string::npos) << name;
    // stoul stops at the first character that is no digit, so whatever follows the ordinal on its
    // line does no harm.
    const auto ordinal = static_cast<uint16_t>(std::stoul(def.substr(at + entry.size())));
    void* byName = os::GetProcAddress(Module(), name);
    // Needed besides the comparison below, because two failed lookups would both be null and count
    // as equal.
    EXPECT_NE(byName, nullptr) << name;
    EXPECT_EQ(os::GetProcAddressByOrdinal(Module(), ordinal), byName) << name << " @" << ordinal;
  }
}

}  // namespace
