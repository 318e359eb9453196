// The camera telegram wrappers: one function per command that the library
// sends on its own behalf. Each builds one telegram, hands it to
// Control_Command, copies its fields out of the answer and assigns a status
// text: the wrapper's log name and ", OK", or ", error 0x%x, com 0x%x,
// Text: " with the result and the command code (at most 99 characters).
//
// The result is Control_Command's, except that an answer shorter than the
// wrapper's answer fails with 0x8032200C. On failure the outputs are cleared
// or kept as each wrapper says. The wrappers keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/interface_api.h"

namespace gige1 {

using gige2::CameraHandle;

// Values the library itself sends.
constexpr uint16_t kLibraryStreamPort = 9499;
constexpr uint16_t kLibraryPayloadSize = 1460;
constexpr uint32_t kLibraryPixelType = 0x01100007;

// Record sizes of the record wrappers.
constexpr size_t kImageTransferModeRecord = 33;
constexpr size_t kCameraTypeRecord = 18;
constexpr size_t kSegmentImageSettingsRecord = 23;
constexpr size_t kCameraDescriptionRecord = 153;
constexpr size_t kCameraNameLength = 40;  // at most, without the terminator

uint32_t MESSAGE_OLK_ImageRequest(CameraHandle handle, std::string* status);
uint32_t MESSAGE_OLK_ReadImagesFromSegment(CameraHandle handle, uint16_t segment, uint32_t firstImage,
                                           uint32_t lastImage, std::string* status);
// The 9-byte form (time-out and heartbeat port); refused, the 7-byte form.
uint32_t MESSAGE_OLK_Set_Heartbeat(CameraHandle handle, uint16_t timeoutMs, uint16_t port, std::string* status);
uint32_t MESSAGE_OLK_Get_Heartbeat(CameraHandle handle, uint16_t* timeoutMs, std::string* status);  // kept
uint32_t MESSAGE_OLK_Set_StreamPort(CameraHandle handle, uint16_t port, std::string* status);
uint32_t MESSAGE_OLK_Get_StreamPort(CameraHandle handle, uint16_t* port, std::string* status);  // kept
uint32_t MESSAGE_OLK_Set_PayloadSize(CameraHandle handle, uint16_t bytes, std::string* status);
uint32_t MESSAGE_OLK_Get_PayloadSize(CameraHandle handle, uint16_t* bytes, std::string* status);  // kept
uint32_t MESSAGE_OLK_PixelType(CameraHandle handle, uint32_t pixelType, std::string* status);
uint32_t MESSAGE_OLK_Get_PixelType(CameraHandle handle, uint32_t* pixelType, std::string* status);  // kept
uint32_t MESSAGE_OLK_Set_PacketDelay(CameraHandle handle, uint32_t delay, std::string* status);
uint32_t MESSAGE_OLK_BurstMode(CameraHandle handle, uint8_t on, std::string* status);
uint32_t MESSAGE_OLK_Set_LED(CameraHandle handle, uint8_t value, uint16_t second, std::string* status);
// Bytes 4..31 of the caller's 33-byte image-transfer-mode record.
uint32_t MESSAGE_OLK_Set_Image_Transfer_Mode(CameraHandle handle, const uint8_t* record, std::string* status);
uint32_t MESSAGE_OLK_Get_Image_Transfer_Mode(CameraHandle handle, uint8_t* record, std::string* status);  // cleared
uint32_t MESSAGE_OLK_Get_CLConfig(CameraHandle handle, uint32_t* value, uint8_t* byte8, uint8_t* byte9,
                                  uint8_t* byte10, std::string* status);  // cleared
uint32_t MESSAGE_OLK_CancelImageTransfer(CameraHandle handle, std::string* status);
// The name, always terminated inside the buffer (size > 0); kept on failure.
uint32_t MESSAGE_OLK_GetCameraName(CameraHandle handle, char* name, size_t size, std::string* status);
uint32_t MESSAGE_OLK_GetCameraType(CameraHandle handle, uint8_t* record, std::string* status);  // cleared
uint32_t MESSAGE_OLK_Set_CommandTimeout(CameraHandle handle, uint32_t timeoutMs, std::string* status);
uint32_t MESSAGE_OLK_GetRecordingState(CameraHandle handle, uint16_t* state, std::string* status);  // cleared
uint32_t MESSAGE_OLK_GetBaudrate(CameraHandle handle, uint32_t* baudrate, std::string* status);     // cleared
uint32_t MESSAGE_OLK_GetActiveRamSegment(CameraHandle handle, uint16_t* segment, std::string* status);  // cleared
uint32_t MESSAGE_OLK_GetSegmentImageSettings(CameraHandle handle, uint16_t segment, uint8_t* record,
                                             std::string* status);  // cleared
uint32_t MESSAGE_OLK_GetDoubleImgMode(CameraHandle handle, uint16_t* mode, std::string* status);  // cleared
uint32_t MESSAGE_OLK_ArmCamera(CameraHandle handle, std::string* status);
uint32_t MESSAGE_OLK_GetROI(CameraHandle handle, uint16_t* x0, uint16_t* y0, uint16_t* x1, uint16_t* y1,
                            std::string* status);  // cleared
uint32_t MESSAGE_OLK_GetCameraDescription(CameraHandle handle, uint8_t* record, std::string* status);  // cleared

}  // namespace gige1
