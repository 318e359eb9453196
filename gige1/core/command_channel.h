// The command channel: Control_Command carries one camera command telegram
// (camsdk/telegram.h) to a first-generation camera on UDP port 1111 and
// returns its answer; Set_Timeouts and Get_Camera_Error beside it.
//
// One unnamed command mutex serialises the telegrams of all cameras of the
// process; the adapter's telegram socket and its receive event are used
// only under it, so a datagram is read by the command that waits for it.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige1 {

constexpr uint16_t kCameraTelegramPort = 1111;
constexpr uint32_t kReceiveBufferSize = 512;
constexpr uint32_t kHeartbeatCommandTimeoutMs = 200;  // t of 0x091F

// Telegram codes the channel treats apart.
constexpr uint16_t kCodeSetHeartbeat = 0x091F;
constexpr uint16_t kCodeGetHeartbeat = 0x151F;

// The process's command mutex, created once (the first open). 0 or
// 0x80322006.
uint32_t CreateCommandMutex();

// Control_Command: 0, the camera's error, or an error code of the table
// (0x80322006, 0xA0322001, 0xA0320001, 0x80322020, 0x8032200C, 0xA0322005).
// The check byte is written into a copy of the telegram; the caller's bytes
// stay as they are.
uint32_t ControlCommand(gige2::CameraHandle handle, const void* telegram, uint32_t sizeIn, void* answer,
                        uint32_t sizeOut);

// Set_Timeouts: the fields the size covers completely; the command time-out
// is told to the camera too. 0 or 0x80322006.
uint32_t SetTimeouts(gige2::CameraHandle handle, const gige2::TimeoutRecord* timeouts, uint32_t size);

// The camera error of the last error answer of any camera of the process.
uint32_t LastCameraError();

}  // namespace gige1
