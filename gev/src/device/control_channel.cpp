// GVCP command exchange on a camera's control socket.
#include "device/control_channel.h"

#include <atomic>
#include <chrono>

#include "os/time.h"

namespace gev {

namespace {

// What distinguishes the commands in the common exchange.
struct CommandKind {
  // Set for the register and action commands; ReadMemory goes out whatever the connection status
  // is.
  bool checksConnection;  // 0x8006 without sending once the connection failed
  bool writes;            // nothing sent (result 0) on a slot without control access
  const char* noAckLine;  // logged with detailedLog bit 0 when nothing at all arrived
  const char* errorLine;  // logged on failure, with (address, status)
};
constexpr CommandKind kReadRegKind{true, false, "[INFO] - Read Register: No acknowledge header available",
                                   "[ERROR] - ReadRegister[0x%08X] Status: %04X"};
constexpr CommandKind kWriteRegKind{true, true, "[INFO] - Write Register: No acknowledge header available",
                                    "[ERROR] - WriteRegister[0x%08X] Status: %04X"};
// The format has one conversion. Execute passes the status as well, which the printf family
// ignores as a surplus argument.
constexpr CommandKind kReadMemKind{false, false, nullptr, "[ERROR] - ReadMemory[0x%08X]"};
// WriteMemory reads the capability register first, and that ReadRegister already gives 0x8006 once
// the connection failed.
constexpr CommandKind kWriteMemKind{false, true, nullptr, "[ERROR] - WriteMemory[0x%08X]"};
constexpr CommandKind kActionKind{true, false, nullptr, nullptr};

// One Reply serves all attempts of a command. Each datagram overwrites data, strays included, so
// data and size mean something only after status 0.
struct Reply {
  uint8_t data[gvcp::kReceiveBuffer];
  size_t size = 0;           // of the matching acknowledge
  bool anyDatagram = false;  // anything at all arrived
};

// Splits the counter into whole seconds and a remainder, because c * 1000000 would overflow 64
// bits after days of uptime on a fast counter. With frequency 10000000 and c = 25000005: 2 *
// 1000000 + 5000005 * 1000000 / 10000000 = 2500000.
int64_t NowUs() {
  static const int64_t frequency = os::QueryPerformanceFrequency();
  const int64_t c = os::QueryPerformanceCounter();
  return c / frequency * 1000000 + c % frequency * 1000000 / frequency;
}

// The settings may change while another thread sends (heartbeat, stream):
// each is read once, as a whole.
int64_t WaitUs(DeviceRecord& rec) {
  // Widened before the multiplication: in 32 bits, 4295 seconds would already wrap.
  return int64_t{LoadShared(rec.ccTimeoutSec)} * 1000000 + LoadShared(rec.ccTimeoutUsec);
}
uint8_t Attempts(DeviceRecord& rec) { return LoadShared(rec.ccRetry); }

// Waits up to waitUs for the acknowledge of request id; see the header.
// Returns 0xFFFF while nothing usable arrived in time.
constexpr uint16_t kNoAck = 0xFFFF;
uint16_t AwaitAck(DeviceRecord& rec, uint16_t id, uint16_t answer, int64_t waitUs, Reply& reply) {
  // Fixed once, so every pass waits only for the rest: with a 200 ms wait and a stray after 150
  // ms, the next select gets 50 ms.
  const int64_t deadline = NowUs() + waitUs;
  for (;;) {
    int64_t left = deadline - NowUs();
    // A thread that was held up past the deadline still polls once with 0, so an acknowledge
    // already queued is taken instead of causing a resend.
    if (left < 0) left = 0;
    const int ready = os::SelectRead(rec.controlSocket, left);
    if (ready < 0) return GEV_ERR_WAIT;
    if (ready == 0) return kNoAck;
    uint32_t from = 0;
    uint16_t port = 0;
    const int n = os::ReceiveFrom(rec.controlSocket, reply.data, sizeof reply.data, &from, &port);
    // A datagram too big for the buffer also reports an error, but it says nothing about the
    // socket. It is treated as a stray; other errors end the exchange.
    if (n < 0 && os::SocketLastError() != os::kWsaEMsgSize) return GEV_ERR_RECEIVE;
    reply.anyDatagram = true;
    gvcp::AckHeader h{};
    // n >= 0 comes first because a negative n cast to size_t would pass as a huge length.
    if (n >= 0 && from == rec.cameraIp && port == gvcp::kPort &&
        gvcp::ParseAckHeader(reply.data, static_cast<size_t>(n), &h) && h.ackId.get() == id) {
      reply.size = static_cast<size_t>(n);
      // The camera's own error goes before the answer code, so a refused command reports the
      // reason the camera gave.
      if (h.status.get() != 0) return h.status.get();
      return h.answer.get() == answer ? 0 : GEV_ERR_WRONG_ANSWER;
    }
    // Dropped; a stream of strays cannot hold the attempt past its deadline.
    if (left == 0 || NowUs() >= deadline) return kNoAck;
  }
}

// commandLock is held over all attempts, since the threads of a record share one socket and could
// otherwise take and drop each other's acknowledges. With the settings of a fresh open, a silent
// camera holds it for 3 * 200 = 600 ms.
uint16_t Transact(DeviceRecord& rec, gvcp::Request& request, uint8_t attempts, int64_t waitUs,
                  Reply& reply) {
  // The critical section exists only while locksReady is set, so this test must come before the
  // lock.
  if (!rec.locksReady) return GEV_ERR_NOT_OPEN;
  os::CriticalSectionLock lock(&rec.commandLock);
  // One id for all attempts: a late answer to the first send completes the second. The next
  // command has a new id, so leftovers of this one are dropped there.
  const uint16_t id = TakeRequestId(rec);
  gvcp::SetRequestId(request, id);
  const uint16_t answer = gvcp::AnswerOf(request.command);
  for (uint8_t attempt = 0; attempt < attempts; ++attempt) {
    if (os::SendTo(rec.controlSocket, request.bytes, request.size, rec.cameraIp, gvcp::kPort) !=
        static_cast<int>(request.size))
      return GEV_ERR_SEND;
    const uint16_t status = AwaitAck(rec, id, answer, waitUs, reply);
    // Only silence leads to another send; a camera error or a socket error is returned at once.
    if (status != kNoAck) return status;
  }
  // Also reached, with nothing sent, when attempts is 0.
  return GEV_ERR_TIMEOUT;
}

uint16_t Execute(DeviceRecord& rec, const CommandKind& kind, uint32_t logAddress, gvcp::Request& request,
                 uint8_t attempts, int64_t waitUs, Reply& reply) {
  // Tested before the access mode: a register write on a failed connection gives 0x8006 even on a
  // slot without control access.
  if (kind.checksConnection && LoadShared(rec.connectionStatus) == kConnectionFailed)
    return GEV_STATUS_ACCESS_DENIED;
  if (kind.writes && rec.accessMode == 0) return 0;
  const uint16_t status = Transact(rec, request, attempts, waitUs, reply);
  if (kind.noAckLine && !reply.anyDatagram && (LoadShared(rec.detailedLog) & 1))
    DeviceLog(rec.cameraNumber, kind.noAckLine);
  if (status != 0 && kind.errorLine) DeviceLogF(rec.cameraNumber, kind.errorLine, logAddress, status);
  return status;
}

}  // namespace

os::Socket CreateControlSocket(uint32_t address, uint16_t port, bool broadcast, bool reuse,
                               bool receiveBuffer) {
  constexpr int kReceiveBufferBytes = 4194304;
  // The owner closes the socket on every failing path; release() hands it to the caller only after
  // all steps worked.
  os::UniqueSocket owner = OwnControlSocket(os::UdpSocket());
  const os::Socket s = owner.get();
  if (!owner) return s;
  // Address reuse has to be set before the bind to have an effect on it. The chain stops at the
  // first step that fails.
  bool ok = (!reuse || os::SetReuseAddress(s, true)) &&
            (broadcast ? os::BindReceivingBroadcasts(s, address, port) : os::Bind(s, address, port)) &&
            (!broadcast || os::SetBroadcast(s, true));
  if (ok && receiveBuffer) {
    int readBack = 0;
    ok = os::SetReceiveBuffer(s, kReceiveBufferBytes) && os::GetReceiveBuffer(s, &readBack) &&
         readBack == kReceiveBufferBytes;
  }
  return ok ? owner.release() : os::kInvalidSocket;
}

// For the sockets of records (raw, as the shared table keeps them).
void CloseControlSocket(os::Socket socket) {
  os::ShutdownSend(socket);
  os::CloseSocket(socket);
}

// Clearing the field makes a second call harmless, which lets the clean-up paths call it without
// knowing how far an open got.
void CloseSocketField(os::Socket& field) {
  if (HasSocket(field)) CloseControlSocket(field);
  field = 0;
}

// Works without commandLock, because commands outside Transact take ids too. When another thread
// changed the id in between, the exchange reloads current and the loop computes both values again.
uint16_t TakeRequestId(DeviceRecord& rec) {
  std::atomic_ref<uint32_t> id(rec.requestId);
  uint32_t current = id.load();
  uint32_t use, next;
  do {
    // A zero or a value beyond 16 bits counts as 1. So 0 gives 1 and stores 2; 0xFFFF gives 0xFFFF
    // and stores 1.
    use = (current == 0 || current > 0xFFFF) ? 1 : current;
    next = use == 0xFFFF ? 1 : use + 1;
  } while (!id.compare_exchange_weak(current, next));
  return static_cast<uint16_t>(use);
}

// WaitUs reads only the two derived fields, so storing ccTimeout alone would not change the wait.
// 1500 ms becomes 1 s and 500000 us.
void SetCommandTimeout(DeviceRecord& rec, uint32_t ms) {
  StoreShared(rec.ccTimeout, ms);
  StoreShared(rec.ccTimeoutSec, ms / 1000);
  StoreShared(rec.ccTimeoutUsec, ms % 1000 * 1000);
}

uint16_t ReadRegisters(DeviceRecord& rec, uint32_t start, uint8_t count, uint32_t* values) {
  if (count == 0 || count > gvcp::kMaxRegisters || !values) return GEV_STATUS_INVALID_PARAMETER;
  gvcp::Request request = gvcp::BuildReadReg(start, count);
  Reply reply;
  const uint16_t status = Execute(rec, kReadRegKind, start, request, Attempts(rec), WaitUs(rec), reply);
  // On failure values stays untouched, so callers that look at it regardless must initialize it.
  if (status == 0) {
    values[0] = 0;
    gvcp::ParseReadRegValues(reply.data, reply.size, count, values);
  }
  return status;
}

uint16_t ReadRegister(DeviceRecord& rec, uint32_t address, uint32_t* value) {
  return ReadRegisters(rec, address, 1, value);
}

uint16_t WriteRegisters(DeviceRecord& rec, uint32_t start, uint8_t count, const uint32_t* values) {
  if (count == 0 || count > gvcp::kMaxRegisters || !values) return GEV_STATUS_INVALID_PARAMETER;
  gvcp::Request request = gvcp::BuildWriteReg(start, count, values);
  Reply reply;
  return Execute(rec, kWriteRegKind, start, request, Attempts(rec), WaitUs(rec), reply);
}

uint16_t WriteRegister(DeviceRecord& rec, uint32_t address, uint32_t value) {
  return WriteRegisters(rec, address, 1, &value);
}

uint16_t ReadMemory(DeviceRecord& rec, uint32_t address, uint32_t count, void* buffer) {
  // The limit applies to the widened span: 4 bytes at 0x102 touch 0x100 to 0x107 and count as 8.
  if (count == 0 || !buffer || gvcp::ReadMemSpan(address, count) > gvcp::kMaxReadMemory)
    return GEV_STATUS_INVALID_PARAMETER;
  gvcp::Request request = gvcp::BuildReadMem(address, count);
  Reply reply;
  uint16_t status = Execute(rec, kReadMemKind, address & ~3u, request, Attempts(rec), WaitUs(rec), reply);
  // The exchange itself succeeded here, so Execute logged nothing and the error line is written
  // now.
  if (status == 0 && !gvcp::ParseReadMemData(reply.data, reply.size, address, count, buffer)) {
    status = GEV_ERR_WRONG_ANSWER;  // fewer bytes than asked for
    DeviceLogF(rec.cameraNumber, kReadMemKind.errorLine, address & ~3u);
  }
  return status;
}

uint16_t WriteMemory(DeviceRecord& rec, uint32_t address, uint32_t count, const void* data) {
  // An unaligned address is refused, not widened as in ReadMemory: widening a write would
  // overwrite neighbouring bytes.
  if (count == 0 || count > gvcp::kMaxWriteMemory || !data || (address & 3u) != 0)
    return GEV_STATUS_INVALID_PARAMETER;
  // Execute makes the same test, but the capability read below is no write and would still be
  // sent.
  if (rec.accessMode == 0) return 0;
  uint32_t capability = 0;
  if (uint16_t status = ReadRegister(rec, gvcp::kRegGvcpCapability, &capability)) return status;
  if (!(capability & gvcp::kCapWriteMem)) return GEV_ERR_NOT_SUPPORTED;
  gvcp::Request request = gvcp::BuildWriteMem(address, data, count);
  Reply reply;
  return Execute(rec, kWriteMemKind, address, request, Attempts(rec), WaitUs(rec), reply);
}

uint16_t SendActionCommand(DeviceRecord& rec, uint32_t deviceKey, uint32_t groupKey, uint32_t groupMask,
                           uint32_t delaySeconds) {
  uint64_t actionTimeNs = 0;
  if (delaySeconds != 0) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t seconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    // Built from whole seconds: at 1000.9 s with a delay of 2 the action time is 1002 s, given in
    // nanoseconds. Without a delay it stays 0.
    actionTimeNs = (seconds + delaySeconds) * 1000000000ull;
  }
  gvcp::Request request = gvcp::BuildAction(deviceKey, groupKey, groupMask, actionTimeNs);
  Reply reply;
  // A delay of 2 s on top of a 200 ms wait gives 2200000 us. Other commands of this record wait
  // for commandLock meanwhile.
  return Execute(rec, kActionKind, 0, request, 1, WaitUs(rec) + int64_t{delaySeconds} * 1000000, reply);
}

}  // namespace gev
