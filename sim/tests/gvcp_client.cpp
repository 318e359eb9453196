/*
 * Builds GVCP commands as raw bytes, sends them over a UDP socket and takes the answers apart. The
 * register and memory calls assemble a payload and pass it to Exchange, which numbers the request,
 * sends it and waits for the acknowledge with that number. Their results share one scheme: the
 * camera's status, 0xFFFF when no acknowledge came, or 0xFFFE when one of another kind came.
 * SetTarget has to be called before them, since they send to the stored target.
 */
#include "gvcp_client.h"

#include <cstring>

#include "os/time.h"
#include "os/wire.h"

namespace simtest {

std::vector<uint8_t> Be32(uint32_t v) {
  std::vector<uint8_t> b(4);
  os::wire::PutBe32(b.data(), v);
  return b;
}

// Does no bounds check: at + 4 must not exceed b.size().
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) { return os::wire::GetBe32(&b[at]); }

uint32_t Ip(const char* dotted) { return os::AddressFromString(dotted); }

UdpEndpoint::UdpEndpoint(uint32_t local, uint16_t port, bool reuse) {
  socket_ = os::UdpSocket();
  if (socket_ == os::kInvalidSocket) return;
  // Address reuse has to be set before the bind to have an effect on it. If the bind fails the
  // socket is closed and marked invalid, which is what ok() reports.
  os::SetBroadcast(socket_, true);
  if (reuse) os::SetReuseAddress(socket_, true);
  if (!os::Bind(socket_, local, port)) {
    os::CloseSocket(socket_);
    socket_ = os::kInvalidSocket;
  }
}

UdpEndpoint::~UdpEndpoint() {
  if (socket_ != os::kInvalidSocket) os::CloseSocket(socket_);
}

uint16_t UdpEndpoint::port() const {
  uint16_t p = 0;
  os::GetSockName(socket_, nullptr, &p);
  return p;
}

int UdpEndpoint::Receive(uint8_t* buf, size_t size, uint32_t timeoutMs, uint32_t* fromIp, uint16_t* fromPort) {
  // SelectRead takes microseconds; the product is formed in 64 bits because in 32 bits it would
  // wrap for timeouts above 4,294,967 ms.
  if (os::SelectRead(socket_, int64_t{timeoutMs} * 1000) <= 0) return -1;
  return os::ReceiveFrom(socket_, buf, size, fromIp, fromPort);
}

uint32_t SourceSeen(uint32_t address) {
  UdpEndpoint from(address, 0, false), to(Ip("127.0.0.1"), 0, false);
  uint8_t b = 0;
  os::SendTo(from.socket(), &b, 1, Ip("127.0.0.1"), to.port());
  uint32_t seen = 0;
  uint16_t port = 0;
  // 0 means that the datagram did not arrive within a second.
  return to.Receive(&b, 1, 1000, &seen, &port) == 1 ? seen : 0;
}

bool GvcpClient::SendRaw(const std::vector<uint8_t>& bytes, uint32_t ip, uint16_t port) {
  return os::SendTo(udp_.socket(), bytes.data(), bytes.size(), ip ? ip : target_, port) ==
         static_cast<int>(bytes.size());
}

bool GvcpClient::Send(uint16_t command, uint8_t flags, uint16_t reqId, const std::vector<uint8_t>& payload,
                      uint32_t ip, uint16_t port) {
  // The header is 8 bytes: 0x42, flags, command, payload length and request id, the last three
  // big-endian. The length leaves out the header: a memory read with 8 bytes of payload says 8 in
  // a datagram of 16.
  std::vector<uint8_t> b = {0x42, flags, 0, 0, 0, 0, 0, 0};
  os::wire::PutBe16(&b[2], command);
  os::wire::PutBe16(&b[4], static_cast<uint16_t>(payload.size()));
  os::wire::PutBe16(&b[6], reqId);
  b.insert(b.end(), payload.begin(), payload.end());
  return SendRaw(b, ip, port);
}

Ack GvcpClient::Receive(uint32_t timeoutMs) {
  Ack a;
  uint8_t buf[2048];
  int n = udp_.Receive(buf, sizeof buf, timeoutMs, &a.fromIp, &a.fromPort);
  // A datagram too short for a header is reported like a timeout, with received false.
  if (n < 8) return a;
  a.received = true;
  a.status = os::wire::GetBe16(buf);
  a.answer = os::wire::GetBe16(buf + 2);
  a.length = os::wire::GetBe16(buf + 4);
  a.ackId = os::wire::GetBe16(buf + 6);
  // The payload holds the bytes that really arrived, while length is what the header claims, so a
  // test can compare the two.
  a.payload.assign(buf + 8, buf + n);
  return a;
}

Ack GvcpClient::Exchange(uint16_t command, const std::vector<uint8_t>& payload, uint8_t flags, uint32_t timeoutMs) {
  uint16_t id = NextId();
  if (!Send(command, flags, id, payload)) return Ack{};
  // The deadline is fixed once, so acknowledges that are passed over use up the time and don't
  // extend it.
  uint64_t end = os::GetTickCount64() + timeoutMs;
  for (;;) {
    uint64_t now = os::GetTickCount64();
    if (now >= end) return Ack{};
    Ack a = Receive(static_cast<uint32_t>(end - now));
    if (!a.received) return a;
    // Passes over late answers to earlier requests, and also 0x0089, the pending acknowledge,
    // which carries the right id but is not the final answer.
    if (a.ackId == id && a.answer != 0x0089) return a;
  }
}

uint16_t GvcpClient::ReadReg(uint32_t address, uint32_t* value) {
  std::vector<uint32_t> v;
  uint16_t st = ReadRegs({address}, &v);
  if (st == 0 && !v.empty()) *value = v[0];
  return st;
}

uint16_t GvcpClient::ReadRegs(const std::vector<uint32_t>& addresses, std::vector<uint32_t>* values) {
  std::vector<uint8_t> p;
  for (uint32_t a : addresses) {
    auto b = Be32(a);
    p.insert(p.end(), b.begin(), b.end());
  }
  Ack a = Exchange(0x0080, p);
  if (!a.received) return 0xFFFF;
  values->clear();
  // Whole words only: one to three bytes left over at the end are ignored.
  for (size_t i = 0; i + 4 <= a.payload.size(); i += 4) values->push_back(GetBe32(a.payload, i));
  return a.answer == 0x0081 ? a.status : 0xFFFE;
}

uint16_t GvcpClient::WriteReg(uint32_t address, uint32_t value) {
  std::vector<uint8_t> p = Be32(address);
  auto v = Be32(value);
  p.insert(p.end(), v.begin(), v.end());
  Ack a = Exchange(0x0082, p);
  if (!a.received) return 0xFFFF;
  return a.answer == 0x0083 ? a.status : 0xFFFE;
}

uint16_t GvcpClient::ReadMem(uint32_t address, uint16_t count, std::vector<uint8_t>* data) {
  std::vector<uint8_t> p = Be32(address);
  // Two reserved zero bytes stand between the address and the 16-bit count; a count of 512 is sent
  // as 0x02, 0x00.
  p.push_back(0);
  p.push_back(0);
  p.push_back(static_cast<uint8_t>(count >> 8));
  p.push_back(static_cast<uint8_t>(count));
  Ack a = Exchange(0x0084, p);
  if (!a.received) return 0xFFFF;
  // The answer repeats the address in its first four bytes, which are dropped. A shorter answer
  // leaves data untouched.
  if (a.payload.size() >= 4) data->assign(a.payload.begin() + 4, a.payload.end());
  return a.answer == 0x0085 ? a.status : 0xFFFE;
}

uint16_t GvcpClient::WriteMem(uint32_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p = Be32(address);
  p.insert(p.end(), data.begin(), data.end());
  Ack a = Exchange(0x0086, p);
  if (!a.received) return 0xFFFF;
  return a.answer == 0x0087 ? a.status : 0xFFFE;
}

}  // namespace simtest
