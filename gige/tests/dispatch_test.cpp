// The dispatcher beside test doubles of both generation libraries.
#include <functional>
#include <ostream>
#include <tuple>

#include "fixture.h"

namespace gigetest {
namespace {

using namespace gige2;

using Dispatch = DispatcherTest;

TEST_F(Dispatch, ForwardsEachHandleToTheLibraryThatOpenedIt) {
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  Gen2().callResult = 0x0C0DE002;
  Gen1().callResult = 0x0C0DE001;
  const CameraHandle h0 = Open(0);
  // Number 1: VX3_GigE2 first, then VX3_GigE1 with the same arguments.
  uint32_t mark = Mark();
  CameraHandle h1 = nullptr;
  ASSERT_EQ(Api().Open_Cam(1, &h1), 0u);
  std::vector<DoubleCall> calls = CallsSince(mark);
  ASSERT_EQ(calls.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].library, i == 0 ? kGen2 : kGen1);
    EXPECT_EQ(calls[i].ordinal, kOrdOpenCamExt);
    EXPECT_EQ(calls[i].args[0], 1u);
    EXPECT_EQ(calls[i].args[1], A(&h1));
    EXPECT_EQ(calls[i].args[2], 0u);
  }
  EXPECT_EQ(h0, H(0x20010));
  EXPECT_EQ(h1, H(0x10010));

  uint8_t telegram[8] = {}, answer[16] = {}, buffer[64] = {};
  uint32_t word = 0, word2 = 0;
  TimeoutRecord timeouts{};
  TransferParametersGigE transfer{};
  ImageParameters image{};
  ImageTransferMode mode{};
  struct Row {
    const char* name;
    uint32_t ordinal;
    std::function<uint32_t(CameraHandle)> call;
    std::vector<uint64_t> args;  // after the handle
  };
  const auto& api = Api();
  const Row rows[] = {
      {"Control_Command", kOrdControlCommand,
       [&](CameraHandle h) { return api.Control_Command(h, telegram, 7, answer, 16); },
       {A(telegram), 7, A(answer), 16}},
      {"Set_Timeouts", kOrdSetTimeouts, [&](CameraHandle h) { return api.Set_Timeouts(h, &timeouts, 12); },
       {A(&timeouts), 12}},
      {"Get_Generation_Count", kOrdGetGenerationCount,
       [&](CameraHandle h) { return api.Get_Generation_Count(h, &word); }, {A(&word)}},
      {"Get_Image_Queued", kOrdGetImageQueued,
       [&](CameraHandle h) { return api.Get_Image_Queued(h, 500, 2, 3, 3, 4, buffer, 64); },
       {500, 2, 3, 3, 4, A(buffer), 64}},
      {"Set_Image_Buffer", kOrdSetImageBuffer,
       [&](CameraHandle h) { return api.Set_Image_Buffer(h, 0x77, -1, 0, 0, 5, buffer, 64, &word); },
       {0x77, ~uint64_t{0}, 0, 0, 5, A(buffer), 64, A(&word)}},
      {"Cancel_Images", kOrdCancelImages, [&](CameraHandle h) { return api.Cancel_Images(h); }, {}},
      {"Get_Pending_Buffer", kOrdGetPendingBuffer,
       [&](CameraHandle h) { return api.Get_Pending_Buffer(h, &word2); }, {A(&word2)}},
      {"Get_Transfer_Parameters", kOrdGetTransferParameters,
       [&](CameraHandle h) { return api.Get_Transfer_Parameters(h, &transfer, 36); },
       {A(&transfer), 36}},
      {"Set_Transfer_Parameters", kOrdSetTransferParameters,
       [&](CameraHandle h) { return api.Set_Transfer_Parameters(h, &transfer, 32); },
       {A(&transfer), 32}},
      {"Set_Image_Parameters", kOrdSetImageParameters,
       [&](CameraHandle h) { return api.Set_Image_Parameters(h, &image, 16); }, {A(&image), 16}},
      {"Set_Image_Transfer_Mode", kOrdSetImageTransferMode,
       [&](CameraHandle h) { return api.Set_Image_Transfer_Mode(h, &mode, 48); }, {A(&mode), 48}},
      {"Get_Image_Transfer_Mode", kOrdGetImageTransferMode,
       [&](CameraHandle h) { return api.Get_Image_Transfer_Mode(h, &mode, 47); }, {A(&mode), 47}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (auto [handle, library, result] :
         {std::tuple{h0, kGen2, 0x0C0DE002u}, std::tuple{h1, kGen1, 0x0C0DE001u}}) {
      mark = Mark();
      EXPECT_EQ(row.call(handle), result);
      calls = CallsSince(mark);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].library, library);
      EXPECT_EQ(calls[0].ordinal, row.ordinal);
      EXPECT_EQ(calls[0].args[0], A(handle));
      for (size_t k = 0; k < row.args.size(); ++k) EXPECT_EQ(calls[0].args[k + 1], row.args[k]) << k;
    }
    // A handle that no open camera has is refused here.
    mark = Mark();
    EXPECT_EQ(row.call(H(0x20020)), kErrDeviceNotAvailable);
    EXPECT_EQ(row.call(nullptr), kErrDeviceNotAvailable);
    EXPECT_TRUE(CallsSince(mark).empty());
  }

  // The driver and trace functions are answered here and reach no library.
  mark = Mark();
  EXPECT_EQ(api.Driver_Status_Info(h0), 0u);
  EXPECT_EQ(api.Get_Byterate_Data(h1), 0u);
  EXPECT_EQ(api.Set_Driver_Event(h0, 5), 0u);
  EXPECT_EQ(api.Camera_Debug_Info(h1), 0u);
  EXPECT_EQ(api.Save_Protocol(h0, buffer, &word), 0u);
  EXPECT_EQ(api.Set_Protocol(h1, 1, &word), 0u);
  EXPECT_EQ(api.Get_Protocol(h0, &word, &word2), 0u);
  EXPECT_TRUE(CallsSince(mark).empty());
}

TEST_F(Dispatch, NumbersFrom20AndNullPointersLoadNothing) {
  for (OpenWord number : {20u, 0x100u, 0xFFFFFFFFu}) {
    CameraHandle h = H(1);
    EXPECT_EQ(Api().Open_Cam_Ext(number, &h, nullptr), kErrDeviceNotAvailable) << number;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Api().Open_Cam_Ext(number, nullptr, nullptr), kErrDeviceNotAvailable);
    EXPECT_EQ(Api().Check_Device_Availability(number), kErrDeviceNotAvailable);
  }
  EXPECT_EQ(Api().Open_Cam_Ext(0, nullptr, nullptr), kErrBadArgument);
  EXPECT_EQ(Api().Close_Cam(nullptr), kErrBadArgument);
  EXPECT_EQ(Gen2().loads + Gen1().loads, 0u);
  EXPECT_EQ(Mark(), 0u);
}

TEST_F(Dispatch, ALibraryAnswering0x80322001WithoutCamerasIsFreedAtOnce) {
  Gen2().cameras = 0b001;
  Gen1().cameras = 0b010;
  // Number 1 is a Gen1 camera: VX3_GigE2 has none open and goes.
  CameraHandle h1 = Open(1);
  EXPECT_EQ(Gen2().loaded, 0);
  EXPECT_EQ(Gen1().loaded, 1);
  // Nothing is loaded again while VX3_GigE1 stays; it keeps its camera.
  CameraHandle h = nullptr;
  EXPECT_EQ(Api().Open_Cam_Ext(0, &h, nullptr), kErrInvalidCameraNumber);
  EXPECT_EQ(Gen2().loads, 1u);
  EXPECT_EQ(Gen1().loaded, 1);
  // Other failures are the library's, passed on; they free nothing.
  Gen1().openFailure = kErrDeviceOpened;
  EXPECT_EQ(Api().Open_Cam_Ext(3, &h, nullptr), kErrDeviceOpened);
  EXPECT_EQ(Gen1().loaded, 1);

  // After the last close the next open loads both again: now VX3_GigE2 has
  // a camera open and stays when it fails, VX3_GigE1 has none and goes.
  ASSERT_EQ(Api().Close_Cam(&h1), 0u);
  EXPECT_EQ(Gen1().loaded, 0);
  const CameraHandle h0 = Open(0);
  EXPECT_EQ(Gen2().loads, 2u);
  EXPECT_EQ(Gen1().loads, 2u);
  Gen1().openFailure = 0;
  EXPECT_EQ(Api().Open_Cam_Ext(2, &h, nullptr), kErrInvalidCameraNumber);
  EXPECT_EQ(Gen2().loaded, 1);
  EXPECT_EQ(Gen1().loaded, 0);
  EXPECT_EQ(Api().Cancel_Images(h0), 0u);
}

TEST_F(Dispatch, TheLastCloseFreesBothLibraries) {
  Gen2().cameras = 0b011;
  Gen1().cameras = 0b100;
  CameraHandle h0 = Open(0), h1 = Open(1), h2 = Open(2);
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
  EXPECT_EQ(h0, nullptr);  // VX3_GigE2 clears the caller's handle
  EXPECT_EQ(Api().Close_Cam(&h2), 0u);
  EXPECT_EQ(h2, H(0x10010));  // VX3_GigE1 leaves it
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 2);
  // The closed camera's handle is not known any more.
  uint32_t mark = Mark();
  EXPECT_EQ(Api().Close_Cam(&h2), kErrDeviceNotAvailable);
  EXPECT_EQ(Api().Cancel_Images(h2), kErrDeviceNotAvailable);
  EXPECT_TRUE(CallsSince(mark).empty());

  EXPECT_EQ(Api().Close_Cam(&h1), 0u);
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 0);
  EXPECT_EQ(Gen2().openAtUnload + Gen1().openAtUnload, 0u);
  // Loaded again by the next open.
  h2 = Open(2);
  EXPECT_EQ(Gen2().loads, 2u);
  EXPECT_EQ(Gen1().loads, 2u);
  EXPECT_EQ(Gen2().loaded, 0);  // it answered 0x80322001 without a camera
}

TEST_F(Dispatch, AReopenGoesToTheOwnerAndIsCountedOnce) {
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b11;
  CameraHandle h0 = Open(0);  // VX3_GigE2's
  Gen2().cameras = 0;         // a second open would now fail there
  uint32_t mark = Mark();
  CameraHandle again = nullptr;
  ASSERT_EQ(Api().Open_Cam_Ext(0, &again, nullptr), 0u);
  EXPECT_EQ(again, h0);
  std::vector<DoubleCall> calls = CallsSince(mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].library, kGen2);

  // A slot held by VX3_GigE2 is never offered to VX3_GigE1.
  mark = Mark();
  CameraHandle wrong = H(0x999);
  EXPECT_EQ(Api().Open_Cam_Ext(0, &wrong, nullptr), kErrHandleMismatch);
  EXPECT_EQ(CallsSince(mark).size(), 1u);

  // Counted once: one close frees the libraries.
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 0);
}

// A camera whose close fails may still be running in its library.
TEST_F(Dispatch, AFailedCloseKeepsTheCameraAndItsLibrary) {
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  CameraHandle h0 = Open(0);
  CameraHandle h1 = Open(1);
  EXPECT_EQ(Api().Close_Cam(&h1), 0u);
  Gen2().closeFailure = kErrTimeout;
  EXPECT_EQ(Api().Close_Cam(&h0), kErrTimeout);
  EXPECT_EQ(Gen2().loaded, 1);
  EXPECT_EQ(Gen1().loaded, 1);
  // Still reachable, and still the slot's.
  Gen2().callResult = 0x0C0DE002;
  EXPECT_EQ(Api().Cancel_Images(h0), 0x0C0DE002u);
  CameraHandle again = nullptr;
  ASSERT_EQ(Api().Open_Cam_Ext(0, &again, nullptr), 0u);
  EXPECT_EQ(again, h0);
  // The close can be tried again; then both go.
  Gen2().closeFailure = 0;
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 0);
  EXPECT_EQ(Gen2().openAtUnload, 0u);
}

TEST_F(Dispatch, AnOldHandleInAFreeSlotIsNotMatched) {
  Gen2().cameras = 0b110;
  Gen1().cameras = 0b001;
  const CameraHandle gen2Camera = Open(1);
  CameraHandle h0 = Open(0);  // VX3_GigE1's
  const CameraHandle old = h0;
  ASSERT_EQ(Api().Close_Cam(&h0), 0u);
  // VX3_GigE2 hands out the same value for another camera.
  Gen2().nextHandle = reinterpret_cast<uintptr_t>(old);
  const CameraHandle h2 = Open(2);
  ASSERT_EQ(h2, old);
  Gen1().callResult = 0x0C0DE001;
  Gen2().callResult = 0x0C0DE002;
  uint32_t mark = Mark();
  EXPECT_EQ(Api().Cancel_Images(old), 0x0C0DE002u);
  std::vector<DoubleCall> calls = CallsSince(mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].library, kGen2);
  EXPECT_EQ(Api().Cancel_Images(gen2Camera), 0x0C0DE002u);
}

TEST_F(Dispatch, CheckDeviceAvailabilityForwardsOnlyCameraNumbers) {
  // Before the first open no library is there to ask.
  EXPECT_EQ(Api().Check_Device_Availability(0), kErrDeviceNotAvailable);
  Gen2().cameras = 0b0001;
  Gen1().cameras = 0b0110;
  CameraHandle h0 = Open(0);
  CameraHandle h1 = Open(1);
  uint32_t mark = Mark();
  // Open slots: the owning library with the slot's number.
  EXPECT_EQ(Api().Check_Device_Availability(0), 0u);
  EXPECT_EQ(Api().Check_Device_Availability(1), 0u);
  // A free slot: VX3_GigE2, then VX3_GigE1, with the number asked for.
  EXPECT_EQ(Api().Check_Device_Availability(2), 0u);
  EXPECT_EQ(Api().Check_Device_Availability(7), kErrDeviceNotAvailable);
  ASSERT_EQ(Api().Close_Cam(&h1), 0u);
  EXPECT_EQ(Api().Check_Device_Availability(1), 0u);  // free again; VX3_GigE1 still has it
  EXPECT_EQ(Api().Check_Device_Availability(20), kErrDeviceNotAvailable);

  std::vector<std::pair<uint32_t, uint64_t>> asked;
  for (const DoubleCall& c : CallsSince(mark))
    if (c.ordinal == kOrdCheckDeviceAvailability) asked.emplace_back(c.library, c.args[0]);
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {kGen2, 0}, {kGen1, 1}, {kGen2, 2}, {kGen1, 2}, {kGen2, 7}, {kGen1, 7}, {kGen2, 1}, {kGen1, 1}};
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(Gen1().badNumbers + Gen2().badNumbers, 0u);
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
}

TEST_F(Dispatch, CameraErrorAndMessageLogAreTheLibrariesOred) {
  // Nothing loaded: nothing to ask.
  EXPECT_EQ(Api().Get_Camera_Error(), 0u);
  EXPECT_EQ(Api().Enable_Message_Log(1, "x.log"), 0u);
  Api().Enable_Error_Messages(7, nullptr);
  EXPECT_EQ(Mark(), 0u);

  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  CameraHandle h0 = Open(0);
  CameraHandle h1 = Open(1);
  Gen2().cameraError = 0x80001000;
  Gen1().cameraError = 0x00000101;
  EXPECT_EQ(Api().Get_Camera_Error(), 0x80001101u);
  Gen2().messageLogResult = kErrMessageLog;
  EXPECT_EQ(Api().Enable_Message_Log(1, "x.log"), kErrMessageLog);
  Gen2().messageLogResult = 0;
  Gen1().messageLogResult = 0x80000001;
  EXPECT_EQ(Api().Enable_Message_Log(0, nullptr), 0x80000001u);

  // Error messages go to both with the same flags and callback.
  const ErrorMessageCallback callback = [](const char*) {};
  const uint32_t mark = Mark();
  Api().Enable_Error_Messages(5, callback);
  std::vector<DoubleCall> calls = CallsSince(mark);
  ASSERT_EQ(calls.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].library, i == 0 ? kGen2 : kGen1);
    EXPECT_EQ(calls[i].args[0], 5u);
    EXPECT_EQ(calls[i].args[1], reinterpret_cast<uintptr_t>(callback));
  }

  // With one library left only its value counts.
  EXPECT_EQ(Api().Close_Cam(&h1), 0u);
  Gen2().cameras = 0;
  CameraHandle h = nullptr;
  EXPECT_EQ(Api().Open_Cam_Ext(3, &h, nullptr), kErrInvalidCameraNumber);  // frees VX3_GigE1
  EXPECT_EQ(Gen1().loaded, 0);
  EXPECT_EQ(Api().Get_Camera_Error(), 0x80001000u);
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
}

TEST_F(Dispatch, UnloadingTheDispatcherFreesBothLibraries) {
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  const CameraHandle h0 = Open(0);
  Open(1);
  dispatcher_.Free();
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 0);
  // Their cameras were left to them to close.
  EXPECT_EQ(Gen2().openAtUnload, 1u);
  EXPECT_EQ(Gen1().openAtUnload, 1u);
  // Loaded again, it starts with every slot free.
  ASSERT_EQ(dispatcher_.Load(), gige::InterfaceLibrary::LoadResult::Complete);
  EXPECT_EQ(Api().Cancel_Images(h0), kErrDeviceNotAvailable);
  EXPECT_EQ(Gen2().loaded + Gen1().loaded, 0);
}

// LOADGIGE1 in GIGECONTROL switches VX3_GigE1 off when it starts with '0';
// the file is read once per process.
struct SwitchCase {
  const char* name;
  const char* value;  // null: no parameter file
  bool gen1;
};
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class Gen1Switch : public DispatcherTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Gen1Switch, DecidesWhetherVX3GigE1IsLoaded) {
  const bool gen1 = GetParam().gen1;
  if (GetParam().value) WriteLoadGige1(GetParam().value);
  Gen2().cameras = 0b01;
  Gen1().cameras = 0b10;
  CameraHandle h0 = Open(0);
  EXPECT_EQ(Gen1().loaded, gen1 ? 1 : 0);
  CameraHandle h1 = nullptr;
  EXPECT_EQ(Api().Open_Cam_Ext(1, &h1, nullptr), gen1 ? 0u : kErrInvalidCameraNumber);
  Gen2().cameraError = 0x100;
  Gen1().cameraError = 0x001;
  EXPECT_EQ(Api().Get_Camera_Error(), gen1 ? 0x101u : 0x100u);
  Gen2().callResult = 0x0C0DE002;
  Gen1().callResult = 0x0C0DE001;
  EXPECT_EQ(Api().Cancel_Images(h0), 0x0C0DE002u);
  EXPECT_EQ(Api().Cancel_Images(h1), gen1 ? 0x0C0DE001u : kErrDeviceNotAvailable);
  if (gen1) {
    ASSERT_EQ(Api().Close_Cam(&h1), 0u);
  }
  ASSERT_EQ(Api().Close_Cam(&h0), 0u);

  // Rewritten, the file is not read again.
  WriteLoadGige1(gen1 ? "0" : "1");
  h0 = Open(0);
  EXPECT_EQ(Gen1().loaded, gen1 ? 1 : 0);
  EXPECT_EQ(Gen1().loads, gen1 ? 2u : 0u);
  EXPECT_EQ(Api().Close_Cam(&h0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, Gen1Switch,
                         ::testing::Values(SwitchCase{"Zero", "0", false},
                                           SwitchCase{"ZeroX1", "0x1", false},
                                           SwitchCase{"One", "1", true}, SwitchCase{"Empty", "", true},
                                           SwitchCase{"X0", "x0", true},
                                           SwitchCase{"NoFile", nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gigetest
