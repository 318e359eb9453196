// GVCP requests as the simulated camera handles them, one after another on
// a fresh camera: register and memory access, discovery, FORCEIP, action,
// packet resend and whatever else arrives on port 3956. Input: datagrams,
// each behind a 2-byte little-endian length; the first from the primary
// application's address, the others alternately from a second one.
#include <vector>

#include "camera_impl.h"
#include "fuzz_input.h"
#include "os/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::CameraConfig cfg;
  cfg.ip = os::HostToNet32(0x7F000005u);
  sim::Camera camera(cfg);
  sim::Camera::Impl& cam = camera.Inner();
  const uint32_t from[2] = {os::HostToNet32(0x7F000001u), os::HostToNet32(0x7F000002u)};
  std::vector<sim::Outgoing> out;
  for (int i = 0; size > 0 && i < 16; ++i) {
    size_t n = static_cast<size_t>(fuzz::Take(data, size, 2));
    if (n > size) n = size;
    const fuzz::Input d(data, n);
    cam.HandleGvcp(d.data(), d.size(), from[i % 2], 50000, &out);
    data += n;
    size -= n;
  }
  for (const sim::Outgoing& o : out) fuzz::Touch(o.bytes.data(), o.bytes.size());
  return 0;
}
