// command_channel: the one way a camera function sends a telegram. It hands
// the telegram to the record's bound Control_Command with the interface
// handle and, while the log is open, writes the telegram trace (one entry with
// code 0, also for a failed call). It reports what Control_Command returned:
// no retry, no change of the code. It does not check the SDK handle (the
// camera function did); it holds no lock (the interface library serialises a
// camera's telegrams).
#pragma once

#include <cstdint>

namespace camsdk {

struct strCamera;

// 0xA00A3002 with "---Control_Command Tried to call function, but handle is
// invalid.\r\n" while the record has no open interface camera (wCamState bit
// 0x0004 clear, hIfCamera null or no Control_Command bound).
uint32_t CommandChannel(strCamera& camera, const void* telegram, uint32_t telegramSize, void* answer,
                        uint32_t answerSize);

// The interface check of the frame: wCamState bit 0x0004 set and hIfCamera
// not null.
bool InterfaceCameraOpen(const strCamera& camera);

}  // namespace camsdk
