// A datagram on the message channel: the event it carries as the channel's
// thread decodes it, the acknowledge built for it and the event data handed
// to the callback.
#include "fuzz_input.h"
#include "wire/gvcp.h"

using namespace gev::gvcp;

namespace {
constexpr size_t kReceiveBytes = 576;  // the channel's receive buffer
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kReceiveBytes) return 0;
  const fuzz::Input d(data, size);
  Event e{};
  if (!ParseEvent(d.data(), d.size(), &e)) return 0;
  uint8_t ack[kEventAckSize];
  BuildEventAck(e, ack);
  if (e.command != kEvent && e.command != kEventData) __builtin_trap();
  if (e.command == kEventData) {
    if (e.data < d.data() || e.data > d.data() + d.size()) __builtin_trap();
    fuzz::Touch(e.data, e.dataLength);
  }
  return 0;
}
