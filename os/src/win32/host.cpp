// The machine's names on Win32.
#include "os/host.h"

#include "internal.h"
// The A/W macro of the Win32 name would rename the platform layer's own.
#undef GetComputerName

namespace os {

// Gives the machine's NetBIOS name, its network host name, and the IPv4 addresses of a given name.
// The two functions that use Winsock start it and clean it up themselves, which works beside other
// users because Winsock counts its start-ups.
bool GetComputerName(std::string* name) {
  if (!name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // In: the buffer's size. Out: the length without the terminator.
  DWORD size = sizeof buf;
  if (!::GetComputerNameA(buf, &size)) return false;
  name->assign(buf, size);
  return true;
}

bool GetHostName(std::string* name) {
  if (!name) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  char buf[256] = {};
  // The last byte is held back, so the zeroed buffer stays terminated.
  const bool ok = ::gethostname(buf, sizeof buf - 1) == 0;
  if (ok) *name = buf;
  ::WSACleanup();
  return ok;
}

bool ResolveHostName(const char* name, std::vector<uint32_t>* addresses) {
  if (!name || !*name || !addresses) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  addresses->clear();
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  addrinfo hints{};
  // IPv4 only; the addresses stay in network byte order.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) == 0) {
    for (addrinfo* a = list; a; a = a->ai_next)
      if (a->ai_family == AF_INET)
        addresses->push_back(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
  }
  ::WSACleanup();
  // A failed lookup leaves the list empty and so returns false.
  return !addresses->empty();
}

}  // namespace os
