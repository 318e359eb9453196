// Named datagram channels on Win32: the system's mailslots. The reader is the
// mailslot's server handle, a writer a file handle of its client side.
#include "os/datagram_channel.h"

#include <cstring>
#include <string>

#include "internal.h"

namespace os {

using namespace detail;

namespace {

// "\\.\mailslot\NAME" with a test's object prefix before NAME.
bool MailslotName(const char* name, std::string* out) {
  static constexpr char kPrefix[] = "\\\\.\\mailslot\\";
  const size_t n = sizeof kPrefix - 1;
  if (!name || _strnicmp(name, kPrefix, n) != 0 || !name[n]) return false;
  *out = std::string(name, n) + KernelObjectName(name + n);
  return true;
}

}  // namespace

Handle CreateDatagramChannel(const char* name, uint32_t maxMessageSize, uint32_t readTimeoutMs) {
  std::string native;
  if (!MailslotName(name, &native) || maxMessageSize == 0 || maxMessageSize > kMaxDatagramSize) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD timeout = readTimeoutMs == kInfinite ? MAILSLOT_WAIT_FOREVER : readTimeoutMs;
  HANDLE h = ::CreateMailslotA(native.c_str(), maxMessageSize, timeout, nullptr);
  return h == INVALID_HANDLE_VALUE ? 0 : FromH(h);
}

Handle OpenDatagramChannel(const char* name) {
  std::string native;
  if (!MailslotName(name, &native)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  HANDLE h = ::CreateFileA(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? 0 : FromH(h);
}

bool GetDatagramChannelInfo(Handle reader, uint32_t* nextSize, uint32_t* count) {
  DWORD next = 0, waiting = 0;
  if (!::GetMailslotInfo(H(reader), nullptr, &next, &waiting, nullptr)) return false;
  if (nextSize) *nextSize = next;
  if (count) *count = waiting;
  return true;
}

}  // namespace os
