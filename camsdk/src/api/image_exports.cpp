// Exports: the image functions.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "image/hot_pixels.h"
#include "image/image.h"
#include "image/segments.h"
#include "rows/rows.h"

using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

// Offers the image calls: bit alignment, hot pixels, colour, metadata mode, output format,
// playback and segment data. Those that match a single command run its row through RunCommand,
// with In for values sent and Out for pointers filled from the answer. Those with structures or
// arrays go to a camsdk function instead. One call also gathers its separate pointers into an
// array before it passes them on.
CAMSDK_FN OLK_GetBitAlignment(void* handle, uint16_t* alignment) {
  return RunCommand(rows::kGetBitAlignment, handle, {Out(alignment)});
}

CAMSDK_FN OLK_SetBitAlignment(void* handle, uint16_t alignment) {
  return RunCommand(rows::kSetBitAlignment, handle, {In(alignment)});
}

CAMSDK_FN OLK_GetHotPixelCorrectionMode(void* handle, uint16_t* mode) {
  return RunCommand(rows::kGetHotPixelCorrectionMode, handle, {Out(mode)});
}

CAMSDK_FN OLK_SetHotPixelCorrectionMode(void* handle, uint16_t mode) {
  return RunCommand(rows::kSetHotPixelCorrectionMode, handle, {In(mode)});
}

// Mixes widths: list is a 16-bit word, the two values after it are 32-bit, and the entries stand
// in the order of the parameters.
CAMSDK_FN OLK_ClearHotPixelList(void* handle, uint16_t list, uint32_t first, uint32_t second) {
  return RunCommand(rows::kClearHotPixelList, handle, {In(list), In(first), In(second)});
}

CAMSDK_FN OLK_DoWhiteBalance(void* handle, uint16_t mode, uint16_t* params, uint16_t count) {
  return camsdk::DoWhiteBalance(handle, mode, params, count);
}

CAMSDK_FN OLK_GetColorSettings(void* handle, camsdk::strColorSet* settings) {
  return camsdk::GetColorSettings(handle, settings);
}

CAMSDK_FN OLK_SetColorSettings(void* handle, camsdk::strColorSet* settings) {
  return camsdk::SetColorSettings(handle, settings);
}

// Reads back three values with one command; size and version are also returned by the setter
// below.
CAMSDK_FN OLK_GetMetaDataMode(void* handle, uint16_t* mode, uint16_t* size, uint16_t* version) {
  return RunCommand(rows::kGetMetaDataMode, handle, {Out(mode), Out(size), Out(version)});
}

// Sends and receives in one command: mode goes out, while size and version are filled from the
// answer, so a caller who has just set the mode needs no second call to learn them.
CAMSDK_FN OLK_SetMetaDataMode(void* handle, uint16_t mode, uint16_t* size, uint16_t* version) {
  return RunCommand(rows::kSetMetaDataMode, handle, {In(mode), Out(size), Out(version)});
}

// Reading goes through a camsdk function, whereas the setter below runs its command row directly;
// a change to one route does not reach the other.
CAMSDK_FN OLK_GetInterfaceOutputFormat(void* handle, uint16_t* interface, uint16_t* format, uint16_t* reserved1,
                                       uint16_t* reserved2) {
  return camsdk::GetInterfaceOutputFormat(handle, interface, format, reserved1, reserved2);
}

// The two reserved words are sent as the caller gave them, not replaced by zero.
CAMSDK_FN OLK_SetInterfaceOutputFormat(void* handle, uint16_t interface, uint16_t format, uint16_t reserved1,
                                       uint16_t reserved2) {
  return RunCommand(rows::kSetInterfaceOutputFormat, handle, {In(interface), In(format), In(reserved1), In(reserved2)});
}

// Four 16-bit words come first and three 32-bit ones after them; the list has to keep this order.
CAMSDK_FN OLK_PlayImagesFromSegmentHDSDI(void* handle, uint16_t word1, uint16_t word2, uint16_t word3, uint16_t word4,
                                         uint32_t dword1, uint32_t dword2, uint32_t dword3) {
  return RunCommand(rows::kPlayImagesFromSegmentHDSDI, handle,
                    {In(word1), In(word2), In(word3), In(word4), In(dword1), In(dword2), In(dword3)});
}

CAMSDK_FN OLK_GetPlayPositionHDSDI(void* handle, uint16_t* status, uint32_t* position) {
  return RunCommand(rows::kGetPlayPositionHDSDI, handle, {Out(status), Out(position)});
}

// size is passed by value, while valid and maximum are pointers; x and y are two separate arrays,
// not one array of pairs.
CAMSDK_FN OLK_ReadHotPixelList(void* handle, uint16_t list, uint16_t size, uint16_t* valid, uint16_t* maximum,
                               uint16_t* x, uint16_t* y) {
  return camsdk::ReadHotPixelList(handle, list, size, valid, maximum, x, y);
}

// One count serves both x and y, so each array has to hold at least that many entries.
CAMSDK_FN OLK_WriteHotPixelList(void* handle, uint16_t list, uint16_t count, uint16_t* x, uint16_t* y) {
  return camsdk::WriteHotPixelList(handle, list, count, x, y);
}

CAMSDK_FN OLK_GetSegmentImageSettings(void* handle, uint16_t segment, uint16_t* xRes, uint16_t* yRes,
                                      uint16_t* binHorz, uint16_t* binVert, uint16_t* roiX0, uint16_t* roiY0,
                                      uint16_t* roiX1, uint16_t* roiY1) {
  // The array holds the caller's pointers, not values, so results written through it arrive in the
  // caller's variables. The position is the only thing that tells the entries apart: index 2 is
  // binHorz and index 4 is roiX0, for example. It lives on this stack frame and is valid only
  // until the call returns.
  uint16_t* const settings[8] = {xRes, yRes, binHorz, binVert, roiX0, roiY0, roiX1, roiY1};
  return camsdk::GetSegmentImageSettings(handle, segment, settings);
}

CAMSDK_FN OLK_GetNumberOfImagesInSegment(void* handle, uint16_t segment, uint32_t* valid, uint32_t* maximum) {
  return camsdk::GetNumberOfImagesInSegment(handle, segment, valid, maximum);
}

CAMSDK_FN OLK_GetSegmentStruct(void* handle, uint16_t segment, camsdk::strSegment* structure) {
  return camsdk::GetSegmentStruct(handle, segment, structure);
}

CAMSDK_FN OLK_GetImageStruct(void* handle, camsdk::strImage* structure) {
  return camsdk::GetImageStruct(handle, structure);
}
