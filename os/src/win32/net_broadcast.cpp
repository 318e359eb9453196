// Windows already delivers an adapter's broadcasts to a socket bound to the
// adapter's address: nothing to add to the bind.
#include "os/net.h"

namespace os {

bool BindReceivingBroadcasts(Socket s, uint32_t address, uint16_t port) { return Bind(s, address, port); }

}  // namespace os
