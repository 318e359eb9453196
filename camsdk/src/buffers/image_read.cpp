/*
 * GetImage and GetImageEx share one path: CheckedRead validates handle, segment and number, then
 * ReadImage sizes the request and has the interface library write straight into the numbered
 * buffer. GetImageEx first stores an image size in the buffer's record, where later calls on that
 * number find it; GetImage relies on the stored size and is refused while it is 0. GetMetaData
 * locates the block behind the pixels of such a buffer and passes it to GetMetaDataExtern, which
 * packs it in place and copies it out.
 */
#include "buffers/image_read.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "buffers/buffers.h"
#include "buffers/request_size.h"
#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "os/wire.h"
#include "record/camera_record.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

constexpr uint32_t kReadMode = 0x00010001u;
// Set in word 1 of a block once its bytes are packed, and masked out again in the caller's copy.
constexpr uint16_t kConvertedMark = 0xC000;
constexpr const char* kMeta = "OLK_GetMetaData";

// Pixels take whole bytes: 2048 x 1000 at 14 bits gives (14 + 7) / 8 = 2 bytes each, so 4096000.
// The product is formed in 64 bits and saturates, because a wrapped value would look like a small
// image and pass the size check in ReadImage.
uint32_t SetImageSize(strOLKBuf& b, uint16_t xRes, uint16_t yRes, uint16_t bitPerPixel) {
  return b.dwImageSize =
             static_cast<uint32_t>(std::min<uint64_t>(uint64_t{xRes} * yRes * ((bitPerPixel + 7u) / 8u), UINT32_MAX));
}

uint32_t ReadImage(strCamera& camera, const char* function, uint16_t segment, uint32_t first, uint32_t last,
                   int16_t number) {
  strOLKBuf& b = camera.apiManager.olkBuf[number];
  if (!(b.dwStatusDll & kBufAllocated) || !b.pBuffer)
    return Refuse(function, "CheckBuffer availability", err::kBufferNotAvailable);
  constexpr const char* kExternal = "Buffer allocated externally: Please call OLK_GetImageEx!";
  if (b.dwImageSize == 0) return Refuse(function, kExternal, err::kCommonBufferSmall);
  uint64_t size = ImageRequestSize(camera, RequestKind::Read, segment, b.dwImageSize);
  // Both ends count and the range may run backwards: 5 to 8 and 8 to 5 are each 4 images. The + 1
  // is done in 64 bits, so even the full 32-bit range does not wrap to 0.
  if (last != first) size *= uint64_t{last > first ? last - first : first - last} + 1;
  // Passing this check also means that size fits 32 bits, which the cast in the Get_Image_Queued
  // call depends on.
  if (size > b.dwBufferSize) return Refuse(function, kExternal, err::kCommonBufferSmall);
  if (!InterfaceCameraOpen(camera)) return RefuseClosedInterface(function);
  strAPIManager& m = camera.apiManager;
  const uint32_t result = m.functions.Get_Image_Queued(m.hIfCamera, 0, segment, static_cast<int32_t>(first),
                                                       static_cast<int32_t>(last), kReadMode, b.pBuffer,
                                                       static_cast<uint32_t>(size));
  if (TheLog().IsOpen()) {
    const std::string h = PointerText(m.hIfCamera);
    const auto* words = static_cast<const uint8_t*>(b.pBuffer);
    if (result == 0)
      LogF(0,
           "OLK_GetImage Handle: %s Seg %d 1stImg %d LastImg %d BufNr %d Requ.Size %d ImgSize %d Buffer Size %d OK "
           "%X\r\nData %04X %04X %04X ...\r\n",
           h.c_str(), segment, static_cast<int>(first), static_cast<int>(last), number, static_cast<int>(size),
           static_cast<int>(b.dwImageSize), static_cast<int>(b.dwBufferSize), result, os::wire::GetLe16(words),
           size >= 4 ? os::wire::GetLe16(words + 2) : 0, size >= 6 ? os::wire::GetLe16(words + 4) : 0);
    else
      LogF(static_cast<int32_t>(result),
           "OLK_GetImage Handle: %s Seg %d 1stImg %d LastImg %d BufNr %d Requ.Size %d ImgSize %d Buffer Size %d "
           "---Error %X\r\n\r\n",
           h.c_str(), segment, static_cast<int>(first), static_cast<int>(last), number, static_cast<int>(size),
           static_cast<int>(b.dwImageSize), static_cast<int>(b.dwBufferSize), result);
  }
  return result;
}

// Returns the camera with *code untouched, or null with the refusal in *code. The number must pass
// here before anyone indexes olkBuf with it, as GetImageEx does right after.
strCamera* CheckedRead(const void* handle, const char* function, uint16_t segment, int16_t number, uint32_t* code) {
  strCamera* camera = CheckedCamera(handle, function);
  if (!camera) *code = err::kHandleInvalid;
  else if (segment < 1 || segment > 4)
    *code = Refuse(function, "CheckSegmentNumber", err::kWrongParameter);
  else if (number < 0 || number >= kBufferNumbers)
    *code = Refuse(function, "CheckBufferNumber", err::kBufferNumberRange);
  else
    return camera;
  return nullptr;
}

// The block's offset in its buffer for the transfer mode.
uint64_t MetaDataOffset(const strAPIManager& m, const strOLKBuf& b) {
  switch (m.wTxMode) {
    case 1:
    case 2:
      return b.dwImageSize / 8;
    case 3:
      return uint64_t{b.dwImageSize} / 2 * 3;
    case 4:
    case 5:
      return uint64_t{m.wTxWidth} * m.wTxHeight;
    default:
      return b.dwImageSize;
  }
}

uint16_t Word(const uint8_t* block, size_t k) { return os::wire::GetLe16(block + 2 * k); }
void SetWord(uint8_t* block, size_t k, uint16_t v) { os::wire::PutLe16(block + 2 * k, v); }

// Steps over every second byte, so the parity of from picks the half of each little-endian word: 0
// tests the low bytes, 1 the high bytes. count is in bytes, not words.
bool AnyByte(const uint8_t* block, size_t from, size_t count) {
  for (size_t i = from; i < count; i += 2)
    if (block[i]) return true;
  return false;
}

// LSB-aligned pixels carry a byte per word in the low byte: moved to the high
// byte unless the block was converted already.
void ShiftLsbAligned(uint8_t* block, uint16_t length) {
  // A set high byte means that the data is not in the low bytes alone, and word 0 must equal the
  // expected length. With length 64 the words start 0x0040, 0x0000 and become 0x4000, 0x0000.
  // Without these tests a second call on the same block would shift its data away.
  if (AnyByte(block, 1, length) || Word(block, 0) != length || (Word(block, 1) & 0xF000) == kConvertedMark) return;
  for (size_t k = 0; k < length; ++k) SetWord(block, k, static_cast<uint16_t>(Word(block, k) << 8));
}

}  // namespace

uint32_t GetImage(const void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number) {
  uint32_t code = 0;
  strCamera* camera = CheckedRead(handle, "OLK_GetImage", segment, number, &code);
  return camera ? ReadImage(*camera, "OLK_GetImage", segment, first, last, number) : code;
}

uint32_t GetImageEx(const void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number,
                    uint16_t xRes, uint16_t yRes, uint16_t bitPerPixel) {
  uint32_t code = 0;
  strCamera* camera = CheckedRead(handle, "OLK_GetImageEx", segment, number, &code);
  if (!camera) return code;
  (void)SetImageSize(camera->apiManager.olkBuf[number], xRes, yRes, bitPerPixel);
  return ReadImage(*camera, "OLK_GetImageEx", segment, first, last, number);
}

uint32_t GetMetaData(const void* handle, int16_t number, void* metaData) {
  strCamera* camera = CheckedCamera(handle, kMeta);
  if (!camera) return err::kHandleInvalid;
  if (number < 0 || number >= kBufferNumbers) return Refuse(kMeta, "CheckBufferNumber", err::kBufferNumberRange);
  const strOLKBuf& b = camera->apiManager.olkBuf[number];
  if (!(b.dwStatusDll & kBufAllocated) || !b.pBuffer)
    return Refuse(kMeta, "CheckBuffer availability", err::kBufferNotAvailable);
  // Without bit 0 no metadata lines are requested with the image, so the bytes at the offset would
  // be something else.
  if (!(camera->recording.wMetaDataMode & 1)) {
    TheLog().Write(static_cast<int32_t>(err::kOptionNotAvailable), "---OLK_GetMetaData is not enabled.\r\n");
    if (TheLog().IsOpen())
      LogF(static_cast<int32_t>(err::kOptionNotAvailable), "Handle:  %s\r\nOLK_GetMetaData error %x.\r\n\r\n",
           PointerText(camera->apiManager.hIfCamera).c_str(), err::kOptionNotAvailable);
    return err::kOptionNotAvailable;
  }
  const uint64_t offset = MetaDataOffset(camera->apiManager, b);
  // The factor 2 is there because the unpacked block spends a 16-bit word on each metadata byte; a
  // wMetaDataSize of 64 needs 128 bytes behind the offset.
  if (offset + 2ull * camera->recording.wMetaDataSize > b.dwBufferSize)
    return Refuse(kMeta, "Check pointer and/or buffer.", err::kCommonBufferSmall);
  return GetMetaDataExtern(handle, static_cast<uint8_t*>(b.pBuffer) + offset, metaData);
}

// Changes the block itself, so the memory must be writable and, while unpacked, hold 2 *
// wMetaDataSize bytes; there is no size argument to check that against. A repeated call finds the
// packed form and copies it again.
uint32_t GetMetaDataExtern(const void* handle, void* block, void* metaData) {
  const strCamera* camera = CheckedCamera(handle, kMeta);
  if (!camera) return err::kHandleInvalid;
  if (!block || !metaData) return Refuse(kMeta, "Check pointer and/or buffer.", err::kMemoryInvalid);
  auto* out = static_cast<uint8_t*>(metaData);
  // Read before anything is written: wSize is the caller's capacity, and the memset below wipes
  // it.
  const uint16_t wSize = os::wire::GetLe16(out);
  constexpr const char* kTooSmall = "Size is too small. Set wSize parameter in struct!";
  if (wSize == 0) return Refuse(kMeta, kTooSmall, err::kBufferTooSmall);
  auto* b = static_cast<uint8_t*>(block);
  const uint16_t length = camera->recording.wMetaDataSize;
  if (camera->image.wBitAlignment == 1) ShiftLsbAligned(b, length);
  // An unpacked block has its data in the high bytes only, so one non-zero low byte marks it as
  // packed.
  const bool packed = AnyByte(b, 0, length);
  // The block starts with its own length. Unpacked, the low byte sits in the top of word 0 and the
  // high byte in the top of word 1: 0x4000, 0x0000 gives 0x0040, which is 64. A mismatch with the
  // recorded length means that no usable block is there.
  const uint16_t found =
      packed ? Word(b, 0) : static_cast<uint16_t>((Word(b, 1) & 0xFF00) | (Word(b, 0) >> 8));
  if (found != length) return Refuse(kMeta, "Got zero length. Check availability", err::kOptionNotAvailable);
  if (length == 0) return Refuse(kMeta, kTooSmall, err::kBufferTooSmall);
  if (!packed)
    for (size_t k = 0; k < length; ++k) b[k] = b[2 * k + 1];
  SetWord(b, 1, static_cast<uint16_t>(Word(b, 1) | kConvertedMark));
  std::memset(out, 0, wSize);
  // The shorter side wins. A wSize of 80 with 64 bytes of metadata leaves the last 16 zero; a
  // wSize of 40 gets the first 40. The copy overwrites the first word with the block's length, so
  // wSize is put back afterwards.
  std::memcpy(out, b, std::min<size_t>(wSize, length));
  os::wire::PutLe16(out, wSize);
  if (wSize >= 4) SetWord(out, 1, static_cast<uint16_t>(Word(out, 1) & ~kConvertedMark));
  return 0;
}

uint32_t GetAPIManagement(const void* handle, uint16_t* flags, strAPIManager* manager) {
  constexpr const char* kFunction = "OLK_GetAPIManagement";
  if (!flags) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  *flags = 0;
  // *flags is already 0 here, so a caller with a bad handle does not read a stale value.
  const strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  const strAPIManager& m = camera->apiManager;
  *flags = m.wAPIManagementFlags;
  if (manager) {
    struct Field {
      size_t offset, size;
    };
    // Only these members are handed out; the rest of the caller's structure, wSize included, keeps
    // its contents. The wSoftROIX0 entry takes four values in one copy and so depends on the
    // members behind it staying adjacent.
    static constexpr Field kFields[] = {
        {offsetof(strAPIManager, wCameraNumber), sizeof m.wCameraNumber},
        {offsetof(strAPIManager, hIfCamera), sizeof m.hIfCamera},
        {offsetof(strAPIManager, wAPIManagementFlags), sizeof m.wAPIManagementFlags},
        {offsetof(strAPIManager, wCameraNumAtInterface), sizeof m.wCameraNumAtInterface},
        {offsetof(strAPIManager, wIfType), sizeof m.wIfType},
        {offsetof(strAPIManager, dwTransferParam), sizeof m.dwTransferParam},
        {offsetof(strAPIManager, wSoftROIX0), 4 * sizeof m.wSoftROIX0},
        {offsetof(strAPIManager, wIfVersion), sizeof m.wIfVersion},
    };
    const size_t reach = manager->wSize;
    auto* to = reinterpret_cast<uint8_t*>(manager);
    const auto* from = reinterpret_cast<const uint8_t*>(&m);
    // A field is copied whole or not at all: one that ends past wSize is skipped, and the loop
    // goes on because the table need not be in offset order.
    for (const Field& f : kFields)
      if (f.offset + f.size <= reach) std::memcpy(to + f.offset, from + f.offset, f.size);
  }
  if (TheLog().IsOpen())
    LogF(0, "Handle:  %s\r\nOLK_GetAPIManagement: %x.\r\n", PointerText(m.hIfCamera).c_str(), *flags);
  return 0;
}

}  // namespace camsdk
