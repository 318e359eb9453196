// Event notification on readable sockets and the adapter table.
// (Filled in with the rest of the network services.)
#include "os/net.h"

namespace os {

void RearmEventSelect(Socket) {}

bool EventSelectRead(Socket, Handle event) {
  if (event == 0) return true;
  return false;
}

bool GetAdapters(std::vector<Adapter>* adapters) {
  if (adapters) adapters->clear();
  return false;
}

}  // namespace os
