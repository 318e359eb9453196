// Two processes, each recording from a simulated camera of its own through
// VX3_GigE (the main job, record_job), with multi-camera sync switched on in
// the parameter file: only one camera of both processes transfers an image
// at a time, and the log that both processes write holds the lines of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ini_document.h"
#include "common/param_file.h"
#include "os/file.h"
#include "os/kernel.h"
#include "os/module.h"
#include "os/net.h"
#include "os/testing.h"
#include "programs.h"
#include "sim/camera_net.h"

namespace {

using gigetest::RunProgram;

constexpr uint32_t kImages = 20;  // queued requests; record_job reads one image before them

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The machine as an installation leaves it (demo_machine); the parameter
// file with the sync switch on and the Gen2 library's log mask (errors,
// life cycle, image traces, the transfer mutex, with the camera's log id
// and the thread id); and the log file, which the library writes only when
// it exists. Returns the log file's path.
std::string PrepareMachine() {
  EXPECT_EQ(RunProgram("demo_machine", {}), 0u);
  std::string ini;
  EXPECT_TRUE(gige2::GetIniFilePath(&ini));
  gige2::IniDocument doc;
  doc.SetValue(gige2::kSectionCamSync, gige2::kKeyMultiCameraSync, "1");
  doc.SetValue(gige2::kSectionLogging, gige2::kKeyLogging, "0x00084807");
  EXPECT_TRUE(doc.Save(ini));
  std::string log =
      os::NativePath((ini.substr(0, ini.size() - std::string(gige2::kParamFileName).size()) + "VX3_GigE2.log").c_str());
  std::ofstream(log, std::ios::binary).flush();
  return log;
}

TEST(CamSync, TwoProcessesNeverTransferAtOnceAndShareOneLog) {
  std::unique_ptr<sim::CameraNet> net = sim::OpenCameraNet();
  int adapter = net->AddAdapter("10.10.1.1");
  ASSERT_GE(adapter, 0) << net->Error();
  const char* addresses[2] = {"10.10.1.10", "10.10.1.11"};
  sim::CameraControl* cams[2] = {};
  for (int i = 0; i < 2; ++i) {
    sim::CameraConfig cfg;
    cfg.kind = sim::CameraKind::Gen2Usb2;  // streams only the images that telegrams ask for
    cfg.versionMajor = 1;
    cfg.versionMinor = 2;
    cfg.ip = os::AddressFromString(addresses[i]);
    cfg.mac[5] = static_cast<uint8_t>(0x10 + i);
    cfg.serialNumber = 4711 + i;
    cfg.serialText = std::to_string(cfg.serialNumber);
    cams[i] = net->AddCamera(adapter, cfg);
    ASSERT_NE(cams[i], nullptr) << net->Error();
  }
  std::string logPath = PrepareMachine();

  // Both at once, each to its end. The second starts once the first has
  // its camera open: an open waits only so long for another process's
  // discovery (on a busy machine that may not be long enough). The first
  // records more images, so that it still transfers while the second does.
  const uint32_t images[2] = {3 * kImages, kImages};
  uint32_t codes[2] = {};
  std::thread first([&] {
    codes[0] = RunProgram("record_job", {"--ip", addresses[0], "--images", std::to_string(images[0])});
  });
  EXPECT_TRUE(os::WaitUntil([&] { return !cams[0]->TransferWindows().empty(); }, 90000));
  codes[1] = RunProgram("record_job", {"--ip", addresses[1], "--images", std::to_string(images[1])});
  first.join();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(codes[i], 0u) << "record_job for " << addresses[i];

  // The transfers of both cameras on one clock: the last packets of each
  // were sent before the next began.
  std::vector<sim::TransferWindow> all;
  for (int i = 0; i < 2; ++i) {
    std::vector<sim::TransferWindow> w = cams[i]->TransferWindows();
    EXPECT_GE(w.size(), images[i] + 1) << addresses[i];
    all.insert(all.end(), w.begin(), w.end());
  }
  EXPECT_EQ(sim::TransfersOverlap(all), "");

  // The shared log: both processes started their log in it and the last one
  // to go ended it; every transfer took the mutex and released it.
  std::string log = ReadFile(logPath);
  EXPECT_EQ(Count(log, "Logging started at "), 2u);
  std::vector<std::string> pids;
  for (size_t at = log.find("process_id 0x"); at != std::string::npos; at = log.find("process_id 0x", at + 1))
    pids.push_back(log.substr(at, log.find("\r\n", at) - at));
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_NE(pids[0], pids[1]);
  EXPECT_EQ(Count(log, "Logging ended at "), 1u);
  EXPECT_LT(log.rfind("Logging started at "), log.find("Logging ended at "));
  EXPECT_EQ(log.find_first_not_of("-\r\n", log.find("\r\n", log.find("Logging ended at "))), std::string::npos)
      << "lines after the end of the log";
  size_t got = Count(log, "Got Image Transfer Mutex!");
  EXPECT_GE(got, images[0] + images[1] + 2);
  EXPECT_EQ(Count(log, "Image Transfer Mutex released!"), got);
  EXPECT_EQ(Count(log, "CamSync 0."), 0u);
  EXPECT_GE(Count(log, "CamSync 1."), images[0] + images[1] + 2);
  // Whole lines: no line holds the start of a second one.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(Count(line, "Get_Image_Queued_Bulk"), 1u) << line;
}

}  // namespace
