// The caller structures of the user-interface port and of the lens adapter
// behind it. Fields other than the interface number and the two settings
// bytes that the lens initialisation sets are the camera's, passed through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camsdk {

// The port's description (GET_USER_INTERFACE_INFO). The answer's fields in
// order; from the 48-byte block on they lie two bytes further on than in the
// answer.
struct strUserInterfaceInfo {
  uint16_t wSize;  // 144
  uint16_t wReserved;
  uint16_t wInterfaceID;  // the number later telegrams pass as the interface
  uint16_t wInfoWord[2];
  uint8_t ucInfoByte[4];
  uint16_t wAlign;
  uint8_t ucInfoBlock[48];
  uint32_t dwInfo1;
  uint16_t wInfo2;
  uint16_t wAlign2;
  uint32_t dwInfo3;
  uint16_t wInfoWords[9];
  uint8_t ucReserved[50];
};
static_assert(offsetof(strUserInterfaceInfo, ucInfoBlock) == 16 && offsetof(strUserInterfaceInfo, dwInfo1) == 64 &&
              offsetof(strUserInterfaceInfo, wInfo2) == 68 && offsetof(strUserInterfaceInfo, dwInfo3) == 72 &&
              offsetof(strUserInterfaceInfo, wInfoWords) == 76 && sizeof(strUserInterfaceInfo) == 144);

// The port's settings (GET/SET_USER_INTERFACE_SETTINGS), each field at its
// telegram offset.
struct strUserInterfaceSettings {
  uint16_t wSize;  // 64
  uint16_t wReserved;
  uint16_t wInterfaceID;
  uint8_t ucSettingByte[2];  // the lens initialisation sets 1 and 3
  uint32_t dwSetting1;
  uint8_t ucSettingByte2[2];
  uint16_t wSetting2;
  uint32_t dwSetting3;
  uint16_t wSettingWords[4];
  uint8_t ucReserved[36];
};
static_assert(offsetof(strUserInterfaceSettings, ucSettingByte) == 6 &&
              offsetof(strUserInterfaceSettings, dwSetting1) == 8 &&
              offsetof(strUserInterfaceSettings, wSetting2) == 14 &&
              offsetof(strUserInterfaceSettings, dwSetting3) == 16 &&
              offsetof(strUserInterfaceSettings, wSettingWords) == 20 && sizeof(strUserInterfaceSettings) == 64);

// An adapter reply parsed: the command code (first character of the echo in
// the high byte), the data type and the data.
struct strBirgerData {
  uint16_t wCommand;
  uint16_t wReserved;
  int32_t lDataType;  // -1 none, 0 text, 1 four u16, 2 four s16, 3 four u32, 4 four s32 (seven for "gs")
  union {
    char szText[128];
    uint16_t wData[4];
    int16_t sData[4];
    uint32_t dwData[32];
    int32_t lData[32];
  };
};
static_assert(offsetof(strBirgerData, lDataType) == 4 && offsetof(strBirgerData, szText) == 8 &&
              sizeof(strBirgerData) == 136);

// The lens behind an adapter as the lens functions keep it.
struct strLens {
  uint16_t wSize;  // 324
  uint16_t wHardwareVersion;
  uint16_t wBootVersion;
  uint16_t wSerialNumber;
  char szLensText[48];
  uint32_t dwReserved;
  uint32_t dwLensFlags;  // kLensFlag...
  uint32_t dwInitCount;
  uint32_t dwFMin;  // F-number x 10
  uint32_t dwApertureSteps;
  uint32_t dwFMax;
  uint32_t dwZoomMin;  // mm
  uint32_t dwZoomMax;
  uint32_t dwReserved2;
  uint32_t dwFocalLength;
  uint32_t dwFNumberTable[50];  // entry 0 dwFMin, entry dwApertureSteps dwFMax
  uint32_t dwLensFocalLength;   // of "lc", to see a lens change
  int32_t lFocusMin;
  int32_t lFocusMax;
  int32_t lFocusPos;
  int32_t lFocusLast;
  uint16_t wApertureStep;
  uint16_t wApertureStepLast;
  uint32_t dwFNumber;
};
static_assert(offsetof(strLens, szLensText) == 8 && offsetof(strLens, dwLensFlags) == 60 &&
              offsetof(strLens, dwFMin) == 68 && offsetof(strLens, dwFocalLength) == 92 &&
              offsetof(strLens, dwFNumberTable) == 96 && offsetof(strLens, dwLensFocalLength) == 296 &&
              offsetof(strLens, lFocusPos) == 308 && offsetof(strLens, wApertureStep) == 316 &&
              offsetof(strLens, dwFNumber) == 320 && sizeof(strLens) == 324);

constexpr uint32_t kLensFlagApertureLearned = 0x01;
constexpr uint32_t kLensFlagLensPresent = 0x02;
constexpr uint32_t kLensFlagNoAperture = 0x04;
constexpr uint32_t kLensFlagManualFocus = 0x08;
constexpr uint32_t kLensFlagNoLens = 0x10;

// The lens handle: one per initialised adapter, with its three blocks.
struct strLensControl {
  uint16_t wSize;
  strUserInterfaceInfo* pstrUserInterfaceInfo;
  strUserInterfaceSettings* pstrUserInterfaceSettings;
  strLens* pstrLens;
  void* hCamera;
};

constexpr int32_t kBirgerNoData = -1;
constexpr int32_t kBirgerText = 0;
constexpr int32_t kBirgerWords = 1;
constexpr int32_t kBirgerShorts = 2;
constexpr int32_t kBirgerDwords = 3;
constexpr int32_t kBirgerLongs = 4;

// Status bits of the lens functions, and the setters' relative flag.
constexpr uint32_t kLensStatusManualFocus = 0x00000008;
constexpr uint32_t kLensStatusFocusAtEnd = 0x00100000;
constexpr uint32_t kLensStatusChanged = 0x00200000;
constexpr uint32_t kLensStatusNewLens = 0x00400000;
constexpr uint32_t kLensRelative = 0x1000;

}  // namespace camsdk
