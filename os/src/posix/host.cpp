// The machine's names on POSIX.
#include "os/host.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal.h"
#include "os/net.h"

namespace os {

// Answers what this machine is called and which IPv4 addresses a name stands for. ResolveHostName
// first compares the name with GetHostName and answers from the local adapters on a match; other
// names go to getaddrinfo. Addresses are returned in network byte order.
bool GetComputerName(std::string* name) { return GetHostName(name); }

bool GetHostName(std::string* name) {
  if (!name) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  char buf[256] = {};
  // The last byte of the zeroed buffer is withheld, so a name cut to fit still ends in a zero.
  if (gethostname(buf, sizeof buf - 1) != 0) {
    SetLastError(detail::ErrorFromErrno(errno));
    return false;
  }
  *name = buf;
  return true;
}

bool ResolveHostName(const char* name, std::vector<uint32_t>* addresses) {
  if (!name || !*name || !addresses) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  addresses->clear();
  std::string own;
  if (GetHostName(&own) && detail::SameName(own, name)) {
    // No name service is asked for the machine's own name.
    std::vector<Adapter> adapters;
    if (GetAdapters(&adapters))
      for (const Adapter& a : adapters)
        for (const AdapterAddress& addr : a.addresses)
          if (addr.address) addresses->push_back(addr.address);
    if (addresses->empty()) addresses->push_back(HostToNet32(0x7F000001));
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
    SetLastError(11001);  // WSAHOST_NOT_FOUND
    return false;
  }
  // sin_addr is already in network order, so it is stored unconverted.
  for (addrinfo* a = list; a; a = a->ai_next)
    if (a->ai_family == AF_INET)
      addresses->push_back(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(list);
  return !addresses->empty();
}

}  // namespace os
