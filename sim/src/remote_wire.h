// The control channel of camsim's camera service (sim/remote.h): datagrams
// on loopback between a test program and the service, the calls they carry
// and how the simulator's records are written into them.
//
// A call is one request datagram: u32 call id, u8 operation, its arguments.
// Its reply may be longer than a datagram: every reply datagram carries u32
// call id, u32 total reply size, u32 offset, then reply bytes from that
// offset on; the caller asks for the next piece with a More request (call
// id, More, u32 offset). A reply starts with u8 1 and the results, or u8 0
// and an error text. The caller repeats a request that goes unanswered; the
// service carries out each call once and answers a repeat from its store.
//
// Values are little-endian, fixed width; texts and byte strings have a u32
// length in front. Records are written field by field by one Visit list each,
// which both directions use (found through the archive type, Writer or
// Reader, wherever they are declared here).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "os/wire.h"
#include "sim/camera.h"
#include "sim/log.h"

namespace sim::remote {

enum class Op : uint8_t {
  More = 1,
  // The service
  OpenNet,
  CloseNet,
  // A net
  AddAdapter,
  AddBareAdapter,
  AddCamera,
  RemoveCamera,
  SetDefaultRoute,
  SocketOpen,
  // A camera
  CurrentIp,
  Description,
  ReadRegister,
  WriteRegister,
  ReadMemory,
  SetSilent,
  AddAckRule,
  AddBlockRule,
  AddTelegramRule,
  ClearFaults,
  LoseControl,
  SetIpCollision,
  StartTransmission,
  StopTransmission,
  Transmitting,
  BlocksSent,
  SetNextBlockId,
  Telegrams,
  TransferWindows,
  SetRecordedImages,
  SendEvent,
  LogSince,
  LogClear,
  // A camera-side socket
  SocketSend,
  SocketReceive,
  SocketClose,
};

// The heads of the datagrams; a More request carries a Le32 offset after
// its head.
struct RequestHead {
  os::wire::Le32 callId;
  uint8_t op;
};
struct ReplyHead {
  os::wire::Le32 callId;
  os::wire::Le32 total;   // reply size
  os::wire::Le32 offset;  // of this piece's first byte
};
static_assert(sizeof(RequestHead) == 5 && sizeof(ReplyHead) == 12);

constexpr size_t kReplyPiece = 60000;  // reply bytes per datagram
constexpr size_t kMaxDatagram = sizeof(ReplyHead) + kReplyPiece;

// A scalar of the archives below: bytes wide, least significant byte first.
inline void PutLe(std::vector<uint8_t>& out, uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint64_t GetLe(const uint8_t* p, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

// A request datagram: its head, then the argument bytes.
inline std::vector<uint8_t> RequestDatagram(uint32_t callId, Op op, const std::vector<uint8_t>& args) {
  RequestHead head{};
  head.callId.set(callId);
  head.op = static_cast<uint8_t>(op);
  std::vector<uint8_t> d(sizeof head);
  os::wire::Store(d.data(), head);
  d.insert(d.end(), args.begin(), args.end());
  return d;
}

// The reply datagram that carries reply bytes from offset on.
inline std::vector<uint8_t> ReplyPiece(uint32_t callId, const std::vector<uint8_t>& reply, size_t offset) {
  ReplyHead head{};
  head.callId.set(callId);
  head.total.set(static_cast<uint32_t>(reply.size()));
  head.offset.set(static_cast<uint32_t>(offset));
  std::vector<uint8_t> d(sizeof head);
  os::wire::Store(d.data(), head);
  const size_t end = std::min(reply.size(), offset + kReplyPiece);
  if (offset < end) d.insert(d.end(), reply.begin() + static_cast<std::ptrdiff_t>(offset),
                             reply.begin() + static_cast<std::ptrdiff_t>(end));
  return d;
}

class Writer {
 public:
  static constexpr bool kReads = false;
  template <class T>
  Writer& Put(const T& v) {
    Field(*this, const_cast<T&>(v));  // a writer's Field only reads v
    return *this;
  }
  template <class T>
  void Scalar(T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      Bits b;
      std::memcpy(&b, &v, sizeof b);
      PutLe(bytes, b, sizeof b);
    } else {
      PutLe(bytes, static_cast<uint64_t>(v), sizeof(T));
    }
  }
  template <class Bytes>
  void Sequence(Bytes& v) {
    PutLe(bytes, v.size(), 4);
    bytes.insert(bytes.end(), v.begin(), v.end());
  }
  std::vector<uint8_t> bytes;
};

class Reader {
 public:
  static constexpr bool kReads = true;
  Reader() = default;
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  template <class T>
  T Get() {
    T v{};
    Field(*this, v);
    return v;
  }
  template <class T>
  void Scalar(T& v) {
    if (!Have(sizeof(T))) return;
    if constexpr (std::is_floating_point_v<T>) {
      using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      const Bits b = static_cast<Bits>(GetLe(p_, sizeof b));
      std::memcpy(&v, &b, sizeof b);
    } else {
      v = static_cast<T>(GetLe(p_, sizeof(T)));
    }
    p_ += sizeof(T);
  }
  template <class Bytes>
  void Sequence(Bytes& v) {
    if (!Have(4)) return;
    const size_t n = static_cast<size_t>(GetLe(p_, 4));
    p_ += 4;
    if (!Have(n)) return;
    v.assign(p_, p_ + n);
    p_ += n;
  }
  // False once a read ran past the end.
  bool Ok() const { return ok_; }

 private:
  bool Have(size_t n) {
    if (ok_ && static_cast<size_t>(end_ - p_) >= n) return true;
    ok_ = false;
    return false;
  }
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ok_ = true;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class Ar, class K, class V>
void Visit(Ar& ar, std::map<K, V>& m);
template <class Ar>
void Visit(Ar& ar, DescriptionProfile& p);

// Every record type names its fields in a Visit overload below. Only a
// Reader stores into v: what a Writer writes out, other threads may read.
template <class Ar, class T>
void Field(Ar& ar, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    uint8_t b = v ? 1 : 0;
    ar.Scalar(b);
    if constexpr (Ar::kReads) v = b != 0;
  } else if constexpr (std::is_enum_v<T>) {
    auto u = static_cast<std::underlying_type_t<T>>(v);
    ar.Scalar(u);
    if constexpr (Ar::kReads) v = static_cast<T>(u);
  } else if constexpr (std::is_arithmetic_v<T>) {
    ar.Scalar(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<uint8_t>>) {
    ar.Sequence(v);
  } else if constexpr (std::is_array_v<T>) {
    for (auto& x : v) Field(ar, x);
  } else if constexpr (IsVector<T>::value) {
    uint32_t n = static_cast<uint32_t>(v.size());
    ar.Scalar(n);
    if constexpr (Ar::kReads) v.resize(n > 100000000u ? 0 : n);
    for (auto& x : v) Field(ar, x);
  } else {
    Visit(ar, v);
  }
}

template <class Ar, class... T>
void Fields(Ar& ar, T&... v) {
  (Field(ar, v), ...);
}

template <class Ar, class T>
void Visit(Ar& ar, std::optional<T>& v) {
  bool has = v.has_value();
  Field(ar, has);
  T x = has && v ? *v : T{};
  Field(ar, x);
  if constexpr (Ar::kReads) v = has ? std::optional<T>(x) : std::nullopt;
}

template <class Ar, class K, class V>
void Visit(Ar& ar, std::map<K, V>& m) {
  uint32_t n = static_cast<uint32_t>(m.size());
  ar.Scalar(n);
  if constexpr (Ar::kReads) {
    m.clear();
    for (uint32_t i = 0; i < n && i < 65536; ++i) {
      K k{};
      V v{};
      Field(ar, k);
      Field(ar, v);
      m.emplace(k, std::move(v));
    }
  } else {
    for (auto& [key, v] : m) {
      K k = key;
      Field(ar, k);
      Field(ar, v);
    }
  }
}

// A plain record of fixed arrays and numbers, laid out alike in both widths
// and both platforms: its bytes as they are.
template <class Ar>
void Visit(Ar& ar, DescriptionProfile& p) {
  static_assert(std::is_trivially_copyable_v<DescriptionProfile>);
  std::vector<uint8_t> bytes(sizeof p);
  std::memcpy(bytes.data(), &p, sizeof p);
  ar.Sequence(bytes);
  if constexpr (Ar::kReads) {
    if (bytes.size() == sizeof p) std::memcpy(&p, bytes.data(), sizeof p);
  }
}

template <class Ar>
void Visit(Ar& ar, TelegramSettings& t) {
  Fields(ar, t.profile, t.hardwareVersion, t.firmwareVersion, t.segmentCapacity, t.rebootMs, t.transferDoneCode,
         t.ipGuardWord, t.ipGuardText);
}

// Every field but netns and onAddressChange, which the service sets.
template <class Ar>
void Visit(Ar& ar, CameraConfig& c) {
  Fields(ar, c.kind, c.versionMajor, c.versionMinor, c.manufacturer, c.model, c.deviceVersion,
         c.manufacturerInfo, c.serialText, c.userName, c.serialNumber, c.cameraType, c.gen1AccessWord, c.mac, c.ip, c.mask,
         c.gateway, c.dhcp, c.gvcpCapability, c.heartbeatTimeoutMs, c.minHeartbeatTimeoutMs, c.tickFrequency,
         c.messageChannels, c.streamChannels, c.description, c.zipDescription, c.urlPrefix, c.descriptionFile,
         c.descriptionImage, c.urlText, c.width, c.height, c.pixelFormat, c.widthMax, c.heightMax, c.frameRate,
         c.firstBlockId, c.extendedIds, c.resendHistory, c.logPackets, c.busyControl, c.strictResendChannel,
         c.maxPacketSize, c.telegram);
}

template <class Ar>
void Visit(Ar& ar, AckRule& r) {
  Fields(ar, r.fault, r.command, r.address, r.skip, r.count, r.delayMs, r.status);
}

template <class Ar>
void Visit(Ar& ar, BlockRule& r) {
  Fields(ar, r.fault, r.block, r.count, r.first, r.last, r.value);
}

template <class Ar>
void Visit(Ar& ar, TelegramRule& r) {
  Fields(ar, r.fault, r.code, r.size, r.skip, r.count, r.delayMs, r.value);
}

template <class Ar>
void Visit(Ar& ar, EventSpec& e) {
  Fields(ar, e.eventId, e.streamChannel, e.blockId, e.timestamp, e.data, e.withData, e.extendedIds,
         e.ackRequired);
}

template <class Ar>
void Visit(Ar& ar, TelegramState& t) {
  Fields(ar, t.triggerMode, t.acquireMode, t.acquireModeEx, t.acquireModeExImages, t.acquireModeExParams,
         t.recordingState, t.activeSegment, t.segmentImages, t.doubleImage, t.metadataMode, t.metadataSize,
         t.metadataVersion, t.accessTimeMs, t.controlPort, t.burstMode, t.commandTimeoutMs, t.transferMode,
         t.clFrequencyHz, t.clCcLine, t.clDataFormat, t.clTransmit, t.settings, t.forcedTriggers, t.reboots,
         t.imagePending, t.awaitingTrigger);
}

template <class Ar>
void Visit(Ar& ar, TransferWindow& w) {
  Fields(ar, w.beginUs, w.endUs, w.lastPacketUs, w.cancelled);
}

template <class Ar>
void Visit(Ar& ar, LogEntry& e) {
  Fields(ar, e.timeUs, e.kind, e.command, e.reqId, e.status, e.flags, e.address, e.count, e.value, e.peerIp,
         e.peerPort, e.channel, e.blockId, e.packetId, e.lastPacketId, e.data, e.note);
}

}  // namespace sim::remote
