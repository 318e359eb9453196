// The simulated camera: its register map and life cycle.
#include "sim/camera.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "camera_impl.h"
#include "genicam.h"
#include "os/time.h"
#include "sim/gvcp.h"

namespace sim {

// Builds the register map of a simulated camera and takes it from construction through Start to
// Stop. BuildRegisters fills the device memory with plain registers and with hooks that compute a
// read or check a write, so register accesses and the Camera calls work on the same state. Camera
// takes mu before it touches what that lock guards, and the helpers ending in Locked count on it
// being held. Start packs the description, opens the sockets and then starts the streamer and
// control thread; Stop ends both threads' work before it closes the control sockets.
const char* DeviceVersionText(CameraKind kind) {
  switch (kind) {
    case CameraKind::Gen2Usb3: return "GigE Gen2 / USB 3.0";
    case CameraKind::Gen2Usb2: return "GigE Gen2 / USB 2.0";
    case CameraKind::Gen1: return "GigE Gen1 / USB 2.0";
  }
  return "";
}

int64_t CameraImplState::ClockUs() {
  int64_t c = os::QueryPerformanceCounter(), f = os::QueryPerformanceFrequency();
  // Whole seconds and the remainder are scaled apart, because c * 1000000 would overflow 64 bits
  // after some ten days of a 10 MHz counter. With c = 25000003 and f = 10000000 this gives 2000000
  // + 500000 microseconds.
  return c / f * 1000000 + c % f * 1000000 / f;
}

void CameraImplState::BeginTransferLocked() {
  TransferWindow w;
  w.beginUs = ClockUs();
  transfers.push_back(w);
}

void CameraImplState::EndTransferLocked(int64_t lastPacketUs) {
  // A window is open while it has neither an end nor a cancel mark. An end that finds no open
  // window is ignored, so a late call cannot overwrite a finished transfer.
  if (transfers.empty() || transfers.back().endUs != 0 || transfers.back().cancelled) return;
  TransferWindow& w = transfers.back();
  if (lastPacketUs) {
    w.lastPacketUs = lastPacketUs;
    w.endUs = ClockUs();
  } else {
    w.cancelled = true;
  }
}

int64_t CameraImplState::NowUs() const {
  // startCounter is taken at the top of Start, so these times count from there. They must not be
  // compared with ClockUs values, which have no such base.
  int64_t c = os::QueryPerformanceCounter() - startCounter;
  return c * 1000000 / os::QueryPerformanceFrequency();
}

// The camera's clock runs on calendar time (as a camera synchronised to a
// time master would), so that scheduled action times in seconds since 1970
// mean something to it.
uint64_t CameraImplState::DeviceTicks() const {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // Nanoseconds since 1970 are above 10^18, so multiplying them by the tick frequency in 64-bit
  // integers would overflow; the product is formed in floating point instead.
  long double t = static_cast<long double>(ns) * cfg.tickFrequency / 1e9L;
  // The signed offset is added as unsigned; wrap-around modulo 2^64 makes a negative offset
  // subtract.
  return static_cast<uint64_t>(t) + static_cast<uint64_t>(timestampOffsetTicks);
}

void CameraImplState::Note(const std::string& text) {
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::Note;
  e.note = text;
  log.Add(std::move(e));
}

namespace {

uint32_t MaskFor(uint32_t ip) {
  // 127/8 gets its own mask; everything else a /24.
  return (os::NetToHost32(ip) >> 24) == 127 ? os::HostToNet32(0xFF000000u)
                                             : os::HostToNet32(0xFFFFFF00u);
}

// Copies the bit pattern, not the value, so 1.0f becomes 0x3F800000. StreamSnapshot turns the
// frame rate register back the same way.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

// Runs once, from the constructor, after the configuration defaults are settled. Camera's register
// calls hold mu while they go through the memory, and mu is not recursive, so a hook must not lock
// it or call anything that does. Write hooks store the accepted value themselves with memory.Set,
// which lets them store something other than what was written.
void CameraImplState::BuildRegisters() {
  DeviceMemory& m = memory;
  const CameraConfig& c = cfg;
  using A = Access;
  auto ro = [&](uint32_t a, uint32_t v) { m.AddRegister(a, A::RO, v); };
  auto rw = [&](uint32_t a, uint32_t v) { m.AddRegister(a, A::RW, v); };
  auto ro_fn = [&](uint32_t a, DeviceMemory::ReadHook h) { m.AddRegister(a, A::RO, 0, std::move(h)); };
  auto rw_fn = [&](uint32_t a, uint32_t v, DeviceMemory::WriteHook h) {
    m.AddRegister(a, A::RW, v, {}, std::move(h));
  };
  auto wo_fn = [&](uint32_t a, DeviceMemory::WriteHook h) { m.AddRegister(a, A::WO, 0, {}, std::move(h)); };

  // Identity and network configuration.
  ro(reg::kVersion, static_cast<uint32_t>(c.versionMajor) << 16 | c.versionMinor);
  ro(reg::kDeviceMode, 0x80000001);  // big-endian registers, UTF-8 texts
  // The six address bytes are split two and four: 00:11:22:33:44:55 reads as 0x0011 here and
  // 0x22334455 in the low register.
  ro(reg::kMacHigh, wire::GetBe16(c.mac));
  ro(reg::kMacLow, wire::GetBe32(c.mac + 2));
  ro(reg::kIpConfigOptions, reg::kIpConfigPersistent | reg::kIpConfigDhcp | reg::kIpConfigLla);
  rw_fn(reg::kIpConfigCurrent,
        (c.dhcp ? reg::kIpConfigDhcp : reg::kIpConfigPersistent) | reg::kIpConfigLla,
        [this](uint32_t v) {
          // Writing 0 leaves just the LLA bit. The current address does not change here; the
          // choice counts when RestartIpConfigurationLocked next reads it.
          memory.Set(reg::kIpConfigCurrent, (v & 0x3) | reg::kIpConfigLla);  // LLA is always on
          return uint16_t{gvcp::kSuccess};
        });
  // Addresses are kept in network order in the state and the configuration but as host-order
  // numbers in registers, so they are converted at this border in both directions.
  ro_fn(reg::kCurrentIp, [this] { return os::NetToHost32(currentIp); });
  ro_fn(reg::kCurrentMask, [this] { return os::NetToHost32(currentMask); });
  ro_fn(reg::kCurrentGateway, [this] { return os::NetToHost32(currentGateway); });
  struct Text {
    uint32_t address, size;
    Access access;
    const std::string* text;
  };
  // Needs a name of its own because the table below holds pointers to the texts; a temporary would
  // be gone before the loop reads it.
  std::string version = c.deviceVersion.empty() ? DeviceVersionText(c.kind) : c.deviceVersion;
  const Text texts[] = {
      {reg::kManufacturerName, 32, A::RO, &c.manufacturer},
      {reg::kModelName, 32, A::RO, &c.model},
      {reg::kDeviceVersion, 32, A::RO, &version},
      {reg::kManufacturerInfo, 48, A::RO, &c.manufacturerInfo},
      {reg::kSerialNumber, 16, A::RO, &c.serialText},
      {reg::kUserName, 16, A::RW, &c.userName},
  };
  for (const Text& t : texts) {
    m.AddBlock(t.address, t.size, t.access);
    m.SetText(t.address, t.size, *t.text);
  }
  // Both URL blocks stay without a text until Start calls WriteUrls, because the URL may state the
  // size of an image that is packed there.
  m.AddBlock(reg::kFirstUrl, 512, A::RO);
  m.AddBlock(reg::kSecondUrl, 512, A::RO);
  ro(reg::kNetworkInterfaces, 1);
  rw(reg::kPersistentIp, os::NetToHost32(c.ip));
  rw(reg::kPersistentMask, os::NetToHost32(c.mask));
  rw(reg::kPersistentGateway, os::NetToHost32(c.gateway));
  ro(reg::kLinkSpeed, 1000);

  // Channels, capabilities and the clock.
  ro(reg::kMessageChannels, c.messageChannels);
  ro(reg::kStreamChannels, c.streamChannels);
  ro(reg::kActionSignals, 2);
  m.AddRegister(reg::kActionDeviceKey, A::WO, 0);
  ro(reg::kGvcpCapability, c.gvcpCapability);
  rw_fn(reg::kHeartbeatTimeout, c.heartbeatTimeoutMs, [this](uint32_t v) {
    // A value below the minimum is raised, not refused: with a minimum of 500, writing 100 stores
    // 500 and still succeeds.
    memory.Set(reg::kHeartbeatTimeout, std::max(v, cfg.minHeartbeatTimeoutMs));
    return uint16_t{gvcp::kSuccess};
  });
  ro(reg::kTickFrequencyHigh, static_cast<uint32_t>(c.tickFrequency >> 32));
  ro(reg::kTickFrequencyLow, static_cast<uint32_t>(c.tickFrequency));
  wo_fn(reg::kTimestampControl, [this](uint32_t v) {
    // Subtracting the present count makes the counter go on from about zero: at 5000 the offset
    // drops by 5000. Reset comes before latch, so a write with both bits set latches the restarted
    // count.
    if (v & reg::kTimestampReset) timestampOffsetTicks -= static_cast<int64_t>(DeviceTicks());
    if (v & reg::kTimestampLatch) latchedTimestamp = DeviceTicks();
    return uint16_t{gvcp::kSuccess};
  });
  // Both halves come from the latched value, so they belong to one moment even though they are
  // read separately.
  ro_fn(reg::kTimestampHigh, [this] { return static_cast<uint32_t>(latchedTimestamp >> 32); });
  ro_fn(reg::kTimestampLow, [this] { return static_cast<uint32_t>(latchedTimestamp); });
  rw(reg::kGvcpConfiguration, 0);
  ro(reg::kPendingTimeout, 1000);

  // Control channel (CCP writes from the network are checked in the GVCP
  // handler, which knows the sender).
  m.AddRegister(
      reg::kCcp, A::RW, 0, [this] { return ccp; },
      [this](uint32_t v) {
        // Bits other than the two access bits are dropped, so a write with neither of them counts
        // as giving up control and also clears the primary and the stream destination.
        ccp = v & (reg::kCcpExclusive | reg::kCcpControl);
        if (ccp == 0) ReleaseControlLocked("released");
        return uint16_t{gvcp::kSuccess};
      });
  ro_fn(reg::kPrimaryPort, [this] { return static_cast<uint32_t>(primaryPort); });
  ro_fn(reg::kPrimaryAddress, [this] { return os::NetToHost32(primaryIp); });
  rw(reg::kMcp, 0);
  rw(reg::kMcda, 0);
  rw(reg::kMctt, 300);
  rw(reg::kMcrc, 2);
  ro(reg::kMcsp, 0);

  // Stream channel 0.
  rw_fn(reg::kScp0, 0, [this](uint32_t v) {
    memory.Set(reg::kScp0, v & 0xFFFF);  // transmitter, interface 0
    return uint16_t{gvcp::kSuccess};
  });
  // The packet size register counts the IP header (20), the UDP header (8) and the stream header
  // along with the data. If HeaderSize gives 8, the initial size is 1280 + 36 = 1316.
  uint32_t headers = 20 + 8 + static_cast<uint32_t>(Streamer::HeaderSize(c.extendedIds > 0));
  rw_fn(reg::kScps0, reg::kScpsDoNotFragment | (1280 + headers), [this](uint32_t v) {
    uint32_t size = v & reg::kScpsPacketSizeMask;
    uint32_t min = 576, max = cfg.maxPacketSize;
    // Checked before anything is stored, so a refused size leaves the old setting in force and
    // sends no test packet.
    if (size < min || size > max) return uint16_t{gvcp::kInvalidParameter};
    // The fire bit is a command and is not stored. The new size has to be stored before the test
    // packet goes out, because StreamSnapshot reads it back from this register.
    memory.Set(reg::kScps0, v & ~reg::kScpsFireTestPacket);
    if (v & reg::kScpsFireTestPacket) streamer.SendTestPacket(StreamSnapshot());
    return uint16_t{gvcp::kSuccess};
  });
  rw(reg::kScpd0, 0);
  rw(reg::kScda0, 0);
  ro_fn(reg::kScsp0, [this] { return static_cast<uint32_t>(streamer.SourcePort()); });
  // Two groups, as kActionSignals reports, with their registers 16 bytes apart.
  for (uint32_t g = 0; g < 2; ++g) {
    rw(reg::kActionGroupKey0 + 16 * g, 0);
    rw(reg::kActionGroupMask0 + 16 * g, 0);
  }

  // The maker's configuration block: byte 7 mirrors the DHCP choice.
  rw(reg::kGigeConfigBlock, 0);
  rw_fn(reg::kGigeConfigBlock + 4, c.dhcp ? 6 : 7, [this](uint32_t v) {
    memory.Set(reg::kGigeConfigBlock + 4, v);
    // Both choice bits are cleared first, so a low byte other than 6 or 7 leaves neither set and
    // the next restart takes a link-local address. The mirroring goes one way: writing
    // kIpConfigCurrent leaves this block as it is.
    uint32_t cur = memory.Get(reg::kIpConfigCurrent) & ~(reg::kIpConfigDhcp | reg::kIpConfigPersistent);
    if ((v & 0xFF) == 6) cur |= reg::kIpConfigDhcp;
    if ((v & 0xFF) == 7) cur |= reg::kIpConfigPersistent;
    memory.Set(reg::kIpConfigCurrent, cur);
    return uint16_t{gvcp::kSuccess};
  });

  // Features behind the description.
  auto geometry = [this](uint32_t address, uint32_t min, uint32_t max, uint32_t inc) {
    // Makes the write hook for one dimension. The limits are captured by value because the hook
    // lives on after BuildRegisters returns.
    return [this, address, min, max, inc](uint32_t v) {
      if (memory.Get(reg::kTLParamsLocked)) return uint16_t{gvcp::kAccessDenied};
      // Steps count from the minimum: with 4 and 4, width 640 passes (636 % 4 is 0) and 642 fails
      // (638 % 4 is 2). Testing v < min first keeps the unsigned subtraction from wrapping.
      if (v < min || v > max || (v - min) % inc) return uint16_t{gvcp::kInvalidParameter};
      memory.Set(address, v);
      return uint16_t{gvcp::kSuccess};
    };
  };
  rw_fn(reg::kWidth, c.width, geometry(reg::kWidth, 4, c.widthMax, 4));
  rw_fn(reg::kHeight, c.height, geometry(reg::kHeight, 1, c.heightMax, 1));
  rw_fn(reg::kPixelFormat, c.pixelFormat, [this](uint32_t v) {
    if (memory.Get(reg::kTLParamsLocked)) return uint16_t{gvcp::kAccessDenied};
    if (v != reg::kMono8 && v != reg::kMono12 && v != reg::kMono16) return uint16_t{gvcp::kInvalidParameter};
    memory.Set(reg::kPixelFormat, v);
    return uint16_t{gvcp::kSuccess};
  });
  // Worked out at each read, so it follows changes of size and format: 640 x 480 at two bytes per
  // pixel gives 614400.
  ro_fn(reg::kPayloadSize, [this] {
    return memory.Get(reg::kWidth) * memory.Get(reg::kHeight) *
           Streamer::BytesPerPixel(memory.Get(reg::kPixelFormat));
  });
  rw(reg::kOffsetX, 0);
  rw(reg::kOffsetY, 0);
  ro(reg::kWidthMax, c.widthMax);
  ro(reg::kHeightMax, c.heightMax);
  rw_fn(reg::kAcquisitionMode, 0, [this](uint32_t v) {
    if (v > 2) return uint16_t{gvcp::kInvalidParameter};
    memory.Set(reg::kAcquisitionMode, v);
    return uint16_t{gvcp::kSuccess};
  });
  rw_fn(reg::kAcquisitionFrameCount, 1, [this](uint32_t v) {
    // Zero is refused because StartAcquisitionLocked would pass it on as the limit that mode 0
    // uses.
    if (v == 0) return uint16_t{gvcp::kInvalidParameter};
    memory.Set(reg::kAcquisitionFrameCount, v);
    return uint16_t{gvcp::kSuccess};
  });
  wo_fn(reg::kAcquisitionStart, [this](uint32_t) { return StartAcquisitionLocked(); });
  wo_fn(reg::kAcquisitionStop, [this](uint32_t) {
    streamer.EndAcquisition();
    return uint16_t{gvcp::kSuccess};
  });
  // While this is nonzero the width, height and pixel format hooks refuse writes; the offsets are
  // plain registers and do not check it.
  rw(reg::kTLParamsLocked, 0);
  rw(reg::kAutoGainControl, 0);
  rw(reg::kGlobalGain, 0);
  rw(reg::kAutoExposureControl, 0);
  rw(reg::kExposureTime, 10000);
  rw_fn(reg::kLutIndex, 0, [this](uint32_t v) {
    if (v >= reg::kLutSize) return uint16_t{gvcp::kInvalidParameter};
    // Rounds down to the first entry of a group: with four entries per value, index 6 becomes 4
    // and LUTEntry then covers entries 4 to 7.
    memory.Set(reg::kLutIndex, v - v % reg::kLutEntriesPerValue);
    return uint16_t{gvcp::kSuccess};
  });
  // One "LUTEntry" value packs four 8-bit entries, the first in the low byte.
  m.AddRegister(
      reg::kLutEntry, A::RW, 0,
      [this] {
        uint32_t i = memory.Get(reg::kLutIndex), v = 0;
        // Entries 1, 2, 3, 4 read as 0x04030201.
        for (uint32_t k = 0; k < reg::kLutEntriesPerValue; ++k) v |= uint32_t{lut[i + k]} << (8 * k);
        return v;
      },
      [this](uint32_t v) {
        uint32_t i = memory.Get(reg::kLutIndex);
        // Unpacks in the same order as the read. The index does not move on, so a caller filling
        // the table sets it before each group.
        for (uint32_t k = 0; k < reg::kLutEntriesPerValue; ++k) lut[i + k] = static_cast<uint8_t>(v >> (8 * k));
        return uint16_t{gvcp::kSuccess};
      });
  rw(reg::kClSerialBaudrate, 9600);
  // The serial port's far end echoes every byte sent.
  ro_fn(reg::kClSerialStatus, [this] {
    uint32_t waiting = static_cast<uint32_t>(serialQueue.size());
    // The top byte holds the bytes waiting and the next one the room left. The send hook refuses
    // bytes once the queue is full, which keeps the subtraction from wrapping.
    uint32_t status = waiting << 24 | (reg::kClBufferSize - waiting) << 16 | reg::kClStatusReady;
    if (waiting >= reg::kClBufferSize) status |= reg::kClStatusTxFull;
    return status;
  });
  wo_fn(reg::kClSerialSend, [this](uint32_t v) {
    if (serialQueue.size() >= reg::kClBufferSize) return uint16_t{gvcp::kBusy};
    serialQueue.push_back(static_cast<uint8_t>(v));
    return uint16_t{gvcp::kSuccess};
  });
  // Up to four waiting bytes, right-aligned, the first received most significant.
  ro_fn(reg::kClSerialReceive, [this] {
    uint32_t v = 0;
    // Reading consumes the bytes. With 0x41 and 0x42 waiting the value is 0x4142, and an empty
    // queue gives 0, so the count in the status register is needed to tell how many bytes are
    // real.
    size_t n = std::min<size_t>(4, serialQueue.size());
    for (size_t k = 0; k < n; ++k) v = v << 8 | serialQueue[k];
    serialQueue.erase(serialQueue.begin(), serialQueue.begin() + static_cast<std::ptrdiff_t>(n));
    return v;
  });
  rw(reg::kAcquisitionFrameRate, FloatBits(c.frameRate));
  m.AddBlock(reg::kScratchBase, reg::kScratchSize, A::RW);
  // The table starts as the identity, entry i holding the low byte of i.
  lut.assign(reg::kLutSize, 0);
  for (uint32_t i = 0; i < reg::kLutSize; ++i) lut[i] = static_cast<uint8_t>(i);
}

// Must run after urlImage has its final content. A description in memory is named by file name,
// address and size, the last two in hexadecimal without a prefix: 6699 bytes end the URL in
// ";1A2B".
void CameraImplState::WriteUrls() {
  std::string url;
  if (!cfg.descriptionFile.empty()) {
    url = "file:" + cfg.descriptionFile;
  } else {
    char text[160];
    std::snprintf(text, sizeof text, "%s%s;%X;%X", cfg.urlPrefix.c_str(),
                  cfg.zipDescription ? "olk_camera.zip" : "olk_camera.xml", reg::kDescriptionBase,
                  static_cast<unsigned>(urlImage.size()));
    url = text;
  }
  // A configured text replaces the URL made above but not the image, so a URL can be served that
  // does not match the memory.
  if (!cfg.urlText.empty()) url = cfg.urlText;
  memory.SetText(reg::kFirstUrl, 512, url);
  memory.SetText(reg::kSecondUrl, 512, url);
}

// Gathers the registers into plain values, so a user of the result needs no further look at the
// register memory.
StreamSettings CameraImplState::StreamSnapshot() const {
  StreamSettings s;
  s.destIp = os::HostToNet32(memory.Get(reg::kScda0));
  s.destPort = static_cast<uint16_t>(memory.Get(reg::kScp0));
  uint32_t scps = memory.Get(reg::kScps0);
  s.packetSize = scps & reg::kScpsPacketSizeMask;
  s.dontFragment = (scps & reg::kScpsDoNotFragment) != 0;
  s.delayTicks = memory.Get(reg::kScpd0);
  s.tickFrequency = cfg.tickFrequency;
  s.width = memory.Get(reg::kWidth);
  s.height = memory.Get(reg::kHeight);
  // A first-generation camera in a scaled or cut transfer mode sends lines
  // of the mode's line length, transfer height lines; in the standard mode
  // its region of interest.
  const uint16_t* mode = tel.transferMode;
  // Both sizes must be nonzero before they replace the region of interest, so a half-filled mode
  // cannot produce an empty image.
  if (cfg.kind == CameraKind::Gen1 && mode[0] != 0 && mode[4] != 0 && mode[5] != 0) {
    s.width = mode[5];
    s.height = mode[4];
  }
  s.pixelFormat = memory.Get(reg::kPixelFormat);
  s.offsetX = memory.Get(reg::kOffsetX);
  s.offsetY = memory.Get(reg::kOffsetY);
  s.extendedIds = cfg.extendedIds > 0;
  float rate;
  uint32_t bits = memory.Get(reg::kAcquisitionFrameRate);
  std::memcpy(&rate, &bits, 4);
  s.frameRate = rate;
  return s;
}

// Takes mu itself, so it must not be called with the lock held. Block 0 in a rule matches any
// block, and count 0 means the rule does not wear out.
std::vector<BlockRule> CameraImplState::TakeBlockRules(uint64_t blockId) {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<BlockRule> hit;
  for (auto it = blockRules.begin(); it != blockRules.end();) {
    if (it->block != 0 && it->block != blockId) {
      ++it;
      continue;
    }
    hit.push_back(*it);
    // The rule was copied before its count drops, so a rule with count 2 is returned for two
    // matching blocks and erased at the second. erase already gives the next element, hence no
    // step forward then.
    if (it->count != 0 && --it->count == 0)
      it = blockRules.erase(it);
    else
      ++it;
  }
  return hit;
}

uint16_t CameraImplState::StartAcquisitionLocked() {
  uint32_t mode = memory.Get(reg::kAcquisitionMode);
  // Mode 0 passes 0, mode 1 a single frame and mode 2 the frame count register.
  uint32_t limit = mode == 0 ? 0 : mode == 1 ? 1 : memory.Get(reg::kAcquisitionFrameCount);
  streamer.BeginAcquisition(limit);
  return gvcp::kSuccess;
}

// Control access ends: the stream and message channel destinations go with it.
void CameraImplState::ReleaseControlLocked(const char* why) {
  // The entry is made first because it names the peer, whose address and port are zeroed below.
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::Control;
  e.peerIp = primaryIp;
  e.peerPort = primaryPort;
  e.value = 0;
  e.note = why;
  log.Add(std::move(e));
  // Set directly and not through the register, whose write hook would call this method again.
  ccp = 0;
  primaryIp = 0;
  primaryPort = 0;
  memory.Set(reg::kScp0, 0);
  memory.Set(reg::kScda0, 0);
  memory.Set(reg::kMcp, 0);
  streamer.EndAcquisition();
}

void CameraImplState::TakeAddressLocked(uint32_t ip, uint32_t mask, uint32_t gateway,
                                        const char* why) {
  std::string how = why;
  if (std::find(collisions.begin(), collisions.end(), ip) != collisions.end()) {
    // Another device answers for the address: fall back to link-local.
    ip = os::HostToNet32(0xA9FE0000u | uint32_t{cfg.mac[4]} << 8 | cfg.mac[5]);
    mask = os::HostToNet32(0xFFFF0000u);
    gateway = 0;
    how += " (address collision, link-local)";
  }
  // The callback hears of the change while currentIp still holds the old address. It runs with mu
  // held, so it must not call a Camera method that locks it.
  if (cfg.onAddressChange && ip != currentIp) cfg.onAddressChange(currentIp, ip, mask);
  bool moved = ip != currentIp;
  currentIp = ip;
  currentMask = mask ? mask : MaskFor(ip);
  currentGateway = gateway;
  // Noted only on a real change, so that the control thread rebinds its socket.
  if (moved) ipChangePending = true;
  LogEntry e;
  e.timeUs = NowUs();
  e.kind = LogKind::IpChanged;
  e.address = ip;
  e.note = how;
  log.Add(std::move(e));
}

// Restart of the IP configuration: persistent IP when chosen and set; with
// DHCP the camera gets its power-up address as its lease (there is no DHCP
// server in a test); else a link-local address.
void CameraImplState::RestartIpConfigurationLocked() {
  uint32_t cur = memory.Get(reg::kIpConfigCurrent);
  uint32_t pip = memory.Get(reg::kPersistentIp);
  // A persistent address of 0 counts as not set; the DHCP bit is then looked at, and link-local
  // comes last.
  if ((cur & reg::kIpConfigPersistent) && pip != 0) {
    TakeAddressLocked(os::HostToNet32(pip), os::HostToNet32(memory.Get(reg::kPersistentMask)),
                      os::HostToNet32(memory.Get(reg::kPersistentGateway)), "persistent IP");
  } else if (cur & reg::kIpConfigDhcp) {
    TakeAddressLocked(cfg.ip, cfg.mask, cfg.gateway, "DHCP");
  } else {
    TakeAddressLocked(os::HostToNet32(0xA9FE0000u | uint32_t{cfg.mac[4]} << 8 | cfg.mac[5]),
                      os::HostToNet32(0xFFFF0000u), 0, "link-local");
  }
}

// ------------------------------------------------------------------ Camera

Camera::Camera(CameraConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
  CameraConfig& c = impl_->cfg;
  if (c.mask == 0) c.mask = MaskFor(c.ip);
  // A negative setting means choose by version: 2.x turns extended ids on, 1.x off. This must
  // precede BuildRegisters, which derives the packet size from it.
  if (c.extendedIds < 0) c.extendedIds = c.versionMajor >= 2 ? 1 : 0;
  impl_->currentIp = c.ip;
  impl_->currentMask = c.mask;
  impl_->currentGateway = c.gateway;
  impl_->xml = BuildDescription(c);
  impl_->BuildRegisters();
  impl_->ResetTelegramStateLocked();
}

// Destroying a std::thread that is still joinable ends the program, so the control thread has to
// be joined first. Stop returns at once when the camera is not running.
Camera::~Camera() { Stop(); }

bool Camera::Start(std::string* error) {
  Impl& d = *impl_;
  if (d.running) return true;
  std::string err;
  d.startCounter = os::QueryPerformanceCounter();
  {
    std::lock_guard<std::mutex> lock(d.mu);
    // With a description file its name decides: "camera.zip" is packed, "camera.xml" is not, and a
    // bare ".zip" is not either, as the name must be longer than the ending.
    bool zipped = d.cfg.descriptionFile.empty()
                      ? d.cfg.zipDescription
                      : d.cfg.descriptionFile.size() > 4 &&
                            d.cfg.descriptionFile.compare(d.cfg.descriptionFile.size() - 4, 4, ".zip") == 0;
    // A ready-made image is used as it is, without packing.
    if (!d.cfg.descriptionImage.empty()) {
      d.urlImage.assign(d.cfg.descriptionImage.begin(), d.cfg.descriptionImage.end());
    } else if (!PackDescription(d.xml, zipped, &d.urlImage, &err)) {
      if (error) *error = err;
      return false;
    }
    if (!d.cfg.descriptionFile.empty()) {
      if (!WriteFile(d.cfg.descriptionFile, d.urlImage, &err)) {
        if (error) *error = err;
        return false;
      }
    } else {
      // The block is rounded up to whole 32-bit words (4097 bytes take 4100), while the URL states
      // the true size.
      uint32_t size = static_cast<uint32_t>((d.urlImage.size() + 3) & ~size_t{3});
      d.memory.AddBlock(reg::kDescriptionBase, size, Access::RO);
      d.memory.SetBytes(reg::kDescriptionBase, d.urlImage.data(), static_cast<uint32_t>(d.urlImage.size()));
    }
    d.WriteUrls();
  }
  if (!os::SocketStartup()) {
    if (error) *error = "cannot start the socket layer";
    return false;
  }
  {
    // A socket belongs to the network namespace it was created in, so they are opened inside this
    // scope. The first failure stays in err and skips the later steps.
    os::ScopedNetNamespace ns(d.cfg.netns);
    if (!ns.ok()) err = "cannot enter the camera's network namespace";
    if (err.empty()) d.OpenControlSockets(&err);
    if (err.empty()) d.OpenTelegramSockets(&err);
    if (err.empty()) d.streamer.Open(d.currentIp, &err);
    if (err.empty()) d.OpenMessageSocket(d.currentIp, &err);
    if (!err.empty()) {
      d.CloseControlSockets();
      d.CloseTelegramSockets();
      d.CloseMessageSocket();
      os::SocketCleanup();
      if (error) *error = err;
      return false;
    }
  }
  d.stop = false;
  d.running = true;
  d.streamer.Start(d.cfg.netns);
  d.controlThread = std::thread([&d] { d.RunControl(); });
  return true;
}

void Camera::Stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  // The thread is joined without holding mu, since its handlers take that lock. The sockets are
  // closed after the join so that the thread does not use a closed one.
  d.stop = true;
  if (d.controlThread.joinable()) d.controlThread.join();
  d.streamer.Stop();
  d.CloseControlSockets();
  d.CloseTelegramSockets();
  d.CloseMessageSocket();
  d.running = false;
  os::SocketCleanup();
}

bool Camera::Running() const { return impl_->running; }
const CameraConfig& Camera::Config() const { return impl_->cfg; }
RequestLog& Camera::Log() { return impl_->log; }

const std::string& Camera::DescriptionText() const { return impl_->xml; }

uint32_t Camera::CurrentIp() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->currentIp;
}

uint32_t Camera::ReadRegister(uint32_t address) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  uint32_t v = 0;
  // The read status is dropped here; ReadMemory returns it for callers that must tell a failure
  // from a zero.
  impl_->memory.ReadWord(address, &v);
  return v;
}

uint16_t Camera::WriteRegister(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Passes through the write hooks, so limits and locks apply as they do there, and writing 0 to
  // kCcp releases control.
  return impl_->memory.WriteWord(address, value);
}

uint16_t Camera::ReadMemory(uint32_t address, void* data, uint32_t size) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->memory.Read(address, static_cast<uint8_t*>(data), size);
}

void Camera::SetSilent(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->silent = on;
}

void Camera::AddAckRule(const AckRule& rule) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->ackRules.push_back(rule);
}

void Camera::AddBlockRule(const BlockRule& rule) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->blockRules.push_back(rule);
}

void Camera::AddTelegramRule(const TelegramRule& rule) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->telegramRules.push_back(rule);
}

void Camera::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->silent = false;
  impl_->ackRules.clear();
  impl_->telegramRules.clear();
  impl_->blockRules.clear();
  // Forgetting the collisions does not move the camera back: a link-local address already taken
  // stays until the next address change.
  impl_->collisions.clear();
}

void Camera::LoseControl() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Without a holder nothing happens, and no control entry reaches the log.
  if (impl_->ccp) impl_->ReleaseControlLocked("control lost");
}

void Camera::SetIpCollision(uint32_t address) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->collisions.push_back(address);
}

void Camera::StartTransmission() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->StartAcquisitionLocked();
}

void Camera::StopTransmission() { impl_->streamer.EndAcquisition(); }
bool Camera::Transmitting() const { return impl_->streamer.Acquiring(); }
uint64_t Camera::BlocksSent() const { return impl_->streamer.BlocksSent(); }
void Camera::SetNextBlockId(uint64_t id) { impl_->streamer.SetNextBlockId(id); }
bool Camera::SendEvent(const EventSpec& event) { return impl_->SendEvent(event); }

TelegramState Camera::Telegrams() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  TelegramState t = impl_->tel;
  // The copied counts are replaced by computed ones that include a recording still running.
  // Segments count from 1, the array from 0.
  for (uint16_t s = 1; s <= 4; ++s) t.segmentImages[s - 1] = impl_->SegmentImagesLocked(s);
  return t;
}

std::vector<TransferWindow> Camera::TransferWindows() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->transfers;
}

void Camera::SetRecordedImages(uint16_t segment, uint32_t count) {
  if (segment < 1 || segment > 4) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& d = *impl_;
  d.tel.segmentImages[segment - 1] = std::min(count, d.cfg.telegram.segmentCapacity);
  // When this segment is being recorded into, the time and count it started from are reset too, so
  // that the count goes on from the new number.
  if (d.recordStartUs >= 0 && segment == d.tel.activeSegment) {
    d.recordStartUs = d.NowUs();
    d.recordStartImages = d.tel.segmentImages[segment - 1];
  }
}

// Returns an empty text when the transfers follow one another properly, else the first problem
// found. It takes a copy because it sorts and erases; the numbers in the text refer to that
// sorted, reduced list.
std::string TransfersOverlap(std::vector<TransferWindow> all) {
  std::sort(all.begin(), all.end(),
            [](const TransferWindow& x, const TransferWindow& y) { return x.beginUs < y.beginUs; });
  // A cancelled transfer that put nothing on the wire cannot overlap; one whose packets went out
  // all the same stays in the check.
  all.erase(std::remove_if(all.begin(), all.end(),
                           [](const TransferWindow& w) { return w.cancelled && w.lastPacketUs == 0; }),
            all.end());
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].lastPacketUs == 0) return "transfer " + std::to_string(i) + " was never sent";
    // With a last packet at 90, a transfer beginning at 80 overlaps and one beginning at 90 does
    // not.
    if (i > 0 && all[i].beginUs < all[i - 1].lastPacketUs)
      return "transfers " + std::to_string(i - 1) + " and " + std::to_string(i) + " overlap";
  }
  return "";
}

}  // namespace sim
