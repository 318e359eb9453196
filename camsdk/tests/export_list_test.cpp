// The export list of VX3_Cam: the whole camera API with its fixed ordinals
// (applications bind it by ordinal too), and every line of VX3_Cam.def
// checked against it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "vx3_cam_def.inc"  // kDefText: the .def file's text

namespace {

// One row of the reference list that both tests read. The first test checks the list in itself,
// the second holds the .def text against it, so a wrong row here shows up as a wrong line there.
struct Export {
  // Rows stand in rising order without gaps, so row i, counted from zero, has ordinal i + 1. A new
  // function belongs at the end with the next number, and the count of 225 in the first test has
  // to follow; a row put in between would move the ordinals behind it.
  uint16_t ordinal;
  const char* name;
};

// Ordinals 1..225, family by family.
constexpr Export kCameraApi[] = {
    // telegram pass-through and error texts
    {1, "OLK_ControlCommandCall"},
    {2, "OLK_GetErrorTextSDK"},
    {3, "OLK_GetErrorText"},
    // open and close
    {4, "OLK_OpenCamera"},
    {5, "OLK_OpenCameraEx"},
    {6, "OLK_CloseCamera"},
    {7, "OLK_ResetLib"},
    {8, "OLK_EnableInterface"},
    // buffers and image waiting
    {9, "OLK_AllocateBuffer"},
    {10, "OLK_FreeBuffer"},
    {11, "OLK_GetBuffer"},
    {12, "OLK_GetBufferStatus"},
    {13, "OLK_AddBuffer"},
    {14, "OLK_AddBufferEx"},
    {15, "OLK_AddBufferExtern"},
    {16, "OLK_CancelImages"},
    {17, "OLK_RemoveBuffer"},
    {18, "OLK_GetPendingBuffer"},
    {19, "OLK_WaitforBuffer"},
    // log
    {20, "OLK_LogFile"},
    // general camera functions
    {21, "OLK_GetCameraType"},
    {22, "OLK_GetGeneral"},
    {23, "OLK_GetCameraHealthStatus"},
    {24, "OLK_GetTemperature"},
    {25, "OLK_GetCameraName"},
    {26, "OLK_GetInfoString"},
    {27, "OLK_GetFirmwareInfo"},
    {28, "OLK_GetBatteryStatus"},
    {29, "OLK_GetFanControlParameters"},
    {30, "OLK_SetFanControlParameters"},
    {31, "OLK_GetPowerSaveMode"},
    {32, "OLK_SetPowerSaveMode"},
    {33, "OLK_GetCameraSetup"},
    {34, "OLK_SetCameraSetup"},
    {35, "OLK_InitiateSelftestProcedure"},
    {36, "OLK_ReadHeadEEProm"},
    {37, "OLK_WriteHeadEEProm"},
    {38, "OLK_RebootCamera"},
    {39, "OLK_ResetSettingsToDefault"},
    // interface and transfer
    {40, "OLK_SetTimeouts"},
    {41, "OLK_GetTransferParameter"},
    {42, "OLK_SetTransferParameter"},
    {43, "OLK_SetTransferParametersAuto"},
    {44, "OLK_CheckDeviceAvailability"},
    {45, "OLK_GetDeviceStatus"},
    {46, "OLK_GetGigEIPAddress"},
    {47, "OLK_SetGigEIPAddress"},
    // recording
    {48, "OLK_ArmCamera"},
    {49, "OLK_GetRecordingState"},
    {50, "OLK_SetRecordingState"},
    {51, "OLK_GetStorageMode"},
    {52, "OLK_SetStorageMode"},
    {53, "OLK_GetRecorderSubmode"},
    {54, "OLK_SetRecorderSubmode"},
    {55, "OLK_GetAcquireMode"},
    {56, "OLK_SetAcquireMode"},
    {57, "OLK_GetAcquireModeEx"},
    {58, "OLK_SetAcquireModeEx"},
    {59, "OLK_GetAcquireControl"},
    {60, "OLK_SetAcquireControl"},
    {61, "OLK_GetAcqEnblSignalStatus"},
    {62, "OLK_GetTimestampMode"},
    {63, "OLK_SetTimestampMode"},
    {64, "OLK_GetRecordStopEvent"},
    {65, "OLK_SetRecordStopEvent"},
    {66, "OLK_StopRecord"},
    {67, "OLK_SetDateTime"},
    {68, "OLK_GetRecordingStruct"},
    {69, "OLK_SetRecordingStruct"},
    // storage
    {70, "OLK_GetCameraRamSize"},
    {71, "OLK_GetCameraRamSegmentSize"},
    {72, "OLK_SetCameraRamSegmentSize"},
    {73, "OLK_ClearRamSegment"},
    {74, "OLK_GetActiveRamSegment"},
    {75, "OLK_SetActiveRamSegment"},
    {76, "OLK_GetMaxNumberOfImagesInSegment"},
    {77, "OLK_GetCompressionMode"},
    {78, "OLK_SetCompressionMode"},
    {79, "OLK_GetStorageStruct"},
    {80, "OLK_SetStorageStruct"},
    // modulation (FLIM)
    {81, "OLK_GetFlimModulationParameter"},
    {82, "OLK_SetFlimModulationParameter"},
    {83, "OLK_GetFlimPhaseSequenceParameter"},
    {84, "OLK_SetFlimPhaseSequenceParameter"},
    {85, "OLK_GetFlimImageProcessingFlow"},
    {86, "OLK_SetFlimImageProcessingFlow"},
    {87, "OLK_GetFlimMasterModulationFrequency"},
    {88, "OLK_SetFlimMasterModulationFrequency"},
    {89, "OLK_GetFlimRelativePhase"},
    {90, "OLK_SetFlimRelativePhase"},
    // sensor
    {91, "OLK_GetSensorFormat"},
    {92, "OLK_SetSensorFormat"},
    {93, "OLK_GetROI"},
    {94, "OLK_SetROI"},
    {95, "OLK_GetBinning"},
    {96, "OLK_SetBinning"},
    {97, "OLK_GetPixelRate"},
    {98, "OLK_SetPixelRate"},
    {99, "OLK_GetConversionFactor"},
    {100, "OLK_SetConversionFactor"},
    {101, "OLK_GetDoubleImageMode"},
    {102, "OLK_SetDoubleImageMode"},
    {103, "OLK_GetADCOperation"},
    {104, "OLK_SetADCOperation"},
    {105, "OLK_GetIRSensitivity"},
    {106, "OLK_SetIRSensitivity"},
    {107, "OLK_GetCoolingSetpointTemperature"},
    {108, "OLK_SetCoolingSetpointTemperature"},
    {109, "OLK_GetCoolingSetpoints"},
    {110, "OLK_GetOffsetMode"},
    {111, "OLK_SetOffsetMode"},
    {112, "OLK_GetNoiseFilterMode"},
    {113, "OLK_SetNoiseFilterMode"},
    {114, "OLK_GetDSNUAdjustMode"},
    {115, "OLK_SetDSNUAdjustMode"},
    {116, "OLK_InitDSNUAdjustment"},
    {117, "OLK_GetCDIMode"},
    {118, "OLK_SetCDIMode"},
    {119, "OLK_GetLookupTableInfo"},
    {120, "OLK_GetActiveLookupTable"},
    {121, "OLK_SetActiveLookupTable"},
    {122, "OLK_LoadLookupTable"},
    {123, "OLK_GetBayerMultiplier"},
    {124, "OLK_SetBayerMultiplier"},
    {125, "OLK_GetColorCorrectionMatrix"},
    {126, "OLK_GetIntensifiedGatingMode"},
    {127, "OLK_SetIntensifiedGatingMode"},
    {128, "OLK_GetIntensifiedMCP"},
    {129, "OLK_SetIntensifiedMCP"},
    {130, "OLK_GetSensorDarkOffset"},
    {131, "OLK_GetSensorStruct"},
    {132, "OLK_SetSensorStruct"},
    {133, "OLK_GetSizes"},
    // timing
    {134, "OLK_GetDelayExposureTime"},
    {135, "OLK_SetDelayExposureTime"},
    {136, "OLK_GetDelayExposureTimeTable"},
    {137, "OLK_SetDelayExposureTimeTable"},
    {138, "OLK_GetTriggerMode"},
    {139, "OLK_SetTriggerMode"},
    {140, "OLK_ForceTrigger"},
    {141, "OLK_GetCameraBusyStatus"},
    {142, "OLK_GetExpTrigSignalStatus"},
    {143, "OLK_GetPowerDownMode"},
    {144, "OLK_SetPowerDownMode"},
    {145, "OLK_GetUserPowerDownTime"},
    {146, "OLK_SetUserPowerDownTime"},
    {147, "OLK_GetCOCRuntime"},
    {148, "OLK_GetFPSExposureMode"},
    {149, "OLK_SetFPSExposureMode"},
    {150, "OLK_GetModulationMode"},
    {151, "OLK_SetModulationMode"},
    {152, "OLK_GetFrameRate"},
    {153, "OLK_SetFrameRate"},
    {154, "OLK_GetCameraSynchMode"},
    {155, "OLK_SetCameraSynchMode"},
    {156, "OLK_GetImageTiming"},
    {157, "OLK_GetFastTimingMode"},
    {158, "OLK_SetFastTimingMode"},
    {159, "OLK_GetSensorSignalStatus"},
    {160, "OLK_GetCmosLineTiming"},
    {161, "OLK_SetCmosLineTiming"},
    {162, "OLK_GetCmosLineExposureDelay"},
    {163, "OLK_SetCmosLineExposureDelay"},
    {164, "OLK_GetHWLEDSignal"},
    {165, "OLK_SetHWLEDSignal"},
    {166, "OLK_GetIntensifiedLoopCount"},
    {167, "OLK_SetIntensifiedLoopCount"},
    {168, "OLK_GetTimingStruct"},
    {169, "OLK_SetTimingStruct"},
    // image and segment
    {170, "OLK_GetBitAlignment"},
    {171, "OLK_SetBitAlignment"},
    {172, "OLK_GetHotPixelCorrectionMode"},
    {173, "OLK_SetHotPixelCorrectionMode"},
    {174, "OLK_ReadHotPixelList"},
    {175, "OLK_WriteHotPixelList"},
    {176, "OLK_ClearHotPixelList"},
    {177, "OLK_DoWhiteBalance"},
    {178, "OLK_GetColorSettings"},
    {179, "OLK_SetColorSettings"},
    {180, "OLK_GetMetaDataMode"},
    {181, "OLK_SetMetaDataMode"},
    {182, "OLK_GetInterfaceOutputFormat"},
    {183, "OLK_SetInterfaceOutputFormat"},
    {184, "OLK_PlayImagesFromSegmentHDSDI"},
    {185, "OLK_GetPlayPositionHDSDI"},
    {186, "OLK_GetSegmentImageSettings"},
    {187, "OLK_GetNumberOfImagesInSegment"},
    {188, "OLK_GetSegmentStruct"},
    {189, "OLK_GetImageStruct"},
    // user-interface port and lens adapter
    {190, "OLK_GetUserInterfaceInfo"},
    {191, "OLK_GetUserInterfaceSettings"},
    {192, "OLK_SetUserInterfaceSettings"},
    {193, "OLK_SendDataToUserInterface"},
    {194, "OLK_ReceiveDataFromUserInterface"},
    {195, "OLK_UserInterfaceCommand"},
    {196, "OLK_InitLensControl"},
    {197, "OLK_CloseLensControl"},
    {198, "OLK_CleanupLensControl"},
    {199, "OLK_GetAperture"},
    {200, "OLK_SetAperture"},
    {201, "OLK_GetApertureF"},
    {202, "OLK_SetApertureF"},
    {203, "OLK_GetLensFocus"},
    {204, "OLK_SetLensFocus"},
    {205, "OLK_SendBirgerCommandTimeout"},
    {206, "OLK_SendBirgerCommand"},
    {207, "OLK_GetDataFromBirger"},
    // image reads, metadata and soft ROI
    {208, "OLK_GetImage"},
    {209, "OLK_GetImageEx"},
    {210, "OLK_GetMetaData"},
    {211, "OLK_GetMetaDataExtern"},
    {212, "OLK_EnableSoftROI"},
    {213, "OLK_GetAPIManagement"},
    // interface image parameters and transfer mode
    {214, "OLK_SetImageParameters"},
    {215, "OLK_CamLinkSetImageParameters"},
    {216, "OLK_GetImageTransferMode"},
    {217, "OLK_SetImageTransferMode"},
    // camera description
    {218, "OLK_GetCameraDescription"},
    {219, "OLK_GetCameraDescriptionEx"},
    // hardware I/O signals
    {220, "OLK_GetHWIOSignalCount"},
    {221, "OLK_GetHWIOSignalDescriptor"},
    {222, "OLK_GetHWIOSignal"},
    {223, "OLK_SetHWIOSignal"},
    {224, "OLK_GetHWIOSignalTiming"},
    {225, "OLK_SetHWIOSignalTiming"},
};

// The expected number rises with every row, whether the row matched or not. A single wrong ordinal
// therefore gives a single failure, while a row left out in the middle makes every later row fail:
// without ordinal 3, the row with 4 meets an expected 3, the row with 5 an expected 4, and so on.
TEST(ExportList, TheCameraApiHas225NamesAtOrdinals1To225) {
  std::set<std::string> names;
  uint16_t expected = 1;
  for (const Export& e : kCameraApi) {
    EXPECT_EQ(e.ordinal, expected++) << e.name;
    // insert reports false in second when the name is already in the set, so a name copied to a
    // second ordinal is found here and printed.
    EXPECT_TRUE(names.insert(e.name).second) << e.name << " twice";
  }
  // Rows missing at the end leave the running number correct for all that remain, so only the
  // total can show them. A repeated name also lowers it, because the set holds it once.
  EXPECT_EQ(names.size(), 225u);
}

// The check runs from the .def to the table and not back: a function of the table that has no line
// in the .def does not fail here. What must hold is that each line has a known ordinal, that the
// name fits it and that no ordinal comes twice.
TEST(ExportList, EveryLineOfTheDefNamesItsOrdinalsFunction) {
  std::map<uint16_t, std::string> api;
  // A repeated ordinal would overwrite the earlier name in the map; the first test rules that out
  // by its running number.
  for (const Export& e : kCameraApi) api[e.ordinal] = e.name;
  std::istringstream def(kDefText);
  std::string line;
  // The whole line must fit: blanks in front, a name of word characters, blanks, then @ and
  // digits. An indented OLK_OpenCamera followed by @4 gives the name in group 1 and 4 in group 2.
  // A line without indentation, with a renaming by an equals sign or with a keyword behind the
  // ordinal does not fit and ends the test.
  const std::regex exportLine(R"(\s+(\w+)\s+@(\d+)\s*)");
  // Ordinals already met in the .def, kept apart from the map because the map holds the table's
  // ordinals from the start.
  std::set<uint16_t> ordinals;
  // Set by the EXPORTS line, so that an export line standing before it is refused even if its form
  // is right.
  bool inExports = false;
  int exports = 0;
  while (std::getline(def, line)) {
    // getline cuts at the line feed only, so text with Windows line ends keeps a carriage return.
    // It has to go before the tests below, or an empty line would not count as empty and EXPORTS
    // would not compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The empty test comes first because line[0] needs a character to look at. A comment counts
    // only with its semicolon in the first column. rfind with position 0 can match only at the
    // start of the line, so it is a test for the prefix.
    if (line.empty() || line[0] == ';' || line.rfind("LIBRARY ", 0) == 0) continue;
    if (line == "EXPORTS") {
      inExports = true;
      continue;
    }
    std::smatch m;
    // An assertion, because the groups read below have no content without a match. It also stops
    // at the first line that is not understood, so nothing in the text is passed over in silence.
    ASSERT_TRUE(inExports && std::regex_match(line, m, exportLine)) << "not an export line: " << line;
    // The pattern allows only digits in group 2, so stoi has a number to read. The cast brings it
    // to the key type of the map and the set.
    const auto ordinal = static_cast<uint16_t>(std::stoi(m[2]));
    // For an ordinal the table does not have, such as 226, operator[] adds an empty name. The
    // pattern needs at least one character for the name, so the comparison then fails as it
    // should.
    EXPECT_EQ(m[1].str(), api[ordinal]) << "at @" << ordinal;
    // The name check alone would pass a line that is repeated exactly; this finds it.
    EXPECT_TRUE(ordinals.insert(ordinal).second) << "@" << ordinal << " twice";
    ++exports;
  }
  // With an empty text, or one that ends after EXPORTS, the loop would check nothing and the test
  // would pass, so at least one export line is required.
  EXPECT_GT(exports, 0);
}

}  // namespace
