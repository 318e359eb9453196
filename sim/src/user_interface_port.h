// The camera's user-interface port as its telegrams see it: description,
// settings, bytes to and from the lens adapter behind it. Part of the
// camera's state, under the camera lock.
#pragma once

#include <cstdint>
#include <memory>

#include "lens_adapter.h"

namespace sim {

struct CameraImplState;
struct TelegramCall;

struct UserInterfacePort {
  uint8_t settings[24] = {};  // the settings fields, telegram offsets 4..27
  bool settingsSet = false;   // else the power-up settings
  std::unique_ptr<LensAdapter> adapter;  // made with the first bytes sent
};

// One telegram of the port (GET_USER_INTERFACE_INFO .. USER_INTERFACE_RECEIVE_DATA).
void UserInterfaceTelegram(CameraImplState& cam, TelegramCall& call);

}  // namespace sim
