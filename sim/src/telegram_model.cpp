// The camera's command set as its telegram side sees it: one row per command
// (code, request and answer sizes, the camera kinds that know it, a handler
// over the camera's state). Runs under the camera lock; framing, faults and
// sockets are the port's (telegram_port.cpp).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "camera_impl.h"
#include "sim/bootstrap.h"
#include "stored_commands.h"
#include "user_interface_port.h"

namespace sim {

namespace {

using namespace tel;
using wire::GetLe16;
using wire::GetLe32;
using wire::PutLe16;
using wire::PutLe32;

// Camera kinds as row masks.
constexpr uint8_t kUsb2 = 1, kUsb3 = 2, kGen1 = 4;
constexpr uint8_t kAll = kUsb2 | kUsb3 | kGen1;
// The GigE-group stream telegrams belong to the older interface board; a USB
// 3.0 board streams through its GenICam features instead.
constexpr uint8_t kStreamByTelegram = kUsb2 | kGen1;

// One bit per kind, tested against Row::kinds in RunTelegramLocked. A kind outside the switch
// gives 0, which matches no row, so its telegrams go on to the stored commands.
uint8_t KindBit(CameraKind k) {
  switch (k) {
    case CameraKind::Gen2Usb2: return kUsb2;
    case CameraKind::Gen2Usb3: return kUsb3;
    case CameraKind::Gen1: return kGen1;
  }
  return 0;
}

// Single values that plain getters and setters carry at offset 4, their
// width given by the telegram's size.
enum class Value : uint8_t {
  // For rows whose handler ignores Row::value: GetValue reads it as 0 and SetValue refuses it.
  None,
  TriggerMode,
  AcquireMode,
  RecordingState,
  ActiveSegment,
  DoubleImage,
  // Read through Get, but set by AccessTimeSet, because that request may carry a control port
  // besides the time; SetValue therefore refuses it.
  AccessTime,
  StreamPort,
  // Not stored by itself: derived from the datagram size in SCPS0 less the packet headers, so it
  // follows a change of that register.
  PayloadSize,
  PacketDelay,
  PixelType,
  BurstMode,
  CommandTimeout,
};

// Declared ahead because Handler takes the row it is called for, and the row in turn holds a
// Handler.
struct Row;
using Handler = void (*)(CameraImplState&, TelegramCall&, const Row&);

// RunTelegramLocked picks the row by code and camera kind, checks the request's size against it,
// allocates the answer and calls the handler. Handlers index into the request without checking its
// length, so a new row's sizes must cover what its handler reads and writes.
struct Row {
  uint16_t code;
  const char* name;
  uint16_t requestSize;     // 0: the handler checks the size
  // Looked at when requestSize is not 0. REBOOT_EX, for example, is accepted with 5 or with 7
  // bytes.
  uint16_t altRequestSize;  // a second accepted size, 0 = none
  // The answer is allocated with this size and zeroed before the handler runs: bytes that a
  // handler leaves alone go out as zero. A handler may replace it with a larger answer, as
  // DescriptionExAnswer does.
  uint16_t answerSize;
  uint8_t kinds;
  bool unknownToRaven;  // the "olk.raven CS" does not know it
  Handler handler;
  // The value that Get and Set work on; the other handlers do not look at it.
  Value value;
};

// 28 bytes of IP (20) and UDP (8) headers plus the GVSP header: 36 with standard block ids, 48
// with extended ones. Both directions of the payload size conversion use it, so that a size set is
// the size read back.
uint32_t HeaderBytes(const CameraImplState& cam) {
  return 28 + static_cast<uint32_t>(Streamer::HeaderSize(cam.cfg.extendedIds > 0));  // IP, UDP, GVSP
}

// Reads from two places: plain telegram values from TelegramState, the stream's values from the
// registers. A register changed over the control channel therefore shows up in the telegram
// getters too.
uint32_t GetValue(const CameraImplState& cam, Value v) {
  const TelegramState& t = cam.tel;
  const DeviceMemory& m = cam.memory;
  switch (v) {
    case Value::None: return 0;
    case Value::TriggerMode: return t.triggerMode;
    case Value::AcquireMode: return t.acquireMode;
    case Value::RecordingState:
      // A negative due time means that no change is outstanding. Until the due time the state from
      // before the change is reported: with a lag of 500 ms, a getter 200 ms after switching
      // recording on still answers 0.
      return t.recordingStateDueUs < 0 || cam.NowUs() >= t.recordingStateDueUs ? t.recordingState
                                                                                : t.reportedRecordingState;
    case Value::ActiveSegment: return t.activeSegment;
    case Value::DoubleImage: return t.doubleImage;
    case Value::AccessTime: return t.accessTimeMs;
    case Value::StreamPort: return m.Get(reg::kScp0) & 0xFFFF;
    case Value::PayloadSize: {
      uint32_t datagram = m.Get(reg::kScps0) & reg::kScpsPacketSizeMask;
      // With standard ids a datagram of 1500 gives 1500 - 36 = 1464. A size not above the headers
      // answers 0, since the unsigned difference would otherwise wrap to a huge number.
      return datagram > HeaderBytes(cam) ? datagram - HeaderBytes(cam) : 0;
    }
    case Value::PacketDelay: return m.Get(reg::kScpd0);
    case Value::PixelType: return m.Get(reg::kPixelFormat);
    case Value::BurstMode: return t.burstMode;
    case Value::CommandTimeout: return t.commandTimeoutMs;
  }
  return 0;
}

// Folds a running recording into the active segment's count.
void StopRecording(CameraImplState& cam) {
  // A negative start time means that no recording runs; the stored count is then left as it is.
  if (cam.recordStartUs < 0) return;
  uint16_t s = cam.tel.activeSegment;
  // Must come before recordStartUs is reset: SegmentImagesLocked adds the images of the elapsed
  // time only while the start time is not negative.
  cam.tel.segmentImages[s - 1] = cam.SegmentImagesLocked(s);
  cam.recordStartUs = -1;
}

// The images a recording adds are of the geometry it started with.
void StartRecording(CameraImplState& cam) {
  // The start time and the count at the start are the base from which SegmentImagesLocked works
  // out the growing count. A recording already running has to be folded with StopRecording first,
  // or its images so far would be missing from segmentImages when the base is taken.
  cam.recordStartUs = cam.NowUs();
  cam.recordStartImages = cam.tel.segmentImages[cam.tel.activeSegment - 1];
  cam.segmentGeometry[cam.tel.activeSegment - 1][0] = static_cast<uint16_t>(cam.memory.Get(reg::kWidth));
  cam.segmentGeometry[cam.tel.activeSegment - 1][1] = static_cast<uint16_t>(cam.memory.Get(reg::kHeight));
}

// The active segment loses its images (a running recording starts over).
void ClearRamSegment(CameraImplState& cam, TelegramCall&, const Row&) {
  // Noted first, because StopRecording resets the start time that tells it.
  const bool recording = cam.recordStartUs >= 0;
  StopRecording(cam);
  // After StopRecording, which writes the running count into this very entry; zeroing before it
  // would bring the images back.
  cam.tel.segmentImages[cam.tel.activeSegment - 1] = 0;
  if (recording) StartRecording(cam);
}

// Returns a camera error, or 0 when stored.
uint32_t SetValue(CameraImplState& cam, const TelegramCall& call, Value v, uint32_t x) {
  // x arrives as wide as the telegram carried it, at most 32 bits. A refused value returns before
  // anything is stored, so the old one stays in force.
  TelegramState& t = cam.tel;
  DeviceMemory& m = cam.memory;
  switch (v) {
    case Value::None:
    case Value::AccessTime: return kErrNotSupported;
    case Value::DoubleImage:
      // Only a camera whose description announces double images has the mode.
      if (cam.cfg.telegram.profile.doubleImage == 0) return kErrNotSupported;
      if (x > 1) return kErrValueRange;
      t.doubleImage = static_cast<uint16_t>(x);
      return 0;
    // Stored without a range check; RequestImage and ForceTriggerAnswer distinguish just 0 (auto)
    // from everything else.
    case Value::TriggerMode: t.triggerMode = static_cast<uint16_t>(x); return 0;
    case Value::AcquireMode: t.acquireMode = static_cast<uint16_t>(x); return 0;
    case Value::RecordingState:
      if (x > 1) return kErrValueRange;
      // Only the change from 0 to 1 starts a recording. A repeated 1 leaves the running one with
      // its start time, so its count goes on without a jump.
      if (x == 1 && t.recordingState == 0) StartRecording(cam);
      if (x == 0) StopRecording(cam);
      {
        const uint32_t lag = cam.cfg.telegram.profile.recordingStateLagMs;
        // Taken before recordingState changes below: it is what a getter sees at this moment,
        // which may itself still be the old state of an earlier change that is not due yet.
        t.reportedRecordingState = static_cast<uint16_t>(GetValue(cam, Value::RecordingState));
        // The time in microseconds at which the new state becomes visible. No lag gives -1,
        // visible at once; kNeverMs gives a time that is never reached; 250 ms gives now + 250000.
        t.recordingStateDueUs = lag == 0 ? -1 : lag == kNeverMs ? INT64_MAX : cam.NowUs() + int64_t{lag} * 1000;
      }
      t.recordingState = static_cast<uint16_t>(x);
      return 0;
    case Value::ActiveSegment: {
      // Segments count from 1, and the arrays are indexed with the segment minus 1, so a 0 let
      // through here would reach before their start.
      if (x < 1 || x > 4) return kErrSegmentRange;
      bool recording = cam.recordStartUs >= 0;
      // Before activeSegment changes, so that the images so far are credited to the old segment.
      // The recording then goes on in the new one, on top of the images that segment already
      // holds.
      StopRecording(cam);
      t.activeSegment = static_cast<uint16_t>(x);
      if (recording) StartRecording(cam);
      return 0;
    }
    case Value::StreamPort:
      m.Set(reg::kScp0, x & 0xFFFF);
      // The destination address, unless the control channel set one, is the
      // requester's.
      if (m.Get(reg::kScda0) == 0) m.Set(reg::kScda0, os::NetToHost32(call.ip));
      return 0;
    case Value::PayloadSize: {
      // The telegram names the payload, the register holds the whole IP datagram: with standard
      // ids a payload of 1464 is stored as 1500. The row's 7-byte request makes x a 16-bit value,
      // so the sum cannot wrap.
      uint32_t datagram = x + HeaderBytes(cam);
      // The limits apply to the datagram, so the accepted payload depends on the id mode: 540 to
      // 15964 with standard ids, 528 to 15952 with extended ones.
      if (x == 0 || datagram < 576 || datagram > 16000) return kErrValueRange;
      // Replaces the size bits alone; the register's other bits keep what the control channel
      // wrote.
      m.Set(reg::kScps0, (m.Get(reg::kScps0) & ~reg::kScpsPacketSizeMask) | datagram);
      return 0;
    }
    case Value::PacketDelay: m.Set(reg::kScpd0, x); return 0;
    case Value::PixelType:
      if (x != reg::kMono8 && x != reg::kMono12 && x != reg::kMono16) return kErrValueRange;
      m.Set(reg::kPixelFormat, x);
      return 0;
    case Value::BurstMode: t.burstMode = static_cast<uint8_t>(x); return 0;
    case Value::CommandTimeout: t.commandTimeoutMs = x; return 0;
  }
  return kErrNotSupported;
}

// The width is the telegram's size less its framing: 1, 2 or 4 bytes for the sizes 6, 7 and 9 in
// the table. Any other width is read as 4 bytes, so a row with a 3-byte value cannot use this.
uint32_t GetParam(const uint8_t* p, size_t width) {
  return width == 1 ? p[0] : width == 2 ? GetLe16(p) : GetLe32(p);
}
// The counterpart of GetParam, with the same widths; a value wider than the field loses its high
// bits.
void PutParam(uint8_t* p, size_t width, uint32_t v) {
  if (width == 1)
    p[0] = static_cast<uint8_t>(v);
  else if (width == 2)
    PutLe16(p, static_cast<uint16_t>(v));
  else
    PutLe32(p, v);
}

// The width comes from the answer that RunTelegramLocked allocated from the row, so a getter row
// needs no more than its answerSize and Value: 7 bytes give a 16-bit value, 9 bytes a 32-bit one.
void Get(CameraImplState& cam, TelegramCall& c, const Row& row) {
  PutParam(&c.answer[4], c.answer.size() - kMinSize, GetValue(cam, row.value));
}

// Stores the value and, when the answer has room, echoes what was stored.
void Set(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // The value's width is taken from the request here and from the answer below; the two may
  // differ, as in SET_GIGE_STREAMPORT with 2 value bytes in the request and none in the answer.
  c.error = SetValue(cam, c, row.value, GetParam(c.request + 4, c.size - kMinSize));
  // The echo goes through GetValue and not through the request. For SET_RECORDING_STATE with a lag
  // it therefore still shows the old state.
  if (c.error == 0 && c.answer.size() > kMinSize)
    PutParam(&c.answer[4], c.answer.size() - kMinSize, GetValue(cam, row.value));
}

// Lays a telegram structure over the answer buffer; writes go straight into what is sent. The
// row's answerSize must be at least sizeof(T), and the pointer is void once the answer is resized.
template <typename T>
T* AnswerAs(TelegramCall& c) {
  // The buffer is plain bytes with no alignment promise for T, so just structures made of
  // byte-aligned fields may be laid over it.
  static_assert(alignof(T) == 1);
  return reinterpret_cast<T*>(c.answer.data());
}
// Copies sizeof(T) bytes from the start of the request, so the row has to demand a request at
// least that long. T may be shorter than the request: SET_METADATA_MODE has 11 bytes and is read
// as a Value16.
template <typename T>
T RequestAs(const TelegramCall& c) {
  T t;
  std::memcpy(&t, c.request, sizeof t);
  return t;
}

void CameraTypeAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  CameraType* a = AnswerAs<CameraType>(c);
  a->type.set(static_cast<uint16_t>(cam.cfg.cameraType));
  a->subType.set(cam.cfg.telegram.profile.cameraSubType);
  a->serialNumber.set(cam.cfg.serialNumber);
  a->hardwareVersion.set(cam.cfg.telegram.hardwareVersion);
  a->firmwareVersion.set(cam.cfg.telegram.firmwareVersion);
  a->interfaceType.set(kInterfaceGigE);
}

// The model text, at most 40 bytes; a 40-byte name fills the field without a
// terminating zero.
void CameraNameAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  CameraName* a = AnswerAs<CameraName>(c);
  std::memset(a->name, 0, sizeof a->name);
  std::memcpy(a->name, cam.cfg.model.data(), std::min(cam.cfg.model.size(), sizeof a->name));
}

void DescriptionAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  const DescriptionProfile& p = cam.cfg.telegram.profile;
  CameraDescription* d = AnswerAs<CameraDescription>(c);
  d->sensorType.set(p.sensorType);
  d->sensorSubType.set(p.sensorSubType);
  // A zero in the profile means that it has no resolution of its own, and the configured sensor
  // size is reported.
  d->maxHorzResStd.set(p.maxHorzResStd ? p.maxHorzResStd : static_cast<uint16_t>(cam.cfg.widthMax));
  d->maxVertResStd.set(p.maxVertResStd ? p.maxVertResStd : static_cast<uint16_t>(cam.cfg.heightMax));
  d->maxHorzResExt.set(p.maxHorzResExt);
  d->maxVertResExt.set(p.maxVertResExt);
  d->dynRes.set(p.dynRes);
  d->maxBinHorz.set(p.maxBinHorz);
  d->binHorzStepping.set(p.binHorzStepping);
  d->maxBinVert.set(p.maxBinVert);
  d->binVertStepping.set(p.binVertStepping);
  d->roiHorzStep.set(p.roiHorzStep);
  d->roiVertStep.set(p.roiVertStep);
  d->numAdcs.set(p.numAdcs);
  for (int i = 0; i < 4; ++i) {
    d->pixelRate[i].set(p.pixelRate[i]);
    d->convFact[i].set(p.convFact[i]);
  }
  d->ir.set(p.ir);
  d->minDelayNs.set(p.minDelayNs);
  d->maxDelayMs.set(p.maxDelayMs);
  d->minDelayStepNs.set(p.minDelayStepNs);
  d->minExposureNs.set(p.minExposureNs);
  d->maxExposureMs.set(p.maxExposureMs);
  d->minExposureStepNs.set(p.minExposureStepNs);
  d->minDelayIrNs.set(p.minDelayIrNs);
  d->maxDelayIrMs.set(p.maxDelayIrMs);
  d->minExposureIrNs.set(p.minExposureIrNs);
  d->maxExposureIrMs.set(p.maxExposureIrMs);
  d->doubleImage.set(p.doubleImage);
  // The cooling setpoints travel in unsigned fields; a negative one goes out as its two's
  // complement, for example -30 as 0xFFE2.
  d->minCoolSet.set(static_cast<uint16_t>(p.minCoolSet));
  d->maxCoolSet.set(static_cast<uint16_t>(p.maxCoolSet));
  d->defaultCoolSet.set(static_cast<uint16_t>(p.defaultCoolSet));
  d->powerDownMode.set(p.powerDownMode);
  d->offsetRegulation.set(p.offsetRegulation);
  d->generalCaps1.set(p.generalCaps1);
  d->extCaps.set(p.extCaps);
}

// Ten records per answer from offset 6, each a name of 16 bytes and then the
// record's values; the count of all of them at offset 4.
constexpr size_t kVersionRecords = 10;

// The parameter is a reference to an array of exactly 16, so a name field of another size does not
// compile. All 16 bytes are copied, whatever follows the text in them.
void PutName(uint8_t* at, const char (&name)[16]) { std::memcpy(at, name, sizeof name); }

void HardwareVersionsAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  const DescriptionProfile& p = cam.cfg.telegram.profile;
  // The count from the profile, unclipped: it can be larger than the number of records that
  // follow.
  PutLe16(&c.answer[4], p.boardCount);
  // Bounded by the boards announced, the boards the profile can hold and the records an answer has
  // room for.
  const size_t boards = std::min<size_t>(std::min<size_t>(p.boardCount, kMaxProfileBoards), kVersionRecords);
  for (size_t i = 0; i < boards; ++i) {
    // A record is 22 bytes, the name and three 16-bit words. Ten of them from offset 6 end at 226,
    // and the closing byte makes the 227 of the table row. Unused records stay zero.
    uint8_t* r = &c.answer[6 + 22 * i];
    PutName(r, p.boards[i].name);
    PutLe16(r + 16, p.boards[i].batch);
    PutLe16(r + 18, p.boards[i].revision);
    PutLe16(r + 20, p.boards[i].variant);
  }
}

// GET_FIRMWARE_VERSIONS: block 0; the extended command: the block at offset 4.
void FirmwareVersionsAnswer(CameraImplState& cam, TelegramCall& c, const Row& row) {
  const DescriptionProfile& p = cam.cfg.telegram.profile;
  // The plain command has no block in its request and so answers block 0, whose records are the
  // devices 0 to 9.
  size_t block = 0;
  if (row.code == kGetFirmwareVersionsExt) {
    if (!p.firmwareVersionsExt) {
      c.error = kErrNotSupported;
      return;
    }
    block = c.request[4];
  }
  // The count of all devices, not of this block, which tells the client how many blocks to ask
  // for.
  PutLe16(&c.answer[4], p.deviceCount);
  const size_t stored = std::min<size_t>(p.deviceCount, kMaxProfileDevices);
  // With 13 devices, block 0 fills ten records and block 1 fills three, from the devices 10 to 12.
  // A block past the end leaves its records zero and is no error.
  for (size_t i = 0; i < kVersionRecords && block * kVersionRecords + i < stored; ++i) {
    const DeviceProfile& d = p.devices[block * kVersionRecords + i];
    // 20 bytes per record: the name, minor before major as single bytes, and a 16-bit variant. Ten
    // records end at 206, and the closing byte makes 207.
    uint8_t* r = &c.answer[6 + 20 * i];
    PutName(r, d.name);
    r[16] = d.minor;
    r[17] = d.major;
    PutLe16(r + 18, d.variant);
  }
}

// A block or feature that the profile does not announce.
bool Announced(const CameraImplState& cam, TelegramCall& c, uint32_t caps) {
  // One matching bit is enough. On false the error is already set, and the caller just has to
  // return.
  if (cam.cfg.telegram.profile.generalCaps1 & caps) return true;
  c.error = kErrNotSupported;
  return false;
}

void DescriptionExAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  const DescriptionProfile& p = cam.cfg.telegram.profile;
  // A description block: the capability bits that announce it, its bytes in the profile, and the
  // size of the whole answer telegram that carries it.
  struct Block {
    uint32_t caps;
    const uint8_t* bytes;
    size_t size;
    size_t answerSize;
  };
  const Block blocks[] = {
      {kCapsDescription2, p.description2, sizeof p.description2, 133},
      {kCapsIntensified, p.intensified, sizeof p.intensified, 99},
      {kCapsDescription3, p.description3, sizeof p.description3, 195},
  };
  // The types 1 to 3 index the table above in its order, so a new block must be added at the end
  // and the range check widened with it.
  const uint16_t type = GetLe16(c.request + 4);
  if (type < 1 || type > 3) {
    c.error = kErrValueRange;
    return;
  }
  const Block& b = blocks[type - 1];
  if (!Announced(cam, c, b.caps)) return;
  // The table row allocates the 5 bytes of a plain acknowledge, because the size is known only
  // once the type is. The new answer is zeroed, so whatever the block does not cover reads zero;
  // the block has to fit behind the 4 bytes of header.
  c.answer.assign(b.answerSize, 0);
  std::copy(b.bytes, b.bytes + b.size, c.answer.begin() + 4);
}

void SignalCountAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  // A camera without the signals feature answers not supported here, rather than a count of 0.
  if (!Announced(cam, c, kCapsHwIoSignals)) return;
  PutLe16(&c.answer[4], cam.cfg.telegram.profile.signalCount);
}

void SignalDescriptionAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  if (!Announced(cam, c, kCapsHwIoSignals)) return;
  const DescriptionProfile& p = cam.cfg.telegram.profile;
  const uint16_t n = GetLe16(c.request + 4);
  // Two limits: the count that the profile announces, and the entries its array can hold.
  if (n >= p.signalCount || n >= kMaxProfileSignals) {
    c.error = kErrValueRange;
    return;
  }
  const SignalProfile& signal = p.signals[n];
  HwIoSignalDescription* a = AnswerAs<HwIoSignalDescription>(c);
  // The names are copied as one block, so both arrays must have the same layout size; a change to
  // one of them stops the build here.
  static_assert(sizeof a->names == sizeof signal.names);
  std::memcpy(a->names, signal.names, sizeof a->names);
  a->definitions.set(signal.definitions);
  a->types.set(signal.types);
  a->polarity.set(signal.polarity);
  a->filter.set(signal.filter);
}

// The signal a signal telegram names (and its select), or false with the
// camera's range error.
bool SignalOf(const CameraImplState& cam, TelegramCall& c, uint16_t* signal, uint16_t* select = nullptr) {
  *signal = GetLe16(c.request + 4);
  // The announced count clipped to what the profile can hold, so that a valid signal is also a
  // valid index.
  const uint16_t count = std::min<uint16_t>(cam.cfg.telegram.profile.signalCount, kMaxProfileSignals);
  bool valid = *signal < count;
  if (select) {
    *select = GetLe16(c.request + 6);
    // The select is read and checked only for callers that pass a pointer, since the shorter
    // signal requests do not carry one. A signal has the selects 0 to 3.
    valid = valid && *select < 4;
  }
  if (!valid) c.error = kErrValueRange;
  return valid;
}

void SignalAnswer(CameraImplState& cam, TelegramCall& c, uint16_t signal) {
  HwIoSignal* a = AnswerAs<HwIoSignal>(c);
  // The words of all signals lie in one array, five per signal: signal 2 has the entries 10 to 14.
  for (int i = 0; i < 5; ++i) a->words[i].set(cam.tel.signalWords[signal * 5 + i]);
}

void SignalGet(CameraImplState& cam, TelegramCall& c, const Row&) {
  uint16_t signal;
  // The order decides the error: without the feature the camera answers not supported, whatever
  // signal was named. The signal is used only when both checks passed, as it is not set otherwise.
  if (!Announced(cam, c, kCapsHwIoSignals) || !SignalOf(cam, c, &signal)) return;
  SignalAnswer(cam, c, signal);
}

void SignalSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  uint16_t signal;
  if (!Announced(cam, c, kCapsHwIoSignals) || !SignalOf(cam, c, &signal)) return;
  const SetHwIoSignal r = RequestAs<SetHwIoSignal>(c);
  // Checked before the loop stores anything, so a refused telegram leaves the five words as they
  // were.
  if (r.words[4].get() > 3) {  // the active select
    c.error = kErrValueRange;
    return;
  }
  for (int i = 0; i < 5; ++i) cam.tel.signalWords[signal * 5 + i] = r.words[i].get();
  SignalAnswer(cam, c, signal);
}

// A select has the timing function where its signal's definitions say so.
void SignalTiming(CameraImplState& cam, TelegramCall& c, const Row& row) {
  uint16_t signal, select;
  if (!Announced(cam, c, kCapsHwIoSignals) || !SignalOf(cam, c, &signal, &select)) return;
  // Bits 4 to 7 of the definitions stand for the selects 0 to 3: select 2 is told by bit 6.
  const bool timing = cam.cfg.telegram.profile.signals[signal].definitions >> (4 + select) & 1;
  // A reference into the camera's state, four parameters per signal: signal 1 with select 2 is
  // entry 6. Assigning to it below stores the new value, and the answer then reads it from the
  // same place.
  uint32_t& parameter = cam.tel.signalTiming[signal * 4 + select];
  if (row.code == kSetHwIoSignalTiming) {
    const uint32_t value = GetLe32(c.request + 8);
    // Refuses only the setter. The getter answers for a select without timing too, with
    // functionality 0 and the stored parameter.
    if (!timing) {
      c.error = kErrNotSupported;
      return;
    }
    if (value == 0 || value > 16) {
      c.error = kErrValueRange;
      return;
    }
    parameter = value;
  }
  HwIoSignalTiming* a = AnswerAs<HwIoSignalTiming>(c);
  a->signal.set(signal);
  a->select.set(select);
  a->functionality.set(timing ? 7 : 0);
  a->parameter.set(parameter);
}

// The settings store: values that the camera only keeps and reports. A
// setter stores the value bytes it is sent and answers with what it stored.
struct StoreEntry {
  uint16_t get;  // the getter's code: the key in TelegramState::settings
  uint16_t set;  // the setter's code; 0: read only
  uint8_t size;  // bytes of the value, from telegram offset 4
  // The first size bytes are the value after power-up or a reset to defaults. An empty initialiser
  // means zeros, and a value can have at most 12 bytes.
  uint8_t powerUp[12];
  bool (*present)(const DescriptionProfile&);  // null: every camera has it
};

bool HasIr(const DescriptionProfile& p) { return p.ir != 0; }

// Temperatures of sensor, camera and power supply: -10, 31 and 42 degrees;
// a Camera Link baud rate of 115200; the LED, which has no getter, stored
// under its setter. Health: no warning, no error, the status with bit 4 (the
// timing follows the frame rate). The fan in mode 1 at value 50 with four
// reserved words 1..4 (its setter lays mode and value out apart from the
// getter: FanSet). A battery of type 1 at level 80 on power status 1 with
// the reserved words 7, 8 and 9.
constexpr StoreEntry kStore[] = {
    {kGetTemperature, 0, 6, {0xF6, 0xFF, 31, 0, 42, 0}, nullptr},
    {kGetCameraHealthStatus, 0, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}, nullptr},
    {kGetFanControlStatus, 0, 12, {1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 50, 0}, nullptr},
    {kGetPowerSaveMode, kSetPowerSaveMode, 4, {}, nullptr},
    {kGetBatteryStatus, 0, 12, {1, 0, 80, 0, 1, 0, 7, 0, 8, 0, 9, 0}, nullptr},
    {kGetIrSensitivity, kSetIrSensitivity, 2, {}, HasIr},
    {kGetClBaudrate, 0, 4, {0x00, 0xC2, 0x01, 0x00}, nullptr},
    {kSetLed, kSetLed, 3, {}, nullptr},
};

// Finds an entry by its getter's or its setter's code, so that both lead to the same stored bytes.
const StoreEntry* StoreEntryOf(uint16_t code) {
  for (const StoreEntry& e : kStore)
    if (e.get == code || e.set == code) return &e;
  return nullptr;
}

void StoreAnswer(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // Dereferenced without a test: each table row that names StoreAnswer needs an entry in kStore
  // for its code.
  const StoreEntry& e = *StoreEntryOf(row.code);
  if (e.present && !e.present(cam.cfg.telegram.profile)) {
    c.error = kErrNotSupported;
    return;
  }
  std::vector<uint8_t>& value = cam.tel.settings[e.get];
  // For a setter only; the answer below is the same for both directions. The LED has one code as
  // getter and setter, so its telegram always stores.
  if (row.code == e.set) value.assign(c.request + 4, c.request + 4 + e.size);
  // An answer without room for the value (a plain acknowledge) carries none.
  const size_t room = c.answer.size() - kMinSize;
  // The smaller of room and value is copied: the LED's 5-byte answer has no room and carries
  // nothing, while the 9 bytes of SET_POWERSAVE_MODE bring all 4 back.
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(std::min(room, value.size())),
            c.answer.begin() + 4);
}

// The camera's name: the model text, at most 40 bytes and then unterminated.
// The region of interest: the current image's corners, counted from 1.
void RoiAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  const uint32_t x = cam.memory.Get(reg::kOffsetX), y = cam.memory.Get(reg::kOffsetY);
  // Both corners belong to the image, hence the 1 added to the offsets but not to the far ends:
  // offset 100 and width 640 give the columns 101 to 740.
  const uint32_t corners[4] = {x + 1, y + 1, x + cam.memory.Get(reg::kWidth), y + cam.memory.Get(reg::kHeight)};
  for (int i = 0; i < 4; ++i) PutLe16(&c.answer[4 + 2 * i], static_cast<uint16_t>(corners[i]));
}

// The image becomes the region: offsets and size of the stream.
void RoiSet(CameraImplState& cam, TelegramCall& c, const Row& row) {
  const uint16_t x0 = GetLe16(c.request + 4), y0 = GetLe16(c.request + 6);
  const uint16_t x1 = GetLe16(c.request + 8), y1 = GetLe16(c.request + 10);
  // The corners count from 1 and are inclusive. The second has to lie beyond the first, so the
  // smallest region is 2 by 2 pixels.
  if (x0 < 1 || x1 <= x0 || x1 > cam.cfg.widthMax || y0 < 1 || y1 <= y0 || y1 > cam.cfg.heightMax) {
    c.error = kErrValueRange;
    return;
  }
  // The reverse of RoiAnswer: the columns 101 to 740 become offset 100 and width 740 - 101 + 1 =
  // 640. The registers are written only after the whole region was checked.
  cam.memory.Set(reg::kOffsetX, x0 - 1u);
  cam.memory.Set(reg::kOffsetY, y0 - 1u);
  cam.memory.Set(reg::kWidth, x1 - x0 + 1u);
  cam.memory.Set(reg::kHeight, y1 - y0 + 1u);
  RoiAnswer(cam, c, row);
}

// The answer as allocated is the reply. For INITIATE_SELFTEST_PROCEDURE, with its 13 bytes, that
// means zeros for every value it reports.
void Acknowledge(CameraImplState&, TelegramCall&, const Row&) {}

void UserInterface(CameraImplState& cam, TelegramCall& c, const Row&) { UserInterfaceTelegram(cam, c); }

// The settings of the store back to their power-up values (the head EEPROM
// keeps its bytes).
void ResetSettings(CameraImplState& cam, TelegramCall&, const Row&) {
  // Goes by the entries of kStore, so values kept in settings under other keys, such as the
  // hot-pixel lists and the camera setups, are not touched by this loop.
  for (const StoreEntry& e : kStore) cam.tel.settings[e.get].assign(e.powerUp, e.powerUp + e.size);
  PowerUpStoredCommands(cam.cfg.telegram, &cam.tel);
}

// The fan setter: mode at 4 and value at 6 into the getter's mode and value.
void FanSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  // The getter's 12 bytes, which must be there already: ResetTelegramStateLocked puts them in, and
  // the copies below write into them without resizing.
  std::vector<uint8_t>& fan = cam.tel.settings[kGetFanControlStatus];
  std::copy(c.request + 4, c.request + 6, fan.begin());
  // The value goes to the last two bytes; the four reserved words in between, at 2 to 9, keep
  // their contents.
  std::copy(c.request + 6, c.request + 8, fan.begin() + 10);
  std::copy(c.request + 4, c.request + 10, c.answer.begin() + 4);
}

// The setup words, one set of four per setup type, kept under the getter's
// code: the type's u16 and then its 16 bytes; a type never set reads zero.
void CameraSetup(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // A flat list of 18-byte entries in the order in which the types were first set. Its length
  // stays a multiple of 18, which the search below relies on to stop exactly at the end.
  std::vector<uint8_t>& setups = cam.tel.settings[kGetCameraSetup];
  constexpr size_t kEntry = 18;
  const uint16_t type = GetLe16(c.request + 4);
  size_t at = 0;
  while (at < setups.size() && GetLe16(&setups[at]) != type) at += kEntry;
  if (row.code == kSetCameraSetup) {
    // The search ran to the end, so the type is new and gets an entry of its own; a known type has
    // its words overwritten in place.
    if (at == setups.size()) {
      setups.resize(at + kEntry, 0);
      PutLe16(&setups[at], type);
    }
    std::copy(c.request + 6, c.request + 22, setups.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  // The type is answered in either case; for a type without an entry the 16 bytes behind it stay
  // zero, as allocated.
  PutLe16(&c.answer[4], type);
  if (at < setups.size())
    std::copy(setups.begin() + static_cast<std::ptrdiff_t>(at + 2),
              setups.begin() + static_cast<std::ptrdiff_t>(at + kEntry), c.answer.begin() + 6);
}

// The camera head EEPROM, erased (0xFF) until written; its bytes are kept
// under the read command's code, as far as the highest address written.
void HeadEeprom(CameraImplState& cam, TelegramCall& c, const Row& row) {
  std::vector<uint8_t>& bytes = cam.tel.settings[kReadHeadEeprom];
  const uint16_t address = GetLe16(c.request + 4);
  if (row.code == kWriteHeadEeprom) {
    // Grows just far enough: writing address 5 to an empty store makes 6 bytes, the first five of
    // them 0xFF as in an erased device. Lower addresses written later do not shrink it.
    if (bytes.size() <= address) bytes.resize(size_t{address} + 1, 0xFF);
    bytes[address] = c.request[6];
  }
  PutLe16(&c.answer[4], address);
  // Also the answer to a write, which thus reads back the byte just stored. An address past the
  // highest one written reads as erased.
  c.answer[6] = address < bytes.size() ? bytes[address] : 0xFF;
}

void ForceTriggerAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  // In auto mode the camera exposes by itself and ignores a forced trigger.
  bool started = cam.tel.triggerMode != 0;
  if (started) {
    ++cam.tel.forcedTriggers;
    // RequestImage left a job in heldImage because the camera was not in auto mode. The flag is
    // cleared before the job goes to the streamer, so one request is answered by one trigger and
    // the next trigger does not send it again.
    if (cam.tel.awaitingTrigger) {
      cam.tel.awaitingTrigger = false;
      cam.streamer.SendImages(cam.heldImage);
    }
  }
  AnswerAs<Value16>(c)->value.set(started ? 1 : 0);
}

void CocRuntimeAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  // One image takes a frame period, or the exposure when the camera runs as
  // fast as it can.
  float rate;
  // The register holds the bits of a float; they are copied into one, not converted as a number.
  uint32_t bits = cam.memory.Get(reg::kAcquisitionFrameRate);
  std::memcpy(&rate, &bits, 4);
  // At 10 images per second this is 100000000 ns. Without a rate the exposure counts, held in
  // microseconds, and it is widened to 64 bits before the multiplication so that long exposures do
  // not overflow.
  uint64_t ns = rate > 0 ? static_cast<uint64_t>(1e9 / rate) : uint64_t{cam.memory.Get(reg::kExposureTime)} * 1000;
  // A run time given in the profile overrides the calculated one; 0 means that there is none.
  if (const uint32_t ms = cam.cfg.telegram.profile.cocRuntimeMs) ns = uint64_t{ms} * 1000000;
  CocRuntime* a = AnswerAs<CocRuntime>(c);
  // Whole seconds and the rest: 1.5 s is answered as 1 and 500000000.
  a->seconds.set(static_cast<uint32_t>(ns / 1000000000));
  a->nanoseconds.set(static_cast<uint32_t>(ns % 1000000000));
}

// The delay and exposure, kept for the getter; the exposure also becomes the
// stream's (microseconds, within the feature's range).
void DelayExposureSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  std::vector<uint8_t>& pair = cam.tel.settings[kGetDelayExposureTime];
  // The 8 bytes as sent, delay first and exposure from the fifth on. They are kept unclamped, so
  // the getter and the answer show the request even where the register below gets a limited value.
  pair.assign(c.request + 4, c.request + 12);
  const std::vector<uint8_t>& bases = cam.tel.settings[kGetTimebase];
  // The second word of the time base pair belongs to the exposure. Without a stored pair the
  // microsecond base is assumed.
  const uint16_t base = bases.size() >= 4 ? GetLe16(&bases[2]) : 1;
  // Base 0 counts nanoseconds, 1 microseconds, and everything else milliseconds: an exposure of 20
  // in base 2 is 20000000 ns and reaches the register as 20000. The product is made in 64 bits, as
  // the 32-bit count times a million would not fit in 32.
  const uint64_t ns = uint64_t{GetLe32(c.request + 8)} * (base == 0 ? 1 : base == 1 ? 1000 : 1000000);
  // The division drops fractions of a microsecond; 500 ns becomes 0 and is then lifted to the
  // smallest exposure. Clamping in 64 bits before the cast keeps a very long exposure from
  // wrapping to a short one.
  cam.memory.Set(reg::kExposureTime,
                 static_cast<uint32_t>(std::clamp<uint64_t>(ns / 1000, reg::kExposureMin, reg::kExposureMax)));
  std::copy(pair.begin(), pair.end(), c.answer.begin() + 4);
}

// The mode of a 7-byte request into the getter's value; the answer is the
// getter's.
void FpsExposureSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  std::vector<uint8_t>& value = cam.tel.settings[kGetFpsExposureMode];
  // Makes sure of the 6 bytes that the 11-byte answer carries. Bytes already stored behind the
  // mode are kept, missing ones become zero.
  value.resize(6, 0);
  std::copy(c.request + 4, c.request + 6, value.begin());
  std::copy(value.begin(), value.end(), c.answer.begin() + 4);
}

// The request's parameters back.
void Echo(CameraImplState&, TelegramCall& c, const Row&) {
  // Everything between the 4 bytes of header and the closing byte, so a row using this needs an
  // answer at least as long as its request.
  std::copy(c.request + 4, c.request + c.size - 1, c.answer.begin() + 4);
}

void StopRecord(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // Folds the images recorded so far into the segment. The state is then 0 and visible at once:
  // unlike SET_RECORDING_STATE, the command skips the profile's lag and also drops a change that
  // was not due yet.
  StopRecording(cam);
  cam.tel.recordingState = 0;
  cam.tel.recordingStateDueUs = -1;
  Echo(cam, c, row);
}

void AcquireModeExGet(CameraImplState& cam, TelegramCall& c, const Row&) {
  AcquireModeEx* a = AnswerAs<AcquireModeEx>(c);
  a->mode.set(cam.tel.acquireModeEx);
  a->images.set(cam.tel.acquireModeExImages);
  for (int i = 0; i < 4; ++i) a->params[i].set(cam.tel.acquireModeExParams[i]);
}

void AcquireModeExSet(CameraImplState& cam, TelegramCall& c, const Row& row) {
  AcquireModeEx r = RequestAs<AcquireModeEx>(c);
  cam.tel.acquireModeEx = r.mode.get();
  cam.tel.acquireModeExImages = r.images.get();
  for (int i = 0; i < 4; ++i) cam.tel.acquireModeExParams[i] = r.params[i].get();
  // Answers from the stored state through the getter, so setter and getter cannot differ in
  // layout.
  AcquireModeExGet(cam, c, row);
}

// Has to pass before a segment number is used as an index, because the per-segment arrays are read
// at segment - 1. On false the range error is set and the caller returns.
bool ValidSegment(TelegramCall& c, uint16_t segment) {
  if (segment >= 1 && segment <= 4) return true;
  c.error = kErrSegmentRange;
  return false;
}

void SegmentImageSettingsAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  uint16_t segment = RequestAs<Value16>(c).value.get();
  if (!ValidSegment(c, segment)) return;
  // A segment's images are of the geometry they were recorded with, unbinned;
  // an empty segment answers the current one.
  uint16_t w = static_cast<uint16_t>(cam.memory.Get(reg::kWidth));
  uint16_t h = static_cast<uint16_t>(cam.memory.Get(reg::kHeight));
  const uint16_t* recorded = cam.segmentGeometry[segment - 1];
  // A geometry of zero means that none was noted for the segment, and the current one stands in
  // for it. The count includes a recording still running, so its first image already switches the
  // answer to the recorded size.
  if (cam.SegmentImagesLocked(segment) > 0 && recorded[0] != 0 && recorded[1] != 0) {
    w = recorded[0];
    h = recorded[1];
  }
  SegmentImageSettings* a = AnswerAs<SegmentImageSettings>(c);
  a->segment.set(segment);
  a->xRes.set(w);
  a->yRes.set(h);
  a->binHorz.set(1);
  a->binVert.set(1);
  // The region is the full recorded image, in inclusive corners from 1: for 640 by 480 it is 1, 1,
  // 640, 480.
  a->roiX0.set(1);
  a->roiY0.set(1);
  a->roiX1.set(w);
  a->roiY1.set(h);
}

void NumberOfImagesAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  uint16_t segment = RequestAs<Value16>(c).value.get();
  if (!ValidSegment(c, segment)) return;
  NumberOfImages* a = AnswerAs<NumberOfImages>(c);
  a->segment.set(segment);
  // Includes the images of a recording still running, so repeated requests can see the number grow
  // until it reaches the capacity given as the maximum.
  a->valid.set(cam.SegmentImagesLocked(segment));
  a->max.set(cam.cfg.telegram.segmentCapacity);
}

void MetadataModeAnswer(CameraImplState& cam, TelegramCall& c, const Row&) {
  MetadataMode* a = AnswerAs<MetadataMode>(c);
  a->mode.set(cam.tel.metadataMode);
  a->size.set(cam.tel.metadataSize);
  a->version.set(cam.tel.metadataVersion);
}

// Metadata on adds its lines to every image: their size and layout version.
constexpr uint16_t kMetadataBytes = 512;
// Reported, like the size, only while metadata is on; MetadataModeSet zeroes both when it goes
// off.
constexpr uint16_t kMetadataVersion = 1;

void MetadataModeSet(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // Bit 0 alone decides: a mode of 3 switches on and is reported as 1, a mode of 2 switches off.
  const bool on = (RequestAs<Value16>(c).value.get() & 1) != 0;
  cam.tel.metadataMode = on ? 1 : 0;
  cam.tel.metadataSize = on ? kMetadataBytes : 0;
  cam.tel.metadataVersion = on ? kMetadataVersion : 0;
  MetadataModeAnswer(cam, c, row);
}

// Hot-pixel lists: pairs (x, y) in packets of 64; a list holds at most
// kHotPixelListMax of them.
constexpr uint16_t kHotPixelListMax = 1000;
// Fixes the telegram sizes: 64 pairs of 4 bytes are 256, which with 10 bytes before them and the
// closing byte make the write's 267, and with 12 before them the read's 269.
constexpr uint16_t kHotPixelsPerPacket = 64;
// Fills both coordinates of the slots behind a list's end in a read answer.
constexpr uint16_t kNoHotPixel = 0xFFFF;
// The lists live in the settings beside the stored commands, one per list
// number, under keys that no command uses.
uint16_t HotPixelKey(uint16_t list) { return static_cast<uint16_t>(0xF000 | (list & 0x0FFF)); }

void HotPixelListWrite(CameraImplState& cam, TelegramCall& c, const Row&) {
  const uint8_t* r = c.request;
  const uint16_t list = wire::GetLe16(r + 4), packet = wire::GetLe16(r + 6), count = wire::GetLe16(r + 8);
  if (count > kHotPixelListMax) {
    c.error = kErrParameters;
    return;
  }
  std::vector<uint8_t>& pairs = cam.tel.settings[HotPixelKey(list)];
  // Packet 0 starts the list anew and fixes its length; the count in later packets does not change
  // it. Packet 0 therefore has to come first, or the pairs of the others meet a list of the old
  // length.
  if (packet == 0) pairs.assign(4u * count, 0);
  for (uint16_t i = 0; i < kHotPixelsPerPacket; ++i) {
    // For a list of 100 pairs, packet 0 fills the pairs 0 to 63 and packet 1 the pairs 64 to 99,
    // at the bytes 256 to 399. The other 28 slots of packet 1, and packets wholly past the end,
    // are dropped by the check below.
    const size_t at = 4u * (uint32_t{packet} * kHotPixelsPerPacket + i);
    if (at + 4 <= pairs.size()) std::memcpy(pairs.data() + at, r + 10 + 4 * i, 4);
  }
}

void HotPixelListRead(CameraImplState& cam, TelegramCall& c, const Row&) {
  const uint16_t list = wire::GetLe16(c.request + 4), packet = wire::GetLe16(c.request + 6);
  const std::vector<uint8_t>& pairs = cam.tel.settings[HotPixelKey(list)];
  uint8_t* a = c.answer.data();
  // The length of the whole list, in every packet, so the reader knows after the first one how
  // many to ask for.
  wire::PutLe16(a + 8, static_cast<uint16_t>(pairs.size() / 4));
  wire::PutLe16(a + 10, kHotPixelListMax);
  for (uint16_t i = 0; i < kHotPixelsPerPacket; ++i) {
    const size_t at = 4u * (uint32_t{packet} * kHotPixelsPerPacket + i);
    if (at + 4 <= pairs.size()) {
      // Uses the same offsets as the write, so packet n reads back what packet n wrote.
      std::memcpy(a + 12 + 4 * i, pairs.data() + at, 4);
    } else {
      wire::PutLe16(a + 12 + 4 * i, kNoHotPixel);
      wire::PutLe16(a + 14 + 4 * i, kNoHotPixel);
    }
  }
}

void HotPixelListClear(CameraImplState& cam, TelegramCall& c, const Row&) {
  // The list stays as an empty one: a read then answers a count of 0 and 0xFFFF in all its slots.
  cam.tel.settings[HotPixelKey(wire::GetLe16(c.request + 4))].clear();
}

void TransferModeGet(CameraImplState& cam, TelegramCall& c, const Row&) {
  for (int i = 0; i < 14; ++i) PutLe16(&c.answer[4 + 2 * i], cam.tel.transferMode[i]);
}

void TransferModeSet(CameraImplState& cam, TelegramCall& c, const Row& row) {
  // Checked first, so a refused mode leaves all 14 words unchanged. The other 13 are stored as
  // sent.
  if (GetLe16(c.request + 4) > 5) {  // standard, and the scaled and cut modes 1..5
    c.error = kErrValueRange;
    return;
  }
  for (int i = 0; i < 14; ++i) cam.tel.transferMode[i] = GetLe16(c.request + 4 + 2 * i);
  TransferModeGet(cam, c, row);
}

void ClGet(CameraImplState& cam, TelegramCall& c, const Row&) {
  ClConfiguration* a = AnswerAs<ClConfiguration>(c);
  a->frequencyHz.set(cam.tel.clFrequencyHz);
  a->ccLine = cam.tel.clCcLine;
  a->dataFormat = cam.tel.clDataFormat;
  a->transmit = cam.tel.clTransmit;
}

void ClSet(CameraImplState& cam, TelegramCall& c, const Row& row) {
  ClConfiguration r = RequestAs<ClConfiguration>(c);
  cam.tel.clFrequencyHz = r.frequencyHz.get();
  cam.tel.clCcLine = r.ccLine;
  cam.tel.clDataFormat = r.dataFormat;
  cam.tel.clTransmit = r.transmit;
  ClGet(cam, c, row);
}

void AccessTimeSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  cam.tel.accessTimeMs = GetLe16(c.request + 4);
  // The long form also carries the control port; the 7-byte form sets just the time and leaves the
  // port as it was.
  if (c.size == sizeof(AccessTime)) cam.tel.controlPort = RequestAs<AccessTime>(c).controlPort.get();
}

// An image request can go out only with a destination and while no other
// transfer is due.
bool MayStartImages(CameraImplState& cam, TelegramCall& c) {
  // One transfer at a time: the flag is set when an image request is accepted, and a further
  // request is refused while it stands. A cancel clears it.
  if (cam.tel.imagePending) {
    c.error = kErrTransferPending;
    return false;
  }
  // The snapshot is what a block would be sent with now, so a destination set by telegram and one
  // set over the control channel both count.
  StreamSettings s = cam.StreamSnapshot();
  if (s.destIp == 0 || s.destPort == 0) {
    c.error = kErrImageRead;
    return false;
  }
  return true;
}

// Carries the request's code and sender along, since the transfer-done message goes out after this
// call has returned. The generation and the queueing time are left for the streamer to fill in.
ImageJob JobFor(const TelegramCall& c, uint32_t images) {
  ImageJob job;
  job.code = c.code;
  job.images = images;
  job.repeatBlockId = c.repeatBlockId;
  job.peerIp = c.ip;
  job.peerPort = c.port;
  return job;
}

void RequestImage(CameraImplState& cam, TelegramCall& c, const Row&) {
  // With noImage set the request is acknowledged without error, but no transfer begins and no
  // other request is blocked by it.
  if (!MayStartImages(cam, c) || c.noImage) return;
  // Set even when the job waits for a trigger below, so a second request meanwhile gets the
  // transfer-pending error.
  cam.tel.imagePending = true;
  cam.BeginTransferLocked();
  ImageJob job = JobFor(c, 1);
  // While the camera acquires, the stream's next frame answers the request and no extra block is
  // sent for it.
  job.live = true;
  if (cam.tel.triggerMode != 0) {  // the live image is exposed at the next trigger
    // Kept until ForceTriggerAnswer hands it to the streamer, or CancelImageTransfer drops it.
    cam.heldImage = job;
    cam.tel.awaitingTrigger = true;
    return;
  }
  cam.streamer.SendImages(job);
}

void ReadImagesFromSegment(CameraImplState& cam, TelegramCall& c, const Row&) {
  ReadImages r = RequestAs<ReadImages>(c);
  // The parameters are echoed before the checks, so they are in the answer buffer whatever comes
  // out of them. The size is the structure less its header and closing byte.
  std::memcpy(&c.answer[4], c.request + 4, sizeof r - kMinSize);
  if (!ValidSegment(c, r.segment.get())) return;
  uint32_t first = r.first.get(), last = r.last.get();
  // Images count from 1 and both ends are included. The upper limit is the count at this moment,
  // so a running recording makes further images readable as it goes on.
  if (first == 0 || last < first || last > cam.SegmentImagesLocked(r.segment.get())) {
    c.error = kErrImageRead;
    return;
  }
  if (!MayStartImages(cam, c) || c.noImage) return;
  cam.tel.imagePending = true;
  cam.BeginTransferLocked();
  // The images 3 to 5 are 5 - 3 + 1 = 3 blocks. The job is not live: it is sent as blocks of its
  // own even during an acquisition.
  cam.streamer.SendImages(JobFor(c, last - first + 1));
}

void CancelImageTransfer(CameraImplState& cam, TelegramCall&, const Row&) {
  // The streamer drops its jobs first, so that none is still queued when the pending flag is
  // cleared below and a new request may come in.
  cam.streamer.CancelImages();
  cam.EndTransferLocked(0);
  cam.tel.imagePending = false;
  // Without this an image held for a trigger would still go out at the next one, although its
  // transfer was cancelled.
  cam.tel.awaitingTrigger = false;
}

void Reboot(CameraImplState& cam, TelegramCall&, const Row&) { cam.StartRebootLocked(); }

IpSetupDesc Descriptor(const CameraImplState& cam, uint32_t ip, uint32_t mask, uint32_t gateway) {
  // Zeroed as a whole, because IpConfigurationSet compares all bytes and those without a value
  // here must be zero as well.
  IpSetupDesc d{};
  std::memcpy(d.magic, kIpSetupMagic, sizeof d.magic);
  d.size.set(sizeof d);
  d.version.set(kIpSetupVersion);
  wire::PutBe32(d.ip, ip);  // host-order values: first octet first
  wire::PutBe32(d.mask, mask);
  wire::PutBe32(d.gateway, gateway);
  d.guardWord.set(cam.cfg.telegram.ipGuardWord);
  const std::string& text = cam.cfg.telegram.ipGuardText;
  // At most one byte less than the field, so at least one zero stays behind the text.
  std::memcpy(d.guardText, text.data(), std::min(text.size(), sizeof d.guardText - 1));
  // Last, as it is computed from the descriptor filled in above.
  d.check = IpSetupCheck(d);
  return d;
}

void IpConfigurationSet(CameraImplState& cam, TelegramCall& c, const Row&) {
  IpSetupDesc d = RequestAs<IpConfiguration>(c).desc;
  uint32_t ip = wire::GetBe32(d.ip), mask = wire::GetBe32(d.mask), gateway = wire::GetBe32(d.gateway);
  // Instead of checking field by field, the descriptor is built anew from the three addresses
  // received and compared as a whole. The check is thereby recomputed over these addresses, and
  // the guards are this camera's own.
  IpSetupDesc genuine = Descriptor(cam, ip, mask, gateway);
  // Every byte but the addresses is fixed: magic, sizes, guards, zeros, check.
  if (std::memcmp(&d, &genuine, sizeof d) != 0 || ip == 0) {
    c.error = kErrInconsistent;
    return;
  }
  // A persistent address, taken at the next start of the IP configuration.
  cam.memory.Set(reg::kPersistentIp, ip);
  // Mask and gateway are taken as sent; of the three addresses only the IP is refused when it is
  // 0.
  cam.memory.Set(reg::kPersistentMask, mask);
  cam.memory.Set(reg::kPersistentGateway, gateway);
  cam.memory.WriteWord(reg::kGigeConfigBlock + 4, 7);  // DHCP off, persistent IP on
}

void IpConfigurationGet(CameraImplState& cam, TelegramCall& c, const Row&) {
  // Built by the same function that the setter compares with, so a descriptor read here is
  // accepted when it is sent back unchanged, unless its address is 0.
  AnswerAs<IpConfiguration>(c)->desc =
      Descriptor(cam, cam.memory.Get(reg::kPersistentIp), cam.memory.Get(reg::kPersistentMask),
                 cam.memory.Get(reg::kPersistentGateway));
}

// clang-format off
const Row kRows[] = {
    {kGetCameraType, "GET_CAMERA_TYPE", 5, 0, sizeof(CameraType), kAll, false, CameraTypeAnswer, Value::None},
    {kGetCameraName, "GET_CAMERA_NAME", 5, 0, sizeof(CameraName), kAll, false, CameraNameAnswer, Value::None},
    {kGetCameraDescription, "GET_CAMERA_DESCRIPTION", 5, 0, sizeof(CameraDescription), kAll, false, DescriptionAnswer, Value::None},
    {kGetRoi, "GET_ROI", 5, 0, 13, kAll, false, RoiAnswer, Value::None},
    {kSetRoi, "SET_ROI", 13, 0, 13, kAll, false, RoiSet, Value::None},
    {kArmCamera, "ARM_CAMERA", 5, 0, 5, kAll, false, Acknowledge, Value::None},
    {kGetClBaudrate, "GET_CL_BAUDRATE", 5, 0, 9, kGen1, false, StoreAnswer, Value::None},
    {kSetLed, "SET_GIGE_LED", 8, 0, 5, kGen1, false, StoreAnswer, Value::None},
    {kGetTemperature, "GET_TEMPERATURE", 5, 0, 11, kAll, false, StoreAnswer, Value::None},
    {kGetCameraHealthStatus, "GET_CAMERA_HEALTH_STATUS", 5, 0, 17, kAll, false, StoreAnswer, Value::None},
    {kGetHardwareVersions, "GET_HARDWARE_VERSIONS", 5, 0, 227, kAll, false, HardwareVersionsAnswer, Value::None},
    {kGetFirmwareVersions, "GET_FIRMWARE_VERSIONS", 5, 0, 207, kAll, false, FirmwareVersionsAnswer, Value::None},
    {kGetFirmwareVersionsExt, "GET_FIRMWARE_VERSIONS_EXT", 6, 0, 207, kAll, false, FirmwareVersionsAnswer, Value::None},
    {kResetSettingsToDefault, "RESET_SETTINGS_TO_DEFAULT", 5, 0, 5, kAll, false, ResetSettings, Value::None},
    {kInitiateSelftest, "INITIATE_SELFTEST_PROCEDURE", 5, 0, 13, kAll, false, Acknowledge, Value::None},
    {kGetFanControlStatus, "GET_FAN_CONTROL_STATUS", 5, 0, 19, kAll, false, StoreAnswer, Value::None},
    {kSetFanControlParams, "SET_FAN_CONTROL_PARAMS", 11, 0, 11, kAll, false, FanSet, Value::None},
    {kGetCameraSetup, "GET_CAMERA_SETUP", 23, 0, 23, kAll, false, CameraSetup, Value::None},
    {kSetCameraSetup, "SET_CAMERA_SETUP", 23, 0, 23, kAll, false, CameraSetup, Value::None},
    {kGetBatteryStatus, "GET_BATTERY_STATUS", 5, 0, 17, kAll, false, StoreAnswer, Value::None},
    {kGetUserInterfaceInfo, "GET_USER_INTERFACE_INFO", 7, 0, 91, kAll, false, UserInterface, Value::None},
    {kGetUserInterfaceSettings, "GET_USER_INTERFACE_SETTINGS", 7, 0, 29, kAll, false, UserInterface, Value::None},
    {kSetUserInterfaceSettings, "SET_USER_INTERFACE_SETTINGS", 29, 0, 29, kAll, false, UserInterface, Value::None},
    {kUserInterfaceTransmit, "USER_INTERFACE_TRANSMIT_DATA", 0, 0, 9, kAll, false, UserInterface, Value::None},
    {kUserInterfaceReceive, "USER_INTERFACE_RECEIVE_DATA", 11, 0, 265, kAll, false, UserInterface, Value::None},
    {kGetPowerSaveMode, "GET_POWERSAVE_MODE", 5, 0, 9, kAll, false, StoreAnswer, Value::None},
    {kSetPowerSaveMode, "SET_POWERSAVE_MODE", 9, 0, 9, kAll, false, StoreAnswer, Value::None},
    {kReadHeadEeprom, "HEAD_EEPROM_READ", 7, 0, 8, kAll, false, HeadEeprom, Value::None},
    {kWriteHeadEeprom, "HEAD_EEPROM_WRITE", 8, 0, 8, kAll, false, HeadEeprom, Value::None},
    {kGetCameraDescriptionEx, "GET_CAMERA_DESCRIPTION_EX", 7, 0, 5, kAll, false, DescriptionExAnswer, Value::None},
    {kGetDoubleImageMode, "GET_DOUBLE_IMAGE_MODE", 5, 0, 7, kAll, false, Get, Value::DoubleImage},
    {kSetDoubleImageMode, "SET_DOUBLE_IMAGE_MODE", 7, 0, 7, kAll, false, Set, Value::DoubleImage},
    {kGetIrSensitivity, "GET_IR_SENSITIVITY", 5, 0, 7, kAll, false, StoreAnswer, Value::None},
    {kSetIrSensitivity, "SET_IR_SENSITIVITY", 7, 0, 7, kAll, false, StoreAnswer, Value::None},
    {kGetNumberHwIoSignals, "GET_NUMBER_HW_IO_SIGNALS", 5, 0, 7, kAll, false, SignalCountAnswer, Value::None},
    {kGetHwIoSignalDescription, "GET_HW_IO_SIGNAL_DESCRIPTION", 7, 0, sizeof(HwIoSignalDescription), kAll, false, SignalDescriptionAnswer, Value::None},
    {kGetHwIoSignal, "GET_HW_IO_SIGNAL", 7, 0, sizeof(HwIoSignal), kAll, false, SignalGet, Value::None},
    {kSetHwIoSignal, "SET_HW_IO_SIGNAL", sizeof(SetHwIoSignal), 0, sizeof(HwIoSignal), kAll, false, SignalSet, Value::None},
    {kGetHwIoSignalTiming, "GET_HW_IO_SIGNAL_TIMING", 9, 0, sizeof(HwIoSignalTiming), kAll, false, SignalTiming, Value::None},
    {kSetHwIoSignalTiming, "SET_HW_IO_SIGNAL_TIMING", 29, 0, sizeof(HwIoSignalTiming), kAll, false, SignalTiming, Value::None},
    {kGetTriggerMode, "GET_TRIGGER_MODE", 5, 0, 7, kAll, false, Get, Value::TriggerMode},
    {kSetTriggerMode, "SET_TRIGGER_MODE", 7, 0, 7, kAll, false, Set, Value::TriggerMode},
    {kForceTrigger, "FORCE_TRIGGER", 5, 0, 7, kAll, false, ForceTriggerAnswer, Value::None},
    {kSetDelayExposureTime, "SET_DELAY_EXPOSURE_TIME", 13, 0, 13, kAll, false, DelayExposureSet, Value::None},
    {kSetFpsExposureMode, "SET_FPS_EXPOSURE_MODE", 7, 0, 11, kAll, false, FpsExposureSet, Value::None},
    {kSetDateTime, "SET_DATE_TIME", 13, 0, 13, kAll, false, Echo, Value::None},
    {kStopRecord, "STOP_RECORD", 11, 0, 11, kAll, false, StopRecord, Value::None},
    {kGetCocRuntime, "GET_COC_RUNTIME", 5, 0, sizeof(CocRuntime), kAll, false, CocRuntimeAnswer, Value::None},
    {kClearRamSegment, "CLEAR_RAM_SEGMENT", 5, 0, 5, kAll, false, ClearRamSegment, Value::None},
    {kGetActiveRamSegment, "GET_ACTIVE_RAM_SEGMENT", 5, 0, 7, kAll, false, Get, Value::ActiveSegment},
    {kSetActiveRamSegment, "SET_ACTIVE_RAM_SEGMENT", 7, 0, 7, kAll, false, Set, Value::ActiveSegment},
    {kGetRecordingState, "GET_RECORDING_STATE", 5, 0, 7, kAll, false, Get, Value::RecordingState},
    {kSetRecordingState, "SET_RECORDING_STATE", 7, 0, 7, kAll, false, Set, Value::RecordingState},
    {kGetAcquireMode, "GET_ACQUIRE_MODE", 5, 0, 7, kAll, false, Get, Value::AcquireMode},
    {kSetAcquireMode, "SET_ACQUIRE_MODE", 7, 0, 7, kAll, false, Set, Value::AcquireMode},
    {kGetAcquireModeEx, "GET_ACQUIRE_MODE_EX", 5, 0, sizeof(AcquireModeEx), kAll, false, AcquireModeExGet, Value::None},
    {kSetAcquireModeEx, "SET_ACQUIRE_MODE_EX", sizeof(AcquireModeEx), 0, sizeof(AcquireModeEx), kAll, false, AcquireModeExSet, Value::None},
    {kGetSegmentImageSettings, "GET_SEGMENT_IMAGE_SETTINGS", 7, 0, sizeof(SegmentImageSettings), kAll, false, SegmentImageSettingsAnswer, Value::None},
    {kGetNumberOfImagesInSegment, "GET_NUMBER_OF_IMAGES_IN_SEGMENT", 7, 0, sizeof(NumberOfImages), kAll, false, NumberOfImagesAnswer, Value::None},
    {kReadImagesFromSegment, "READ_IMAGES_FROM_SEGMENT", sizeof(ReadImages), 0, sizeof(ReadImages), kAll, false, ReadImagesFromSegment, Value::None},
    {kRequestImage, "REQUEST_IMAGE", 5, 0, 5, kAll, false, RequestImage, Value::None},
    {kCancelImageTransfer, "CANCEL_IMAGE_TRANSFER", 7, 0, 7, kAll, false, CancelImageTransfer, Value::None},
    {kGetMetadataMode, "GET_METADATA_MODE", 5, 0, sizeof(MetadataMode), kAll, false, MetadataModeAnswer, Value::None},
    {kSetMetadataMode, "SET_METADATA_MODE", 11, 0, sizeof(MetadataMode), kAll, false, MetadataModeSet, Value::None},
    {kGetImageTransferMode, "GET_IMAGE_TRANSFER_MODE", 5, 0, sizeof(ImageTransferMode), kAll, false, TransferModeGet, Value::None},
    {kSetImageTransferMode, "SET_IMAGE_TRANSFER_MODE", sizeof(ImageTransferMode), 0, sizeof(ImageTransferMode), kAll, false, TransferModeSet, Value::None},
    {kGetClConfiguration, "GET_CL_CONFIGURATION", 5, 0, sizeof(ClConfiguration), kAll, false, ClGet, Value::None},
    {kSetClConfiguration, "SET_CL_CONFIGURATION", sizeof(ClConfiguration), 0, sizeof(ClConfiguration), kAll, false, ClSet, Value::None},
    {kReboot, "REBOOT", 5, 0, 5, kAll, false, Reboot, Value::None},
    {kRebootEx, "REBOOT_EX", 5, 7, 5, kAll, false, Reboot, Value::None},
    {kSetAccessTime, "HEARTBEAT", sizeof(AccessTime), 7, 5, kAll, false, AccessTimeSet, Value::None},
    {kGetAccessTime, "HEARTBEAT", 5, 0, 7, kAll, false, Get, Value::AccessTime},
    {kSetStreamPort, "SET_GIGE_STREAMPORT", 7, 0, 5, kStreamByTelegram, false, Set, Value::StreamPort},
    {kGetStreamPort, "GET_GIGE_STREAMPORT", 5, 0, 7, kStreamByTelegram, false, Get, Value::StreamPort},
    {kSetPayloadSize, "PAYLOADSIZE", 7, 0, 5, kStreamByTelegram, false, Set, Value::PayloadSize},
    {kGetPayloadSize, "GET_GIGE_PAYLOADSIZE", 5, 0, 7, kStreamByTelegram, false, Get, Value::PayloadSize},
    {kSetPacketDelay, "PACKETDELAY", 9, 0, 5, kStreamByTelegram, false, Set, Value::PacketDelay},
    {kGetPacketDelay, "GET_GIGE_PACKETDELAY", 5, 0, 9, kStreamByTelegram, false, Get, Value::PacketDelay},
    {kSetPixelType, "PIXELTYPE", 9, 0, 5, kStreamByTelegram, false, Set, Value::PixelType},
    {kGetPixelType, "GET_GIGE_PIXELTYPE", 5, 0, 9, kStreamByTelegram, false, Get, Value::PixelType},
    {kSetBurstMode, "BURSTMODE", 6, 0, 5, kStreamByTelegram, false, Set, Value::BurstMode},
    {kGetBurstMode, "GET_GIGE_BURSTMODE", 5, 0, 6, kStreamByTelegram, false, Get, Value::BurstMode},
    {kWriteHotPixelList, "WRITE_HOT_PIXEL_LIST", 267, 0, 9, kAll, false, HotPixelListWrite, Value::None},
    {kReadHotPixelList, "READ_HOT_PIXEL_LIST", 9, 0, 269, kAll, false, HotPixelListRead, Value::None},
    {kClearHotPixelList, "CLEAR_HOT_PIXEL_LIST", 15, 0, 7, kAll, false, HotPixelListClear, Value::None},
    {kSetIpConfiguration, "IP_CONFIGURATION", sizeof(IpConfiguration), 0, 5, kAll, false, IpConfigurationSet, Value::None},
    {kGetIpConfiguration, "GET_IP_CONFIGURATION", 5, 0, sizeof(IpConfiguration), kAll, false, IpConfigurationGet, Value::None},
    {kSetCommandTimeout, "SET_GIGE_OLK_COMMAND_TIMEOUT", 9, 0, 5, kAll, true, Set, Value::CommandTimeout},
};
// clang-format on

}  // namespace

// Looks in kRows first and then among the stored commands. False means that neither knows the
// code; true means that the command was recognised, with call->error telling whether it was also
// carried out.
bool CameraImplState::RunTelegramLocked(TelegramCall* call) {
  bool raven = cfg.manufacturerInfo == "olk.raven CS";
  const Row* row = nullptr;
  // The loop runs to the end, so if two rows matched the same code and kind, the later one would
  // win. A row for another camera kind counts as absent.
  for (const Row& r : kRows)
    if (r.code == call->code && (r.kinds & KindBit(cfg.kind)) && !(raven && r.unknownToRaven)) row = &r;
  if (!row) return RunStoredCommandLocked(call);
  // Set before the size check, so a telegram refused for its size still has its name.
  call->name = row->name;
  if (row->requestSize != 0 && call->size != row->requestSize && call->size != row->altRequestSize) {
    call->error = kErrParameters;
    return true;
  }
  // After the size check: a refused telegram gets no answer buffer from here. Handlers rely on the
  // buffer being zeroed and exactly this long.
  call->answer.assign(row->answerSize, 0);
  row->handler(*this, *call, *row);
  return true;
}

// The fallback for codes without a matching row. Their sizes and names come from the stored
// command's entry, which serves both the getter's and the setter's code.
bool CameraImplState::RunStoredCommandLocked(TelegramCall* call) {
  const StoredCommand* command = FindStoredCommand(call->code);
  if (!command) return false;
  call->name = call->code == command->get ? command->getName : command->setName;
  // The expected size depends on the direction, as a setter also carries the value.
  if (call->size != StoredRequestSize(*command, call->code)) {
    call->error = kErrParameters;
    return true;
  }
  RunStoredCommand(*command, cfg.telegram, &tel, call->request, call->code, &call->answer, &call->error);
  return true;
}

// The bytes of one image with the settings in force now; a new region or pixel format changes the
// result from the next call on.
uint32_t CameraImplState::ImageBytesLocked() const {
  StreamSettings s = StreamSnapshot();
  return s.width * s.height * Streamer::BytesPerPixel(s.pixelFormat);
}

// The segment must be 1 to 4. Nothing is counted up while recording: the number is worked out from
// the elapsed time at each call, and StopRecording stores it once at the end.
uint32_t CameraImplState::SegmentImagesLocked(uint16_t segment) const {
  uint32_t n = tel.segmentImages[segment - 1];
  if (recordStartUs >= 0 && segment == tel.activeSegment) {
    // A recording fills the active segment at the frame rate.
    float rate;
    uint32_t bits = memory.Get(reg::kAcquisitionFrameRate);
    std::memcpy(&rate, &bits, 4);
    double elapsed = static_cast<double>(NowUs() - recordStartUs) / 1e6;
    // Without a frame rate the recording counts as having filled the segment at once.
    double recorded = rate > 0 ? elapsed * rate : cfg.telegram.segmentCapacity;
    // Limited before the cast, because converting a double too large for 32 bits is undefined. At
    // 10 images per second, 2.5 s after a start with 30 images, this gives 30 + 25 = 55; part
    // images are cut off.
    n = recordStartImages + static_cast<uint32_t>(std::min<double>(recorded, cfg.telegram.segmentCapacity));
  }
  // The sum needs its own limit, since the images from before the start come on top: 90 + 25 with
  // a capacity of 100 gives 100.
  return std::min(n, cfg.telegram.segmentCapacity);
}

void CameraImplState::ResetTelegramStateLocked() {
  // The one telegram value that survives the reset, carried over the new TelegramState.
  uint32_t reboots = tel.reboots;
  tel = TelegramState{};
  tel.reboots = reboots;
  tel.recordingState = tel.reportedRecordingState = cfg.telegram.profile.recordingStateAtPowerUp;
  // Kept outside TelegramState, so the assignment above does not end a running recording; this
  // does. Its images are discarded and replaced by the profile's below.
  recordStartUs = -1;
  // Standard transfer of the whole image.
  uint16_t w = static_cast<uint16_t>(memory.Get(reg::kWidth));
  // Width and height are read from the registers, so these must hold their power-up values before
  // this function runs.
  uint16_t h = static_cast<uint16_t>(memory.Get(reg::kHeight));
  const uint16_t mode[6] = {0, w, h, w, h, w};
  std::copy(mode, mode + 6, tel.transferMode);
  // The images a recording left in the RAM segments, of the power-up geometry.
  for (size_t s = 0; s < 4; ++s) {
    // Limited to the capacity, so a profile cannot announce more images than a segment holds.
    tel.segmentImages[s] = std::min(cfg.telegram.profile.recordedImages[s], cfg.telegram.segmentCapacity);
    segmentGeometry[s][0] = w;
    segmentGeometry[s][1] = h;
  }
  // The new TelegramState comes without these values, and they must be put back here: FanSet, for
  // one, writes into its 12 bytes without making room for them.
  for (const StoreEntry& e : kStore) tel.settings[e.get].assign(e.powerUp, e.powerUp + e.size);
  PowerUpStoredCommands(cfg.telegram, &tel);
}

}  // namespace sim
