/*
 * Answers the telegrams of the camera's user-interface port: its description, its settings, and
 * bytes to and from a scripted lens adapter. UserInterfaceTelegram checks the capability first and
 * then, except for the description, the port number. Settings and the adapter live in the camera's
 * uiPort and last from one telegram to the next, so a receive can return what an earlier transmit
 * caused.
 */
#include "user_interface_port.h"

#include <algorithm>
#include <cstring>

#include "camera_impl.h"

namespace sim {

namespace {

using wire::GetLe16;
using wire::PutLe16;
using wire::PutLe32;

constexpr uint16_t kDataMax = 256;
// Ten bytes ahead of the data and the check byte behind it.
constexpr uint16_t kTransmitFixed = 11;
// Eight bytes ahead of the data, 256 of data and the check byte.
constexpr uint16_t kReceiveAnswer = 265;

// Power-up settings: the interface, 8N1 at 9600 baud as the adapter expects it.
void PowerUpSettings(uint8_t* s, uint16_t port) {
  std::memset(s, 0, 24);
  PutLe16(s, port);
  PutLe32(s + 4, 9600);
  s[8] = 8;
  s[9] = 1;
}

void Info(const LensAdapterScript& script, TelegramCall& c) {
  uint8_t* a = c.answer.data();
  PutLe16(a + 4, script.portId);
  PutLe16(a + 6, 1);    // type: serial
  PutLe16(a + 8, 256);  // largest transfer
  a[10] = 1, a[11] = 2, a[12] = 3, a[13] = 4;
  std::memcpy(a + 14, "Lens adapter port", 17);
  PutLe32(a + 62, 115200);
  PutLe16(a + 66, 0x0F0F);
  PutLe32(a + 68, 0xCAFE0001);
  for (uint16_t i = 0; i < 9; ++i) PutLe16(a + 72 + 2 * i, static_cast<uint16_t>(i + 1));
}

}  // namespace

void UserInterfaceTelegram(CameraImplState& cam, TelegramCall& c) {
  const LensAdapterScript& script = cam.cfg.telegram.profile.adapter;
  if (!(cam.cfg.telegram.profile.generalCaps1 & kCapsUserInterface)) {
    c.error = tel::kErrNotSupported;
    return;
  }
  // The description answers whatever number is asked for; it tells the
  // number that the other telegrams must carry.
  if (c.code == tel::kGetUserInterfaceInfo) {
    Info(script, c);
    return;
  }
  UserInterfacePort& port = cam.uiPort;
  if (GetLe16(c.request + 4) != script.portId) {
    c.error = tel::kErrValueRange;
    return;
  }
  switch (c.code) {
    case tel::kSetUserInterfaceSettings:
      // The block starts with the port number, which was checked above. Falling through makes the
      // set answer echo what was stored.
      std::memcpy(port.settings, c.request + 4, sizeof port.settings);
      port.settingsSet = true;
      [[fallthrough]];
    case tel::kGetUserInterfaceSettings:
      if (!port.settingsSet) PowerUpSettings(port.settings, script.portId);
      std::memcpy(c.answer.data() + 4, port.settings, sizeof port.settings);
      return;
    default:
      break;
  }
  // Made once and then kept, so the adapter remembers earlier bytes.
  if (!port.adapter) port.adapter = std::make_unique<LensAdapter>(script);
  const uint16_t n = GetLe16(c.request + 8);
  if (c.code == tel::kUserInterfaceTransmit) {
    // The count must agree with the telegram's size, or Take would read past the data: 256 bytes
    // need a size of 267.
    if (n > kDataMax || c.size != kTransmitFixed + n) {
      c.error = tel::kErrParameters;
      return;
    }
    port.adapter->Take(c.request + 10, n);
    PutLe16(c.answer.data() + 6, n);
    return;
  }
  // The answer has full length however few bytes the adapter gives; the count word tells how many
  // are real.
  c.answer.assign(kReceiveAnswer, 0);
  const size_t given = port.adapter->Give(c.answer.data() + 8, std::min(n, kDataMax));
  PutLe16(c.answer.data() + 6, static_cast<uint16_t>(given));
}

}  // namespace sim
