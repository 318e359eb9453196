/*
 * Builds telegrams from little-endian code and size words, parameters and an 8-bit sum, sends them
 * to port 1111 and reads answers on the same socket. ExchangeRaw and WaitDone share the queue
 * done_: the first sets aside transfer-done messages that arrive before an answer, the second
 * hands them out in order of arrival. WaitDone discards other datagrams it meets, so an answer has
 * to be fetched before it is called.
 */
#include "telegram_client.h"

#include "os/time.h"
#include "os/wire.h"

namespace simtest {

uint16_t TelegramReply::U16(size_t at) const {
  // A word that does not lie wholly inside the datagram reads as 0, so code and size can be asked
  // of an empty reply.
  return at + 2 <= bytes.size() ? os::wire::GetLe16(&bytes[at]) : 0;
}

uint32_t TelegramReply::U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }

bool TelegramReply::CheckOk() const {
  size_t n = size();
  // Five bytes are a telegram without parameters. The datagram may be longer than the size word
  // says, because a second telegram can follow in it.
  if (n < 5 || n > bytes.size()) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return bytes[n - 1] == sum;
}

std::vector<uint8_t> TelegramReply::Params() const {
  size_t n = size();
  if (n < 5 || n > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(n - 1));
}

bool IsTransferDone(const TelegramReply& r) {
  return r.bytes.size() == 9 && (r.code() == 0x0797 || r.code() == 0x07D7) && r.size() == 9;
}

std::vector<uint8_t> Le16(uint16_t v) {
  std::vector<uint8_t> b(2);
  os::wire::PutLe16(b.data(), v);
  return b;
}

std::vector<uint8_t> Le32(uint32_t v) {
  std::vector<uint8_t> b(4);
  os::wire::PutLe32(b.data(), v);
  return b;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Frame(uint16_t code, const std::vector<uint8_t>& params) {
  // Code 0x0110 without parameters becomes 10 01 05 00 and the sum 16, in hex.
  std::vector<uint8_t> t = Cat({Le16(code), Le16(static_cast<uint16_t>(params.size() + 5)), params});
  uint8_t sum = 0;
  for (uint8_t b : t) sum = static_cast<uint8_t>(sum + b);
  t.push_back(sum);
  return t;
}

bool TelegramClient::SendRaw(const std::vector<uint8_t>& bytes) {
  return os::SendTo(udp_.socket(), bytes.data(), bytes.size(), target_, 1111) == static_cast<int>(bytes.size());
}

TelegramReply TelegramClient::Receive(uint32_t timeoutMs) {
  TelegramReply r;
  uint8_t buf[2048];
  int n = udp_.Receive(buf, sizeof buf, timeoutMs, &r.fromIp, &r.fromPort);
  if (n < 0) return r;
  r.received = true;
  r.bytes.assign(buf, buf + n);
  return r;
}

TelegramReply TelegramClient::ExchangeRaw(const std::vector<uint8_t>& bytes, uint32_t timeoutMs) {
  if (!SendRaw(bytes)) return {};
  // The deadline is set once, so messages set aside use up the waiting time and do not renew it.
  uint64_t end = os::GetTickCount64() + timeoutMs;
  for (;;) {
    uint64_t now = os::GetTickCount64();
    if (now >= end) return {};
    TelegramReply r = Receive(static_cast<uint32_t>(end - now));
    if (!r.received || !IsTransferDone(r)) return r;
    done_.push_back(r);
  }
}

TelegramReply TelegramClient::Exchange(uint16_t code, const std::vector<uint8_t>& params, uint32_t timeoutMs) {
  return ExchangeRaw(Frame(code, params), timeoutMs);
}

TelegramReply TelegramClient::WaitDone(uint32_t timeoutMs) {
  uint64_t end = os::GetTickCount64() + timeoutMs;
  while (done_.empty()) {
    uint64_t now = os::GetTickCount64();
    if (now >= end) return {};
    TelegramReply r = Receive(static_cast<uint32_t>(end - now));
    if (!r.received) return r;
    if (IsTransferDone(r)) done_.push_back(r);
  }
  TelegramReply r = done_.front();
  done_.pop_front();
  return r;
}

}  // namespace simtest
