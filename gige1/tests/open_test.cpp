// Open_Cam_Ext and Close_Cam against first-generation camsim cameras behind
// a veth adapter, with the Gen1 stand-in installed (or not).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "open_fixture.h"
#include "driver_interface.h"
#include "drivers/standin.h"
#include "drv_entry.h"
#include "library.h"
#include "library_state.h"
#include "nic_table.h"
#include "os/gen1_driver_records.h"
#include "os/net.h"
#include "os/ui.h"
#include "sim/camera.h"
#include "sim/topology.h"
#include "support.h"
#include "telegram_wrappers.h"

namespace {

namespace rec = os::gen1_driver;
using gige1test::Gen1Open;
using gige1::Entry;
using gige1::OwnRecord;
using gige1::State;
using gige2::CameraHandle;

constexpr uint32_t kErrInvalidNumber = 0x80322001;
constexpr uint32_t kErrNotAvailable = 0x80322006;

TEST_F(Gen1Open, ByNumberSendsTheSequenceRegistersAndCloseUndoesIt) {
  drivers::Control drv(drivers::StandIn::Gen1);
  CameraHandle h = nullptr;
  ASSERT_EQ(Open(0, &h), 0u);
  gige1::SharedDevRecord* record = OwnRecord(0);
  EXPECT_EQ(h, gige1::HandleOf(record));
  EXPECT_EQ(record->bDrvInit, 1);
  EXPECT_EQ(Entry(0).bOpened, 1);
  EXPECT_NE(State().imgReqBusy, 0u);
  // From DLL_SUPPORT_SetDrvEntryList to CameraOpen_SetTransferParam; no
  // ARM_CAMERA at open.
  const std::vector<uint16_t> expected = {
      0x091F,                                          // heartbeat 65,000
      0x251F, 0x0110, 0x0110,                          // command time-out, camera type twice
      0x251F, 0x091F, 0x0C1F, 0x0D1F, 0x0F1F, 0x131F,  // InitDevice
      0x1C1F, 0x1C1F, 0x1C1F, 0x1C1F, 0x1C1F, 0x0514, 0x3216, 0x3416,
      0x151F, 0x151F,                                  // Check_Device_Availability
      0x0111, 0x0910,                                  // description, name
      0x0C1F};                                         // stream port after the driver's
  const std::vector<uint16_t> codes = cams_[0]->Log().TelegramCodes();
  ASSERT_GE(codes.size(), expected.size());
  EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + expected.size()), expected);
  for (uint16_t c : codes) EXPECT_NE(c, 0x0A14) << "armed at open";

  // The registration with MaxImgSize from the description, then the cancel pair.
  uint8_t description[gige1::kCameraDescriptionRecord];
  ASSERT_EQ(gige1::MESSAGE_OLK_GetCameraDescription(h, description, nullptr), 0u);
  auto at = [&](size_t o) { return uint64_t{description[o]} | uint64_t{description[o + 1]} << 8; };
  const uint64_t size = (std::max(at(10), at(14)) + 2) * std::max(at(8), at(12)) * 2 * (at(100) + 1);
  const auto init = drv.Find(rec::kIoctlInitDevice);
  ASSERT_EQ(init.size(), 1u);
  rec::RegistrationRecord r;
  std::memcpy(&r, init[0].input, sizeof r);
  EXPECT_EQ(r.maxImgSize, size);
  EXPECT_EQ(r.framesCount, 3u);
  const auto cancels = drv.Find(rec::kIoctlCancelImage);
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(cancels[0].input[4], 1);
  EXPECT_EQ(cancels[1].input[4], 0);
  EXPECT_TRUE(drv.Find(rec::kIoctlGetProto).empty()) << "the trace is saved only by driver 9.9.9.9";

  ASSERT_EQ(Close(h), 0u);
  EXPECT_TRUE(EntryEmpty(0));
  EXPECT_TRUE(Empty(record, sizeof *record));
  EXPECT_EQ(State().driver, 0u);
  EXPECT_EQ(State().imgReqBusy, 0u);
  EXPECT_FALSE(gige1::Nics().gvcp[0].open);
  EXPECT_FALSE(gige1::Nics().telegram[0].open);
  EXPECT_EQ(drv.OpenFiles(), 0u);
  EXPECT_EQ(drv.Find(rec::kIoctlExitDevice).size(), 1u);
  EXPECT_EQ(log_->Count("Close_Cam: Camera num 0 closed successfully."), 1u);
  // The process forgot the scan: the next open scans and claims again.
  ASSERT_EQ(Open(0, &h), 0u);
  EXPECT_EQ(Entry(0).bOpened, 1);
}

TEST_F(Gen1Open, ASecondOpenOfTheNumberGivesTheHandleWithoutATelegram) {
  CameraHandle h = nullptr, again = nullptr;
  ASSERT_EQ(Open(0, &h), 0u);
  const size_t telegrams = cams_[0]->Log().TelegramCodes().size();
  uint32_t generation = 0;
  ASSERT_EQ(gige1::GetGenerationCount(&generation), 0u);
  ASSERT_EQ(gige1::OpenCamExt(0, &again, nullptr), 0u);
  EXPECT_EQ(again, h);
  EXPECT_EQ(cams_[0]->Log().TelegramCodes().size(), telegrams);
  EXPECT_EQ(log_->Count("Open_Cam_Ext: Device 0 opened again."), 1u);
  uint32_t after = 0;
  ASSERT_EQ(gige1::GetGenerationCount(&after), 0u);
  EXPECT_EQ(after, generation);
  EXPECT_EQ(gige1::OpenedCameras(State().view).load(), 1u);
}

// Refusals that leave no claim behind, and the settled open points.
TEST_F(Gen1Open, RefusalsAndSettledPoints) {
  CameraHandle h = reinterpret_cast<CameraHandle>(1);
  EXPECT_EQ(Open(48, &h), kErrInvalidNumber);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(log_->Count("Open_Cam_Ext: Invalid device number. Max device num is 48."), 1u);
  // Check_Device_Availability from 48 on, the dispatcher's -1 among them,
  // names no camera; so does a number without an open.
  for (uint32_t n : {48u, 0xFFFFFFFFu, 0u}) EXPECT_EQ(gige1::CheckDeviceAvailability(n), kErrNotAvailable) << n;
  // A scan by IP that meets no camera ends with its text and an error, and
  // the next open by IP still works.
  EXPECT_EQ(Open(0, &h, 0x0A0A0163), kErrInvalidNumber);
  EXPECT_EQ(log_->Count("CameraOpen_Scan: Camera not found 10.10.1.99."), 1u);
  EXPECT_EQ(State().imgReqBusy, 0u);
  EXPECT_TRUE(EntryEmpty(0));
  ASSERT_EQ(Open(0, &h, 0x0A0A010A), 0u);
  EXPECT_EQ(Entry(0).dwIP, 0x0A0A010Au);
  EXPECT_EQ(gige1::CheckDeviceAvailability(0), 0u);
  // One way of addressing per process until its last camera is closed.
  CameraHandle other = nullptr;
  EXPECT_EQ(Open(1, &other), kErrNotAvailable);
  EXPECT_EQ(log_->Count("Open_Cam_Ext: A camera is already opened via Ip."), 1u);
  ASSERT_EQ(Close(h), 0u);
  EXPECT_EQ(Open(0, &other), 0u);
}

class Gen1OpenTwoCameras : public Gen1Open {
  int Cameras() const override { return 2; }
};

// The second process opens the second camera: the first's MAC and IP are
// used.
TEST_F(Gen1OpenTwoCameras, ASecondProcessSkipsTheCameraOfTheFirst) {
  CameraHandle h = nullptr;
  ASSERT_EQ(Open(0, &h), 0u);
  // The cameras answer the broadcast in either order.
  const uint32_t mine = Entry(0).dwIP & 0xFF;
  ASSERT_TRUE(mine == 10 || mine == 11) << mine;
  const os::Handle peer = gige1test::StartPeer({"open"});
  ASSERT_NE(peer, 0u);
  EXPECT_EQ(gige1test::PeerResult(peer), mine == 10 ? 11u : 10u) << "the peer's camera is 10.10.1.<exit code>";
}

class Gen1OpenWithoutDriver : public Gen1Open {
  bool DriverInstalled() const override { return false; }
};

TEST_F(Gen1OpenWithoutDriver, ShowsTheBoxAndLeavesEntryAndRecordEmpty) {
  CameraHandle h = nullptr;
  EXPECT_EQ(Open(0, &h), kErrInvalidNumber);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, gige1::kDriverMissingText);
  EXPECT_EQ(boxes_[0].caption, "Error: Open Driver");
  EXPECT_EQ(boxes_[0].type, os::kMbIconWarning);
  EXPECT_TRUE(EntryEmpty(0));
  EXPECT_TRUE(Empty(OwnRecord(0), sizeof(gige1::SharedDevRecord)));
  EXPECT_EQ(gige1::OpenedCameras(State().view).load(), 0u);
  EXPECT_EQ(State().imgReqBusy, 0u);
  uint32_t generation = 1;
  ASSERT_EQ(gige1::GetGenerationCount(&generation), 0u);
  EXPECT_EQ(generation, 0u);
}

class Gen1OpenTraceDriver : public Gen1Open {
  const char* DriverVersion() const override { return "9.9.9.9"; }
};

// The trace is saved and its mask put back before the registration.
TEST_F(Gen1OpenTraceDriver, SavesTheDriverTraceBeforeRegistering) {
  drivers::Control drv(drivers::StandIn::Gen1);
  CameraHandle h = nullptr;
  ASSERT_EQ(Open(0, &h), 0u);
  const auto sets = drv.Find(rec::kIoctlSetProto);
  ASSERT_EQ(sets.size(), 2u);
  rec::ProtoSetRecord first, last;
  std::memcpy(&first, sets[0].input, sizeof first);
  std::memcpy(&last, sets[1].input, sizeof last);
  EXPECT_EQ(first.mask, 0x10020077u);
  EXPECT_NE(last.mask, 0x10020077u);
  EXPECT_EQ(log_->Count("      Save Driver Protocoll"), 1u);
  const auto init = drv.Find(rec::kIoctlInitDevice);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_GT(init[0].sequence, sets[1].sequence);
}

}  // namespace
