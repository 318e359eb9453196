// The telegram wrappers against the simulated camera: the bytes each sends
// and what each makes of the answer; the access-time fallback, the maximum
// image size of a description without resolution, and GetImageSettings.
#include <cstring>
#include <functional>
#include <optional>

#include "camera_fixture.h"
#include "common/interface_api.h"

namespace gige2test {
namespace {

using namespace gige2;

// One row of the wrapper table. The loop compares requests with the camera's telegram log in order
// and in number, so a wrapper that sends one telegram too many fails, just as one with wrong bytes
// does.
struct WrapperCase {
  const char* name;
  std::optional<sim::TelegramRule> rule;  // applied before the call
  std::function<uint32_t(COLK_CMD_CH&)> call;
  uint32_t result;
  std::vector<Bytes> requests;            // without the check byte
  std::function<void(sim::Camera&)> check;  // the decoded answer, the camera's state
};

// The rows share one camera and one channel, and some read what an earlier row set.
// Get_OLKStreamPortNIC expects the 5000 of MESSAGE_OLK_Set_StreamPort, and the transfer-mode GET
// expects the block of the SET row above it. Keep such pairs in order when adding or moving rows.
TEST_F(CameraTest, EachWrapperSendsItsTelegramAndDecodesItsAnswer) {
  // The rows' lambdas capture these by reference: the call writes them and the row's check reads
  // them afterwards. Values carry over from row to row, which some checks use.
  uint16_t u16 = 0;
  uint32_t bytes = 0, width = 0, height = 0, runtime = 0;
  tel::TransferModeBlock block{};
  std::string text;
  // Makes a rule that refuses telegrams of one code. A size of 9 refuses only the 9-byte form of
  // 0x091F and lets the 7-byte form through, while size 0 matches both. The count must equal the
  // number of telegrams the row has refused, or the rule would reach into later rows.
  auto refused = [](uint16_t code, uint16_t size = 0, uint32_t count = 1) {
    return sim::TelegramRule{sim::TelegramFault::Error, code, size, 0, count};
  };
  // For rows where the result and the bytes sent are all there is to compare.
  auto none = [](sim::Camera&) {};
  // Sent by the SET row and compared with the answer in the GET row. The first and the last
  // parameter get values with two different bytes, so a shifted block, a cut-off end or swapped
  // bytes would show: 0x0102 must go out as 02 01.
  tel::TransferModeBlock mode2{};
  mode2.wMode.set(2);
  mode2.wImageWidth.set(32);
  mode2.wImageHeight.set(20);
  mode2.wTxWidth.set(32);
  mode2.wTxHeight.set(20);
  mode2.wTxLineWordCnt.set(16);
  mode2.wParam[0].set(0x0102);
  mode2.wParam[7].set(0x0304);

  // The third and fourth byte of a request are its size word, low byte first, and it counts the
  // check byte that Framed adds later. Set_OLKAccessTime lists 8 bytes and therefore says 9.
  const WrapperCase cases[] = {
      {"ForceTrigger", {}, [](COLK_CMD_CH& c) { return c.ForceTrigger(); }, 0, {{0x12, 0x05, 5, 0}}, none},
      {"Get_OLKRecordingState", {}, [&](COLK_CMD_CH& c) { u16 = 9; return c.Get_OLKRecordingState(&u16); },
       0, {{0x14, 0x05, 5, 0}}, [&](sim::Camera&) { EXPECT_EQ(u16, 0); }},
      {"Get_MaxImageSize", {}, [&](COLK_CMD_CH& c) { return c.Get_MaxImageSize(&bytes, &width, &height); },
       0, {{0x11, 0x01, 5, 0}},
       [&](sim::Camera&) {
         // The byte count is width times height times four: 4096 * 4097 * 4 = 67125248. The
         // failing row below expects bytes to be 0 again, so a failure must not leave this value
         // behind.
         EXPECT_EQ(bytes, 4096u * 4097u * 4u);
         EXPECT_EQ(width, 4096u);
         EXPECT_EQ(height, 4097u);
       }},
      {"Get_MaxImageSize failing", refused(0x0111),
       [&](COLK_CMD_CH& c) { return c.Get_MaxImageSize(&bytes, &width, &height); }, 0x80001020,
       {{0x11, 0x01, 5, 0}}, [&](sim::Camera&) { EXPECT_EQ(bytes, 0u); }},
      {"Get_OLKCameraType", {}, [](COLK_CMD_CH& c) { return c.Get_OLKCameraType(); }, 0, {{0x10, 0x01, 5, 0}},
       none},
      {"Set_OLKAccessTime", {}, [](COLK_CMD_CH& c) { return c.Set_OLKAccessTime(10000, 3956); }, 0,
       {{0x1F, 0x09, 9, 0, 0x10, 0x27, 0x74, 0x0F}},
       [](sim::Camera& cam) {
         // Both numbers travel as little-endian words: 0x10 0x27 is 0x2710, which is 10000, and
         // 0x74 0x0F is 0x0F74, which is 3956. The short form in the next row carries the time
         // without the port.
         EXPECT_EQ(cam.Telegrams().accessTimeMs, 10000);
         EXPECT_EQ(cam.Telegrams().controlPort, 3956);
       }},
      {"Set_OLKAccessTime, the long form refused", refused(0x091F, 9),
       [](COLK_CMD_CH& c) { return c.Set_OLKAccessTime(5000, 3956); }, 0,
       {{0x1F, 0x09, 9, 0, 0x88, 0x13, 0x74, 0x0F}, {0x1F, 0x09, 7, 0, 0x88, 0x13}},
       [](sim::Camera& cam) { EXPECT_EQ(cam.Telegrams().accessTimeMs, 5000); }},
      {"Set_OLKAccessTime, both forms refused", refused(0x091F, 0, 2),
       [](COLK_CMD_CH& c) { return c.Set_OLKAccessTime(0, 0); }, 0x80001020,
       {{0x1F, 0x09, 9, 0, 0, 0, 0, 0}, {0x1F, 0x09, 7, 0, 0, 0}}, none},
      {"Get_OLKAccessTime", {}, [](COLK_CMD_CH& c) { return c.Get_OLKAccessTime(); }, 0, {{0x1F, 0x15, 5, 0}},
       none},
      {"MESSAGE_OLK_Set_StreamPort", {}, [](COLK_CMD_CH& c) { return c.MESSAGE_OLK_Set_StreamPort(5000); }, 0,
       {{0x1F, 0x0C, 7, 0, 0x88, 0x13}}, none},
      {"Get_OLKStreamPortNIC", {}, [&](COLK_CMD_CH& c) { return c.Get_OLKStreamPortNIC(&u16); }, 0,
       {{0x1F, 0x16, 5, 0}}, [&](sim::Camera&) { EXPECT_EQ(u16, 5000); }},
      {"Set_OLKPacketSize", {}, [](COLK_CMD_CH& c) { return c.Set_OLKPacketSize(1400); }, 0,
       {{0x1F, 0x0D, 7, 0, 0x78, 0x05}}, none},
      {"MESSAGE_OLK_Set_PacketDelay", {}, [](COLK_CMD_CH& c) { return c.MESSAGE_OLK_Set_PacketDelay(2000); },
       0, {{0x1F, 0x0E, 9, 0, 0xD0, 0x07, 0, 0}}, none},
      {"Set_OLKPixelFormat", {}, [](COLK_CMD_CH& c) { return c.Set_OLKPixelFormat(0x01080001); }, 0,
       {{0x1F, 0x0F, 9, 0, 0x01, 0x00, 0x08, 0x01}}, none},
      {"Set_OLKBurstMode", {}, [](COLK_CMD_CH& c) { return c.Set_OLKBurstMode(0); }, 0,
       {{0x1F, 0x13, 6, 0, 0}}, none},
      {"Set_OLKCommandTimeout", {}, [](COLK_CMD_CH& c) { return c.Set_OLKCommandTimeout(400); }, 0,
       {{0x1F, 0x25, 9, 0, 0x90, 0x01, 0, 0}},
       [](sim::Camera& cam) { EXPECT_EQ(cam.Telegrams().commandTimeoutMs, 400u); }},
      {"Get_OLKCOCRuntime", {}, [&](COLK_CMD_CH& c) { return c.Get_OLKCOCRuntime(&runtime); }, 0,
       {{0x12, 0x10, 5, 0}}, [&](sim::Camera&) { EXPECT_EQ(runtime, 10u); }},  // 100 images/s
      {"Get_OLKCOCRuntime failing", refused(0x1012),
       [&](COLK_CMD_CH& c) { return c.Get_OLKCOCRuntime(&runtime); }, 0x80001020, {{0x12, 0x10, 5, 0}},
       [&](sim::Camera&) { EXPECT_EQ(runtime, 0x0FFFFFFFu); }},
      {"InitHandshake", {}, [](COLK_CMD_CH& c) { return c.InitHandshake(); }, 0,
       {{0x16, 0x34, 5, 0}, {0x16, 0x35, 12, 0, 0x00, 0x5A, 0x62, 0x02, 0x04, 0x01, 0x00}, {0x16, 0x34, 5, 0}},
       [](sim::Camera& cam) {
         EXPECT_EQ(cam.Telegrams().clCcLine, 4);
         EXPECT_EQ(cam.Telegrams().clDataFormat, 1);
         EXPECT_EQ(cam.Telegrams().clFrequencyHz, 40000000u);
       }},
      {"InitHandshake, the configuration unreadable", refused(0x3416),
       [](COLK_CMD_CH& c) { return c.InitHandshake(); }, 0x80001020, {{0x16, 0x34, 5, 0}}, none},
      {"MESSAGE_OLK_Set_Image_Transfer_Mode", {},
       [&](COLK_CMD_CH& c) { return c.MESSAGE_OLK_Set_Image_Transfer_Mode(mode2, &text); }, 0,
       {{0x16, 0x13, 33, 0, 2, 0, 32, 0, 20, 0, 32, 0, 20, 0, 16, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0x04, 0x03}},
       [&](sim::Camera& cam) {
         EXPECT_EQ(text, "SET_IMAGE_TRANSFER_MODE, OK");
         // The camera keeps the block as words after the header: the mode at index 0, five size
         // words, then the parameters from index 6. wParam[7] is therefore index 13.
         EXPECT_EQ(cam.Telegrams().transferMode[0], 2);
         EXPECT_EQ(cam.Telegrams().transferMode[13], 0x0304);
       }},
      {"MESSAGE_OLK_Get_Image_Transfer_Mode", {},
       [&](COLK_CMD_CH& c) { return c.MESSAGE_OLK_Get_Image_Transfer_Mode(&block, &text); }, 0,
       {{0x16, 0x12, 5, 0}},
       [&](sim::Camera&) {
         EXPECT_EQ(text, "GET_IMAGE_TRANSFER_MODE, OK");
         // Compares the 28 bytes behind the code and size words: mode, five sizes and eight
         // parameters, 14 words in all. The header is left out because this test gives mode2
         // neither code nor size.
         EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&block) + 4, reinterpret_cast<uint8_t*>(&mode2) + 4,
                               28),
                   0);
       }},
      {"MESSAGE_OLK_Get_Image_Transfer_Mode failing", refused(0x1216),
       [&](COLK_CMD_CH& c) { return c.MESSAGE_OLK_Get_Image_Transfer_Mode(&block, &text); }, 0x80001020,
       {{0x16, 0x12, 5, 0}},
       [&](sim::Camera&) {
         EXPECT_EQ(text, "GET_IMAGE_TRANSFER_MODE, error 0x80001020, com 0x1216, Text: ");
         // The row before filled block with mode 2 and 0x0304, so the zeros here prove that a
         // refused GET clears the caller's block and leaves no old values in it.
         EXPECT_EQ(block.wMode.get(), 0);
         EXPECT_EQ(block.wParam[7].get(), 0);
       }},
      {"Send_Read_Images_from_Segment", {},
       [](COLK_CMD_CH& c) { return c.Send_Read_Images_from_Segment(1, 1, 1); }, 0x8000101F,  // segment empty
       {{0x15, 0x05, 15, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, none},
      {"Send_Request_Image", {}, [](COLK_CMD_CH& c) { return c.Send_Request_Image(); }, 0, {{0x15, 0x06, 5, 0}},
       none},
      {"Send_Cancel_Image_Transfer", {}, [](COLK_CMD_CH& c) { return c.Send_Cancel_Image_Transfer(); }, 0,
       {{0x15, 0x07, 7, 0, 0, 0}}, none},
  };
  // Clearing the camera's log first limits Received() to this row's telegrams. The check comes
  // last because it reads what the call has written.
  for (const WrapperCase& c : cases) {
    SCOPED_TRACE(c.name);
    cam->Log().Clear();
    if (c.rule) cam->AddTelegramRule(*c.rule);
    EXPECT_EQ(c.call(*ch), c.result);
    std::vector<Bytes> expected;
    for (const Bytes& r : c.requests) expected.push_back(Framed(r));
    EXPECT_EQ(Received(), expected);
    c.check(*cam);
  }
  // Clearing the camera's log in the loop does not touch this text, so lines from all the rows can
  // be looked up here at once. Codes appear as numbers: the bytes 12 05 are logged as 0x512.
  const std::string log = LogText();
  for (const char* line :
       {"ForceTrigger: succeeded 0x0, com 0x512", "Get_MaxImageSize: succeeded 0x0, com 0x111",
        "ERROR: Get_MaxImageSize: err 0x80001020, com 0x111", "MESSAGE_OLK_Set_StreamPort: 5000.",
        "MESSAGE_OLK_Set_PacketDelay: ----------------- 2000 --------------.",
        "OpenCam: Vx3.camera connected! - Set Cl 1*16 Mode!", "InitHandshake: cl_param F:40Mhz,L:0x4,D:1,T:0x0",
        "ERROR: Send_Read_Images_from_Segment: err 0x8000101f, com 0x515",
        "Send_Cancel_Image_Transfer: succeeded 0x0, com 0x715", "Set_OLKAccessTime: failed 0x80001020, com 0x91f"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The short form's success is not reported as a failure.
  EXPECT_EQ(Count(log, "Set_OLKAccessTime: failed"), 1u);
}

// A maximum width and height of 0 still give success, with a fixed size in place of the camera's.
// The byte count follows the same rule as for a known size: 4008 * 2673 * 4 = 42853536.
TEST_F(CameraTest, ADescriptionWithoutResolutionGivesTheDefaultImageSize) {
  sim::CameraConfig cfg = Usb2();
  cfg.widthMax = 0;
  cfg.heightMax = 0;
  StartCamera(cfg);
  uint32_t bytes = 0, width = 0, height = 0;
  EXPECT_EQ(ch->Get_MaxImageSize(&bytes, &width, &height), 0u);
  EXPECT_EQ(bytes, 42853536u);
  EXPECT_EQ(width, 4008u);
  EXPECT_EQ(height, 2673u);
}

// The telegram must hold at least two bytes, as nothing is checked here.
uint16_t Code(const Bytes& t) { return os::wire::GetLe16(t.data()); }

// Keeps the order of arrival, so a test can compare a whole sequence without spelling out the
// payloads.
std::vector<uint16_t> Codes(const std::vector<Bytes>& telegrams) {
  std::vector<uint16_t> codes;
  for (const Bytes& t : telegrams) codes.push_back(Code(t));
  return codes;
}

// Three stages on one camera. The second needs it in the standard mode and ends by setting mode 0;
// the third puts it into mode 1 itself and so has to stay last.
TEST_F(CameraTest, GetImageSettingsReadsTheGeometryAndSetsTheStandardTransferMode) {
  // Not full: neither the recording state nor a transfer mode.
  ImageSettings s;
  EXPECT_EQ(ch->GetImageSettings(false, &s), 0u);
  EXPECT_EQ(Codes(Received()), (std::vector<uint16_t>{0x0E15, 0x0A11, 0x0513, 0x0115}));
  // The request carries the segment number 1 that the 0x0513 answer gave, so the active segment
  // has to be read before the segment's settings.
  EXPECT_EQ(Received()[3], Framed({0x15, 0x01, 7, 0, 1, 0}));
  EXPECT_EQ(s.doubleImage, 0);
  EXPECT_EQ(s.activeSegment, 1);
  EXPECT_EQ(s.metadataMode, 0);
  // An answer's code is the request's with 0x80 set: 0x0115 becomes 0x0195. A non-zero code thus
  // shows that the block came from an answer.
  EXPECT_EQ(s.segment.wCode.get(), 0x0195);
  EXPECT_EQ(s.segment.wSize.get(), 23);
  EXPECT_EQ(s.segment.wXRes.get(), 64);
  EXPECT_EQ(s.segment.wYRes.get(), 40);
  EXPECT_EQ(s.segment.wRoiX1.get(), 64);
  EXPECT_NE(LogText().find("GetImageSettings: Get_OLKSegmentImageSettings: Seg 1 set to Width 64*Height 40 "
                           "(Roi 64*40)."),
            std::string::npos);

  // Full, the camera in the standard mode: mode 1 with the ROI, then the
  // standard mode again.
  cam->Log().Clear();
  EXPECT_EQ(ch->GetImageSettings(true, &s), 0u);
  const std::vector<Bytes> sent = Received();
  // The full run puts the recording state in front of the four reads, then asks for the transfer
  // mode and sets it twice.
  EXPECT_EQ(Codes(sent), (std::vector<uint16_t>{0x0514, 0x0E15, 0x0A11, 0x0513, 0x0115, 0x1216, 0x1316, 0x1316}));
  ASSERT_EQ(sent.size(), 8u);
  Bytes modeOne{0x16, 0x13, 33, 0, 1, 0, 64, 0, 40, 0, 64, 0, 40, 0, 64, 0};
  // Sixteen bytes are written out above; the zeros up to 32 are the eight parameters. Framed adds
  // the check byte, which makes the 33 of the size word.
  modeOne.resize(32, 0);
  EXPECT_EQ(sent[6], Framed(modeOne));
  Bytes modeZero{0x16, 0x13, 33, 0, 0, 0, 64, 0, 40, 0, 64, 0, 40, 0, 64, 0};
  modeZero.resize(32, 0);
  EXPECT_EQ(sent[7], Framed(modeZero));
  EXPECT_NE(LogText().find("GetImageSettings: Set_Image_Transfer_Mode: Mode 1 set to ImgWidth 64*ImgHeight 40 "
                           "(Tx 64*40)."),
            std::string::npos);

  // Full, the camera in another mode: nothing is set.
  tel::TransferModeBlock other{};
  // Any mode other than 0 would do here. The log is cleared after this set, or its own 0x1316
  // would be counted below.
  other.wMode.set(1);
  ASSERT_EQ(ch->MESSAGE_OLK_Set_Image_Transfer_Mode(other), 0u);
  cam->Log().Clear();
  EXPECT_EQ(ch->GetImageSettings(true, &s), 0u);
  EXPECT_EQ(cam->Log().CountTelegrams(0x1316), 0u);
  EXPECT_EQ(cam->Log().CountTelegrams(0x1216), 1u);
}

// Each row refuses one telegram of a full run. Where the run fails, the result is kErrWrongSize
// and not the error the camera gave.
TEST_F(CameraTest, GetImageSettingsFailures) {
  struct Case {
    const char* name;
    sim::TelegramRule rule;
    uint32_t result;
  };
  // 0x80001020 and 0x80A01020 differ only in the bits 0x00A00000 and both end in success.
  // 0x80001016 differs in its low part and makes the run fail.
  const Case cases[] = {
      // A camera without transfer modes (the device bits do not count).
      {"transfer mode not supported", {sim::TelegramFault::Error, 0x1216, 0, 0, 1, 0, 0x80001020}, 0},
      {"transfer mode not supported, other device", {sim::TelegramFault::Error, 0x1216, 0, 0, 1, 0, 0x80A01020}, 0},
      {"transfer mode refused", {sim::TelegramFault::Error, 0x1216, 0, 0, 1, 0, 0x80001016}, kErrWrongSize},
      {"transfer mode not set", {sim::TelegramFault::Error, 0x1316}, kErrWrongSize},
      {"no active segment", {sim::TelegramFault::Error, 0x0513}, kErrWrongSize},
      {"no segment settings", {sim::TelegramFault::Error, 0x0115}, kErrWrongSize},
      // These two only leave their values unknown.
      {"no metadata mode", {sim::TelegramFault::Error, 0x0E15}, 0},
      {"no double-image mode", {sim::TelegramFault::Error, 0x0A11}, 0},
      {"no recording state", {sim::TelegramFault::Error, 0x0514}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops whatever the previous row's rule has left, so that one refusal at a time is tested.
    cam->ClearFaults();
    cam->AddTelegramRule(c.rule);
    ImageSettings s;
    EXPECT_EQ(ch->GetImageSettings(true, &s), c.result);
    if (c.rule.code == 0x0513) {
      // 0xFFFF stands for a value that could not be read, distinct from the segment number 1 of a
      // good run.
      EXPECT_EQ(s.activeSegment, 0xFFFF);
    }
    if (c.rule.code == 0x0115) {
      EXPECT_EQ(s.segment.wCode.get(), 0);
    }
    if (c.rule.code == 0x0A11) {
      // Here 0 would mean that double image is off, so an unread mode needs a value of its own.
      EXPECT_EQ(s.doubleImage, 0xFFFF);
    }
  }
}

// The two blocks for a camera in the standard mode.
TEST(StandardModeBlocks, RoiDoubleImageAndMetadataLines) {
  // Rows with ok false leave out the expected sizes; these become 0 and are never compared.
  struct Case {
    uint16_t roiX0, roiX1, roiY0, roiY1;
    uint16_t doubleImage, metadataMode, metadataSize;
    uint16_t getImageHeight;  // of the GET answer; the other fields 0
    bool ok;
    uint16_t w, h, txHeight;              // of the mode-1 block
    uint16_t standardHeight, standardTx;  // of the mode-0 block
  };
  // Width and height are last minus first plus one: 1 to 100 gives 100. Metadata adds its bytes
  // divided by the width, rounded up, to the transfer height: 250 over 100 is 3 lines, 50 + 3 =
  // 53. An ROI of 10 to 9 gives 0 and is refused, and 0 to 65535 gives 65536, one more than a
  // 16-bit field holds. Doubling applies to the mode-1 block; the mode-0 block keeps 50.
  const Case cases[] = {
      {1, 100, 1, 50, 0, 1, 250, 0, true, 100, 50, 53, 50, 53},  // 250 bytes below 100 pixels: 3 lines
      {1, 100, 1, 50, 0, 1, 100, 0, true, 100, 50, 51, 50, 51},  // one line
      {1, 100, 1, 50, 0, 0, 250, 0, true, 100, 50, 50, 50, 50},  // metadata off
      {1, 100, 1, 50, 1, 0, 0, 0, true, 100, 100, 100, 50, 50},  // double image: twice the height
      {1, 100, 1, 50, 0, 0, 0, 77, true, 100, 50, 50, 77, 50},   // the camera's values are kept
      {10, 9, 1, 50, 0, 0, 0, 0, false},                         // ROI upside down
      {0, 65535, 1, 50, 0, 0, 0, 0, false},                      // wider than a field
      {1, 100, 0, 65535, 1, 0, 0, 0, false},                     // doubled beyond a field
  };
  for (const Case& c : cases) {
    ImageSettings s;
    s.segment.wRoiX0.set(c.roiX0);
    s.segment.wRoiX1.set(c.roiX1);
    s.segment.wRoiY0.set(c.roiY0);
    s.segment.wRoiY1.set(c.roiY1);
    s.doubleImage = c.doubleImage;
    s.metadataMode = c.metadataMode;
    s.metadataSize = c.metadataSize;
    tel::TransferModeBlock get{};
    get.wImageHeight.set(c.getImageHeight);
    // A marker with no meaning for the sizes: finding it in both results shows that the parameters
    // are copied from the GET answer.
    get.wParam[3].set(0x55);
    tel::TransferModeBlock on{}, standard{};
    // Stops the test on a mismatch, since the sizes below mean nothing when the verdict itself is
    // wrong.
    ASSERT_EQ(StandardModeBlocks(s, get, &on, &standard), c.ok) << c.roiX1 << " " << c.roiY1;
    if (!c.ok) continue;
    EXPECT_EQ(on.wMode.get(), 1);
    EXPECT_EQ(on.wImageWidth.get(), c.w);
    EXPECT_EQ(on.wTxWidth.get(), c.w);
    EXPECT_EQ(on.wTxLineWordCnt.get(), c.w);
    EXPECT_EQ(on.wImageHeight.get(), c.h);
    EXPECT_EQ(on.wTxHeight.get(), c.txHeight);
    EXPECT_EQ(on.wParam[3].get(), 0x55);
    EXPECT_EQ(standard.wMode.get(), 0);
    EXPECT_EQ(standard.wImageWidth.get(), c.w);
    // A non-zero height from the GET answer wins over the computed one, field by field: with 77
    // the image height is 77, while the transfer height, 0 in the answer, becomes 50. The mode-1
    // block above uses the ROI's 50 in both cases.
    EXPECT_EQ(standard.wImageHeight.get(), c.standardHeight);
    EXPECT_EQ(standard.wTxHeight.get(), c.standardTx);
    EXPECT_EQ(standard.wParam[3].get(), 0x55);
  }
}

}  // namespace
}  // namespace gige2test
