/*
 * Manages a camera's table of image buffers: gives a slot memory and an event, queues it with the
 * interface library and reports how far it has got. AllocateBuffer checks a request and settles
 * its size, then AllocateNew or Reallocate fills the slot; AddBuffer queues it, and
 * GetBufferStatus or WaitforBuffer reads its event and status words. Slot state lives in the
 * camera's olkBuf array, while the process-wide buffer list decides whether a slot's address may
 * still be used. A buffer therefore has to be allocated before it can be queued or waited for, and
 * freeing it ends both.
 */
#include "buffers/buffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffers/added_buffers.h"
#include "buffers/buffer_list.h"
#include "buffers/request_size.h"
#include "camsdk/camera_structs.h"
#include "camsdk/error_code.h"
#include "channel/command_channel.h"
#include "frame/frame.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "sensor/sensor.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

constexpr const char* kAllocate = "OLK_AllocateBuffer";
// Masks the 16 status bits that are wiped when a buffer is reallocated, queued or reported by
// WaitforBuffer; the upper 16 survive the mask. For instance 0x80008000 becomes 0x80000000.
constexpr uint32_t kLowHalf = 0x0000FFFFu;
constexpr uint32_t kQueueMode = 0x00010001u;
constexpr uint16_t kIfFireWire = 1;
constexpr uint32_t kPage = 0x1000;

std::string P(const void* p) { return PointerText(p); }
// Interface and event handles are stored as integers, so they need this overload to be printed
// like pointers.
std::string P(uintptr_t p) { return PointerText(reinterpret_cast<const void*>(p)); }

// Has to pass before a number is used as an index into olkBuf; it refuses -1 as well, which
// AllocateBuffer treats as a request for a new slot.
bool NumberInRange(int16_t number) { return number >= 0 && number < kBufferNumbers; }

// The size lines of a caller buffer that does not take the request.
uint32_t RefuseCallerSize() {
  TheLog().Write(static_cast<int32_t>(err::kMemoryInvalid),
                 "---OLK_AllocateBuffer Check pointer. Size does not fit to *wBuf.");
  for (const char* line : {"   If meta data mode is enabled the buffer has to be x*y*2 + metasize.",
                           "   Whereas metasize is: x*2 for wMetaDataSize < x.",
                           "   x*2*(wMetaDataSize / x) for wMetaDataSize % x == 0",
                           "   x*2*(wMetaDataSize + 1 / x) for wMetaDataSize % x != 0\r\n"})
    TheLog().Write(static_cast<int32_t>(err::kMemoryInvalid), line);
  return err::kMemoryInvalid;
}

// Caller memory is not rounded up for this interface, so a size that is not a multiple of 0x1000
// ends here. The lines tell the log's reader how to work out a fitting size.
uint32_t RefuseFireWireSize() {
  for (const char* line :
       {"---OLK_AllocateBuffer CheckSizeParameter 4k", " if size % 0x1000 == 0 -> size = xres * yres * 2 + 0x1000",
        " if size % 0x1000 != 0 -> size = ((xres * yres * 2)/0x1000 + 2) * 0x1000",
        " If meta data mode is enabled the buffer has to be x*y*2 + metasize.",
        " Whereas metasize is: x*2 for wMetaDataSize < x.", " x*2*(wMetaDataSize / x) for wMetaDataSize % x == 0",
        " x*2*(wMetaDataSize + 1 / x) for wMetaDataSize % x != 0", " After this the following condition must be met:",
        " if size % 0x1000 == 0 -> size = xres * yres * 2 + metasize + 0x1000",
        " if size % 0x1000 != 0 -> size = ((xres * yres * 2 + metasize)/0x1000 + 2) * 0x1000\r\n"})
    TheLog().Write(static_cast<int32_t>(err::kCommonBufferSmall), line);
  return err::kCommonBufferSmall;
}

// The size to allocate: the given one, with SDK memory and metadata on plus
// the metadata rounded up to whole lines of x 16-bit pixels.
uint64_t SizeToAllocate(const strCamera& camera, uint32_t size, bool sdkMemory, uint16_t x) {
  // Works in 64 bits, so adding metadata to a size near the 32-bit limit does not wrap;
  // AllocateBuffer tests the limit afterwards.
  uint64_t n = size;
  const strRecording& r = camera.recording;
  // A width of 0 is left out because the line count below divides by x.
  if (sdkMemory && (r.wMetaDataMode & 1) && x) {
    // With x = 2048 and a metadata size of 3000, (3000 + 2047) / 2048 gives 2 lines, which adds 2
    // * 2048 * 2 = 8192 bytes. Any metadata size below x, 0 included, counts as one line.
    const uint64_t lines = r.wMetaDataSize < x ? 1 : (r.wMetaDataSize + x - 1u) / x;
    n += 2ull * x * lines;
  }
  return n;
}

// Leaves at least one full page beyond the data: 8192 is page-aligned and becomes 12288, while
// 5000 becomes 1 * 4096 + 2 * 4096 = 12288.
uint64_t RoundForFireWire(uint64_t n) { return n % kPage ? n / kPage * kPage + 2 * kPage : n + kPage; }

// Tells the two kinds of event apart by their behaviour: after one set, an auto-reset event
// satisfies a single wait and the second finds it cleared, while a manual-reset event satisfies
// both. The zero timeouts keep the probe from blocking.
bool IsAutoResetEvent(os::Handle event) {
  os::SetEvent(event);
  const bool first = os::WaitForSingleObject(event, 0) == os::kWaitObject0;
  const bool second = os::WaitForSingleObject(event, 0) == os::kWaitObject0;
  return first && !second;
}

// Looks through all slots of this camera. Free slots hold the event 0, so they cannot match the
// non-zero handle that TakeEvent passes in.
bool EventTaken(const strAPIManager& m, os::Handle event) {
  return std::any_of(std::begin(m.olkBuf), std::end(m.olkBuf), [&](const strOLKBuf& b) { return b.hEvent == event; });
}

// The given event checked and probed, or a manual-reset one created; 0 after
// a refusal (already logged, *code set).
os::Handle TakeEvent(const strAPIManager& m, os::Handle given, strOLKBuf& b, uint32_t* code) {
  // The reset doubles as a validity test: a handle that cannot be reset is not refused but falls
  // through to the creation of a new event, which the caller gets back through *event.
  if (given && os::ResetEvent(given)) {
    if (EventTaken(m, given)) {
      *code = Refuse(kAllocate, "EventAssignment. Event is already assigned.", err::kEventAssigned);
      return 0;
    }
    // An auto-reset event is accepted with a warning. The status functions poll the event with a
    // wait, and such a wait would use up the signal.
    if (IsAutoResetEvent(given)) {
      TheLog().Write(-1, "Warning: OLK_AllocateBuffer Passed in event is set to auto reset. This avoids further "
                         "checking in OLK_GetBufferStatus.");
      TheLog().Write(-1, "         Please use manual reset event. Validating with OLK_GetBufferStatus is mandatory "
                         "in case more than");
      TheLog().Write(-1, "         one buffer is used and you get more than one buffer in signaled state after "
                         "WaitForMultipleObjects call.\r\n");
    }
    return given;
  }
  const os::Handle created = os::CreateEvent(true, false, nullptr);
  if (!created) {
    *code = Refuse(kAllocate, "BufferAllocation", err::kNoMemory);
    return 0;
  }
  // Marks the event as the SDK's, so that CloseSdkEvent closes it later; an event from the
  // application lacks this flag and stays open.
  b.dwStatusDll |= kBufSdkEvent;
  return created;
}

// Leaves hEvent and the flag as they are. The caller must clear both afterwards, otherwise the
// next call would close the same handle twice.
void CloseSdkEvent(strOLKBuf& b) {
  if ((b.dwStatusDll & kBufSdkEvent) && b.hEvent) os::CloseHandle(b.hEvent);
}

void LogAllocated(const strAPIManager& m, int16_t number, const strOLKBuf& b) {
  // Returns early so that no text is formatted for a closed log.
  if (!TheLog().IsOpen()) return;
  LogF(0, "OLK_AllocateBuffer Handle: %s BufNr %d Addr. %s Size %d Event %s Buf.Stat. %x", P(m.hIfCamera).c_str(),
       number, P(b.pBuffer).c_str(), static_cast<int>(b.dwBufferSize), P(b.hEvent).c_str(), b.dwStatusDll);
  TheLog().Write(0, "OK\r\n\r\n");
}

// The settled request as AllocateBuffer hands it on. By then size fits into 32 bits, which the
// casts to dwBufferSize rely on.
struct AllocationRequest {
  uint64_t size;       // n
  uint32_t imageSize;  // x * y * 2
  void* caller;        // null: SDK memory
};

// Gives an occupied slot new memory while keeping its number and its event. SDK memory is
// recommitted for an SDK request and released when caller memory replaces it; earlier caller
// memory is just let go, as it belongs to the application. The refusals come before the first
// change, so a refused request leaves the slot as it was, whereas a failed allocation empties it.
uint32_t Reallocate(strCamera& camera, int16_t number, const AllocationRequest& r, void** buffer) {
  strAPIManager& m = camera.apiManager;
  strOLKBuf& b = m.olkBuf[number];
  if (!IsListedBuffer(b.pBuffer)) return Refuse(kAllocate, "CheckBuffer availability", err::kBufferNotAvailable);
  const bool oldSdk = (b.dwStatusDll & kBufCallerMemory) == 0;
  // Passing the slot's present caller address again is allowed and works as a change of size; an
  // address listed for some other buffer is refused, because two slots would then share memory.
  if (r.caller && r.caller != b.pBuffer && IsListedBuffer(r.caller))
    return Refuse(kAllocate,
                  "BufferAssignment. wBuf is already in list.\r\nCall FreeBuffer first before allocating again",
                  err::kBufferAssigned);
  (void)RemoveListedBuffer(b.pBuffer);
  void* memory = r.caller;
  if (!memory) memory = oldSdk ? RecommitBufferMemory(b.pBuffer, r.size) : CommitBufferMemory(r.size);
  else if (oldSdk)
    ReleaseBufferMemory(b.pBuffer);
  // The old memory is no longer the slot's at this point, and an old SDK block has been released,
  // so there is nothing to go back to. The slot is emptied together with its SDK event, and its
  // number becomes free for a new allocation.
  if (!memory) {
    CloseSdkEvent(b);
    b.pBuffer = nullptr;
    b.dwBufferSize = 0;
    b.hEvent = 0;
    b.dwStatusDll = 0;
    if (m.wAllocatedBuffers) --m.wAllocatedBuffers;
    *buffer = nullptr;
    return Refuse(kAllocate, "BufferAllocation", err::kNoMemory);
  }
  // Clears the full size, in caller memory too: earlier contents are lost, and the block must
  // really be as large as the size that was given.
  std::memset(memory, 0, r.size);
  b.pBuffer = memory;
  b.dwBufferSize = static_cast<uint32_t>(r.size);
  // An image size of 0 marks memory whose layout the SDK did not work out. AddBuffer refuses such
  // a buffer until AddBufferEx has supplied the dimensions.
  b.dwImageSize = r.caller ? 0 : r.imageSize;
  // Ownership is decided afresh by this request, so the old flag goes before the new one may be
  // set. FreeBuffer relies on it to know whether to release the memory.
  b.dwStatusDll &= ~(kLowHalf | kBufCallerMemory);
  if (r.caller) b.dwStatusDll |= kBufCallerMemory;
  (void)AddListedBuffer(memory, r.caller ? BufferMemory::Caller : BufferMemory::Sdk);
  *buffer = memory;
  LogAllocated(m, number, b);
  return 0;
}

// Fills the lowest free slot. The event is obtained first and the memory second, so each later
// failure has to undo the event. The three outputs are written at the end, after every check has
// passed, so a refused call leaves the caller's variables untouched.
uint32_t AllocateNew(strCamera& camera, int16_t* number, const AllocationRequest& r, void** buffer,
                     os::Handle* event) {
  strAPIManager& m = camera.apiManager;
  if (m.wAllocatedBuffers > 15) return Refuse(kAllocate, "CheckBuffer availability", err::kBuffersExhausted);
  // A null address is what marks a slot as free, which is why each path that empties a slot has to
  // clear pBuffer.
  const auto free = std::find_if(std::begin(m.olkBuf), std::end(m.olkBuf),
                                 [](const strOLKBuf& b) { return b.pBuffer == nullptr; });
  if (free == std::end(m.olkBuf))
    return Refuse(kAllocate, "CheckBuffer availability. No more buffer available.", err::kBuffersExhausted);
  const auto n = static_cast<int16_t>(free - std::begin(m.olkBuf));
  strOLKBuf& b = *free;
  // Must come before TakeEvent, which adds the SDK event flag to this word; clearing it later
  // would lose the ownership of the event.
  b.dwStatusDll = 0;
  uint32_t code = 0;
  const os::Handle e = TakeEvent(m, *event, b, &code);
  if (!e) return code;
  b.hEvent = e;
  void* memory = r.caller;
  // The event is already in the slot here, so it is closed if the SDK made it and the slot is put
  // back to its empty state.
  if (memory && IsListedBuffer(memory)) {
    CloseSdkEvent(b);
    b.hEvent = 0;
    b.dwStatusDll = 0;
    return Refuse(kAllocate,
                  "BufferAssignment. wBuf is already in list.\r\nCall FreeBuffer first before allocating again",
                  err::kBufferAssigned);
  }
  if (!memory) memory = CommitBufferMemory(r.size);
  if (!memory) {
    CloseSdkEvent(b);
    b.hEvent = 0;
    b.dwStatusDll = 0;
    return Refuse(kAllocate, "BufferAllocation", err::kNoMemory);
  }
  std::memset(memory, 0, r.size);
  if (r.caller) b.dwStatusDll |= kBufCallerMemory;
  b.pBuffer = memory;
  b.dwBufferSize = static_cast<uint32_t>(r.size);
  b.dwImageSize = r.caller ? 0 : r.imageSize;
  b.dwStatusDll |= kBufAllocated;
  b.wSize = sizeof(strOLKBuf);
  (void)AddListedBuffer(memory, r.caller ? BufferMemory::Caller : BufferMemory::Sdk);
  m.wAllocatedBuffers = static_cast<uint16_t>(n + 1);
  *number = n;
  *buffer = memory;
  *event = e;
  LogAllocated(m, n, b);
  return 0;
}

void LogQueued(const char* line) {
  if (TheLog().IsOpen()) TheLog().Write(0, line);
}

}  // namespace

// A number of -1 asks for a new slot, 0 to 15 for new memory in that slot, and the rest are
// refused. A null *buffer asks for SDK memory, anything else offers the application's own. The
// size is settled in steps that depend on each other: metadata first, then the rounding for the
// interface, then the 32-bit limit.
uint32_t AllocateBuffer(const void* handle, int16_t* number, uint32_t size, void** buffer, os::Handle* event) {
  // The event pointer matters for a new slot only, since a reallocation keeps the event it has.
  if (!buffer || !number || (*number == -1 && !event))
    return Refuse(kAllocate, "Check pointer (*sBufNr, **wBuf or *hEvent invalid)", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kAllocate);
  if (!camera) return err::kHandleInvalid;
  if (size == 0) return Refuse(kAllocate, "CheckSizeParameter", err::kWrongParameter);
  AllocationRequest r{.size = 0, .imageSize = 0, .caller = *buffer};
  // The SDK's own address handed back for a re-allocation stays SDK memory.
  if (NumberInRange(*number)) {
    const strOLKBuf& b = camera->apiManager.olkBuf[*number];
    if (r.caller == b.pBuffer && !(b.dwStatusDll & kBufCallerMemory)) r.caller = nullptr;
  }
  if (r.caller && *number > 15) return Refuse(kAllocate, "CheckBuffer availability", err::kBuffersExhausted);
  uint16_t x = 0, y = 0, xMax = 0, yMax = 0;
  if (const uint32_t e = GetSizes(handle, &x, &y, &xMax, &yMax)) return e;
  // The product is formed in 64 bits and then capped: 65535 * 65535 * 2 is 8589672450, which would
  // wrap in 32 bits and pass for a much smaller image.
  r.imageSize = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x} * y * 2, UINT32_MAX));
  r.size = SizeToAllocate(*camera, size, !r.caller, x);
  if (r.caller && *number == -1 && r.size > size) return RefuseCallerSize();
  if (!r.caller && *number > 15) return Refuse(kAllocate, "CheckBuffer availability", err::kBuffersExhausted);
  if (camera->apiManager.wIfType == kIfFireWire) {
    if (r.caller && r.size % kPage) return RefuseFireWireSize();
    if (!r.caller) r.size = RoundForFireWire(r.size);
  }
  // Tested after metadata and rounding, since either can push a size that fitted before over the
  // 32-bit limit.
  if (r.size > UINT32_MAX) return Refuse(kAllocate, "BufferAllocation", err::kNoMemory);
  // This is a warning in the log and the allocation goes on; AddBuffer later refuses a request
  // that does not fit into the buffer.
  if (r.size < r.imageSize)
    TheLog().Write(0, "---OLK_AllocateBuffer Buffer is smaller than image!!! Please check size to allocate.\r\n");
  // Numbers above 15 have been turned away by now, so with the negative ones gone as well the
  // index is within 0 to 15.
  if (*number != -1) {
    if (*number < 0) return Refuse(kAllocate, "CheckBuffer number", err::kBufferNumberRange);
    return Reallocate(*camera, *number, r, buffer);
  }
  return AllocateNew(*camera, number, r, buffer, event);
}

// Empties a slot and returns its memory and event to whoever owns them. The memory is released if
// the SDK allocated it, and the event is closed if the SDK created it.
uint32_t FreeBuffer(const void* handle, int16_t number) {
  strCamera* camera = CheckedCamera(handle, "OLK_FreeBuffer");
  if (!camera) return err::kHandleInvalid;
  if (!NumberInRange(number)) return Refuse("OLK_FreeBuffer", "CheckBufferNumber", err::kBufferNumberRange);
  strAPIManager& m = camera->apiManager;
  strOLKBuf& b = m.olkBuf[number];
  // Taking the address off the list also serves as the test for a live buffer: a second call for
  // the same number finds a null address, which is not listed, and is refused.
  if (!RemoveListedBuffer(b.pBuffer)) return Refuse("OLK_FreeBuffer", "Buffer availability", err::kBufferNotAvailable);
  if (!(b.dwStatusDll & kBufCallerMemory)) ReleaseBufferMemory(b.pBuffer);
  b.pBuffer = nullptr;
  b.dwBufferSize = 0;
  // Has to run before the status word and hEvent are cleared, because it reads both.
  CloseSdkEvent(b);
  b.dwStatusDll = 0;
  b.hEvent = 0;
  b.wSize = sizeof(strOLKBuf);
  if (m.wAllocatedBuffers) --m.wAllocatedBuffers;
  if (TheLog().IsOpen()) LogF(0, "OLK_FreeBuffer Handle: %s BufNr %d OK %X\r\n", P(m.hIfCamera).c_str(), number, 0u);
  return 0;
}

// Both outputs are cleared before the handle and number are checked, so a refusal after that point
// leaves null and 0 instead of old values.
uint32_t GetBuffer(const void* handle, int16_t number, void** buffer, os::Handle* event) {
  if (!buffer || !event) return Refuse("OLK_GetBuffer", "Check pointer", err::kMemoryInvalid);
  *buffer = nullptr;
  *event = 0;
  strCamera* camera = CheckedCamera(handle, "OLK_GetBuffer");
  if (!camera) return err::kHandleInvalid;
  if (!NumberInRange(number)) return Refuse("OLK_GetBuffer", "BufferNumber", err::kBufferNumberRange);
  const strOLKBuf& b = camera->apiManager.olkBuf[number];
  if (!IsListedBuffer(b.pBuffer)) return Refuse("OLK_GetBuffer", "BufferHandle", err::kBufferNotAvailable);
  *buffer = b.pBuffer;
  *event = b.hEvent;
  if (TheLog().IsOpen())
    LogF(0, "OLK_GetBuffer Handle: %s BufNr %d Buf.Ptr %s hEvent %s OK\r\n\r\n", P(camera->apiManager.hIfCamera).c_str(),
         number, P(b.pBuffer).c_str(), P(b.hEvent).c_str());
  return 0;
}

// Asks the event for its present state and stores the answer in the slot, so the flag in
// dwStatusDll is as fresh as this call. The buffer list is not consulted; having an event is the
// condition here.
uint32_t GetBufferStatus(const void* handle, int16_t number, uint32_t* statusDll, uint32_t* statusDrv) {
  if (!statusDll || !statusDrv) return Refuse("OLK_GetBufferStatus", "Check pointer", err::kMemoryInvalid);
  *statusDll = *statusDrv = 0;
  strCamera* camera = CheckedCamera(handle, "OLK_GetBufferStatus");
  if (!camera) return err::kHandleInvalid;
  if (!NumberInRange(number)) return Refuse("OLK_GetBufferStatus", "CheckBufferNumber", err::kBufferNumberRange);
  strOLKBuf& b = camera->apiManager.olkBuf[number];
  if (!b.hEvent)
    return Refuse("OLK_GetBufferStatus", "Check event handle (must not be null)", err::kHandleInvalid);
  // The zero timeout makes this a poll that returns at once. On an auto-reset event the poll
  // itself would clear the signal, so a second call would report it as not set.
  if (os::WaitForSingleObject(b.hEvent, 0) == os::kWaitObject0)
    b.dwStatusDll |= kBufEventSet;
  else
    b.dwStatusDll &= ~kBufEventSet;
  *statusDll = b.dwStatusDll;
  *statusDrv = b.dwStatusDrv;
  if (TheLog().IsOpen())
    LogF(0, "OLK_GetBufferStatus Handle: %s dwStatusDll %X dwStatusDrv %X hEvent %s OK Bufnr: %X\r\n",
         P(camera->apiManager.hIfCamera).c_str(), b.dwStatusDll, b.dwStatusDrv, P(b.hEvent).c_str(),
         static_cast<unsigned>(number));
  return 0;
}

// Queues one slot's buffer for the images first to last of the active RAM segment. The checks run
// from the slot to the interface, and the slot's status is reset on the way, so a call refused for
// its size or a closed interface has already lost the earlier status.
uint32_t AddBuffer(const void* handle, uint32_t first, uint32_t last, int16_t number) {
  constexpr const char* kFunction = "OLK_AddBuffer";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!NumberInRange(number)) return Refuse(kFunction, "CheckBufferNumber", err::kBufferNumberRange);
  strAPIManager& m = camera->apiManager;
  strOLKBuf& b = m.olkBuf[number];
  if (!IsListedBuffer(b.pBuffer)) return Refuse(kFunction, "Buffer availability", err::kBufferNotAvailable);
  if (b.dwImageSize == 0)
    return Refuse(kFunction, "Buffer allocated externally: Please call OLK_AddBufferEx!", err::kCommonBufferSmall);
  // Clears what an earlier transfer left behind. It must be done before the library call, which is
  // given the address of dwStatusDrv and may write to it.
  b.dwStatusDll &= ~kLowHalf;
  b.dwStatusDrv = 0;
  const uint16_t segment = camera->storage.wActiveRamSegment;
  // The amount asked for can differ from the plain image size, so it is this value that is
  // compared with the buffer and handed to the library.
  const uint32_t requestSize = ImageRequestSize(*camera, RequestKind::Queued, segment, b.dwImageSize);
  if (requestSize > b.dwBufferSize) return Refuse(kFunction, "Buffer too small for the image", err::kCommonBufferSmall);
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  const uint32_t result = m.functions.Set_Image_Buffer(m.hIfCamera, b.hEvent, segment, static_cast<int32_t>(first),
                                                       static_cast<int32_t>(last), kQueueMode, b.pBuffer, requestSize,
                                                       &b.dwStatusDrv);
  const uint32_t added = ++AddedBufferCount();
  if (TheLog().IsOpen()) {
    LogF(static_cast<int32_t>(result),
         "OLK_AddBuffer Handle: %s 1stImg %d LastImg %d BufNr %d Addr. %s Requ.Size %d Ev. %s ImgSize %d Buffer Size "
         "%d #Bufs %d",
         P(m.hIfCamera).c_str(), static_cast<int>(first), static_cast<int>(last), number, P(b.pBuffer).c_str(),
         static_cast<int>(requestSize), P(b.hEvent).c_str(), static_cast<int>(b.dwImageSize),
         static_cast<int>(b.dwBufferSize), static_cast<int>(added));
    if (result) LogF(static_cast<int32_t>(result), "---Error %X\r\n", result);
    else LogQueued("OK\r\n");
  }
  return result;
}

// Records the image size from the given dimensions and leaves every further check to AddBuffer.
// This is how caller memory, whose image size starts at 0, becomes usable. The size stays in the
// slot, so later plain AddBuffer calls use it too, even if this call is refused; a dimension of 0
// gives size 0 and a refusal.
uint32_t AddBufferEx(const void* handle, uint32_t first, uint32_t last, int16_t number, uint16_t xRes, uint16_t yRes,
                     uint16_t bitPerPixel) {
  strCamera* camera = CheckedCamera(handle, "OLK_AddBufferEx");
  if (!camera) return err::kHandleInvalid;
  if (!NumberInRange(number)) return Refuse("OLK_AddBufferEx", "CheckBufferNumber", err::kBufferNumberRange);
  strOLKBuf& b = camera->apiManager.olkBuf[number];
  // Bits are rounded up to whole bytes: 14 bits give (14 + 7) / 8 = 2 bytes, so 2048 x 2048 pixels
  // come to 8388608 bytes.
  b.dwImageSize = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{xRes} * yRes * ((bitPerPixel + 7u) / 8u), UINT32_MAX));
  const uint32_t result = AddBuffer(handle, first, last, number);
  if (TheLog().IsOpen())
    LogF(static_cast<int32_t>(result), "OLK_AddBufferEx Handle: %s wXRes %d wYRes %d wBitPerPixel %d BufNr %d\r\n",
         P(camera->apiManager.hIfCamera).c_str(), xRes, yRes, bitPerPixel, number);
  return result;
}

// Goes past the slot table: the event, memory, size and status pointer reach the library as given,
// with no look at the buffer list and no size check. Keeping them valid for as long as the library
// uses them is up to the caller, and such a request cannot be followed by buffer number.
uint32_t AddBufferExtern(const void* handle, os::Handle event, uint16_t segment, uint32_t first, uint32_t last,
                         uint32_t mode, void* buffer, uint32_t size, uint32_t* status) {
  constexpr const char* kFunction = "OLK_AddBufferExtern";
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  strAPIManager& m = camera->apiManager;
  const uint32_t result = m.functions.Set_Image_Buffer(m.hIfCamera, event, segment, static_cast<int32_t>(first),
                                                       static_cast<int32_t>(last), static_cast<int32_t>(mode), buffer,
                                                       size, status);
  const uint32_t added = ++AddedBufferCount();
  if (TheLog().IsOpen()) {
    LogF(static_cast<int32_t>(result),
         "OLK_AddBufferExtern Handle: %s 1stImg %d LastImg %d Addr. %s Requ.Size %d Ev. %s #Bufs %d",
         P(m.hIfCamera).c_str(), static_cast<int>(first), static_cast<int>(last), P(buffer).c_str(),
         static_cast<int>(size), P(event).c_str(), static_cast<int>(added));
    if (result) LogF(static_cast<int32_t>(result), "---Error %X\r\n", result);
    else LogQueued("OK\r\n");
  }
  return result;
}

// Takes no buffer number and changes no slot: memory, events and status words stay as they are,
// and buffers still have to be freed.
uint32_t CancelImages(const void* handle) {
  return InterfaceCall(handle, "OLK_CancelImages", [](strCamera& c) {
    return c.apiManager.functions.Cancel_Images(c.apiManager.hIfCamera);
  });
}

// Makes the same library call as CancelImages under another name for the log; despite its name it
// frees no buffer.
uint32_t RemoveBuffer(const void* handle) {
  return InterfaceCall(handle, "OLK_RemoveBuffer", [](strCamera& c) {
    return c.apiManager.functions.Cancel_Images(c.apiManager.hIfCamera);
  });
}

// The count is set to 0 first, so a refusal after the pointer check cannot leave an old number in
// the caller's variable.
uint32_t GetPendingBuffer(const void* handle, uint32_t* count) {
  constexpr const char* kFunction = "OLK_GetPendingBuffer";
  if (!count) return Refuse(kFunction, "Check pointer", err::kMemoryInvalid);
  *count = 0;
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  if (!InterfaceCameraOpen(*camera)) return RefuseClosedInterface(kFunction);
  strAPIManager& m = camera->apiManager;
  const uint32_t result = m.functions.Get_Pending_Buffer(m.hIfCamera, count);
  if (TheLog().IsOpen()) {
    if (result == 0)
      LogF(0, "OLK_GetPendingBuffer Handle: %s Count %d OK %X\r\n", P(m.hIfCamera).c_str(), static_cast<int>(*count),
           result);
    else
      LogF(static_cast<int32_t>(result), "OLK_GetPendingBuffer Handle: %s Count %d ---Error %X\r\n\r\n",
           P(m.hIfCamera).c_str(), static_cast<int>(*count), result);
  }
  return result;
}

// Waits on the events of the listed buffers, then reports the state of every entry, not just of
// the one that ended the wait. Success therefore means that the caller has to look through the
// list for entries marked as set.
uint32_t WaitforBuffer(const void* handle, int32_t count, OLK_Buflist* list, uint32_t timeoutMs) {
  constexpr const char* kFunction = "OLK_WaitforBuffer";
  if (!list) return Refuse(kFunction, "Check pointer OLK_Buflist", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(handle, kFunction);
  if (!camera) return err::kHandleInvalid;
  // Keeps the fixed events array below from being overrun and rules out an empty wait.
  if (count < 1 || count > kBufferNumbers) return Refuse(kFunction, "Check nr_of_buffer", err::kWrongParameter);
  strAPIManager& m = camera->apiManager;
  os::Handle events[kBufferNumbers];
  // The full list is checked and its events collected before the wait starts, so one bad entry
  // refuses the call without blocking.
  for (int i = 0; i < count; ++i) {
    const int16_t n = list[i].sBufNr;
    if (!NumberInRange(n))
      return Refuse("OLK_WaitforBuffer:", "Check buffer number in OLK_Buflist.", err::kBufferNumberRange);
    if (!IsListedBuffer(m.olkBuf[n].pBuffer))
      return Refuse("OLK_WaitforBuffer:", "Check buffer availability in OLK_Buflist", err::kBufferNotAvailable);
    events[i] = m.olkBuf[n].hEvent;
  }
  SdkLog& log = TheLog();
  if (log.IsOpen()) log.Write(0, "OLK_WaitforBuffer: ");
  const uint32_t w = os::WaitForMultipleObjects(static_cast<uint32_t>(count), events, timeoutMs);
  // With three events the good results run from kWaitObject0 to kWaitObject0 + 2. Everything else
  // ends as a timeout code, a failed wait included; the log tells the two apart.
  if (w == os::kWaitTimeout || w >= os::kWaitObject0 + static_cast<uint32_t>(count)) {
    const bool timeout = w == os::kWaitTimeout;
    if (timeout)
      (void)Refuse("OLK_WaitforBuffer:", "WaitForMultipleObjects timeout", err::kTimeout);
    else
      LogF(static_cast<int32_t>(err::kTimeout), "---OLK_WaitforBuffer: WaitForMultipleObjects unknown error %d.",
           static_cast<int>(w));
    if (log.IsOpen())
      LogF(static_cast<int32_t>(err::kTimeout), "OLK_WaitforBuffer Handle: %s BufNr %d ---Error %X\r\n\r\n",
           P(m.hIfCamera).c_str(), timeout ? 0 : -1, err::kTimeout);
    return err::kTimeout;
  }
  for (int i = 0; i < count; ++i) {
    OLK_Buflist& e = list[i];
    strOLKBuf& b = m.olkBuf[e.sBufNr];
    // Old results are wiped from the caller's entry while its upper half stays, which is where the
    // request flag tested below has to lie to get through.
    e.dwStatusDll &= ~kLowHalf;
    if (os::WaitForSingleObject(b.hEvent, 0) != os::kWaitObject0) {
      b.dwStatusDll &= ~kBufEventSet;
    } else {
      b.dwStatusDll |= kBufEventSet;
      // The reset happens on the caller's request. The set flag was stored in the slot just
      // before, so the entry still reports the event as set even though it has been cleared since.
      if (e.dwStatusDll & kBufResetEventRequest) {
        os::ResetEvent(b.hEvent);
        e.dwStatusDll |= kBufEventWasReset;
        if (log.IsOpen()) LogF(-1, "ResetEvent called for bl[%d].sBufNr %d", i, e.sBufNr);
      }
    }
    // The slot's bits are added to the entry instead of replacing it, which keeps the caller's
    // request and the note of the reset.
    e.dwStatusDll |= b.dwStatusDll;
    e.dwStatusDrv = b.dwStatusDrv;
  }
  if (log.IsOpen()) {
    for (int i = 0; i < count; ++i)
      LogF(-1, "BufNr: %d state dll: %x state drv: %x", list[i].sBufNr, list[i].dwStatusDll, list[i].dwStatusDrv);
    log.Write(-1, " ");
  }
  return 0;
}

// Clears up buffers that the application did not free before closing. It changes the result to a
// buffers-still-allocated code unless an error is already there, so an earlier failure is not
// hidden.
uint32_t FreeBuffersAtClose(strCamera& camera, uint32_t result) {
  if (camera.apiManager.wAllocatedBuffers == 0) return result;
  TheLog().Write(static_cast<int32_t>(result), "---OLK_CloseCamera Buffers are still allocated! Call Freebuffer!\r\n");
  if (!(result & err::kErrorBit)) result = err::kBuffersStillAllocated;
  // FreeBuffer refuses empty slots and numbers beyond the table, and those refusals are ignored,
  // so the loop need not know which slots are in use. It stops early once the process-wide list is
  // empty; buffers of other cameras keep that count above 0, in which case it runs to the end.
  for (int16_t n = 0; n <= 17 && ListedBufferCount() > 0; ++n) (void)FreeBuffer(&camera, n);
  return result;
}

}  // namespace camsdk
