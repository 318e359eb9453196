// The camera's user-interface port: its description and settings (rows of
// rows/user_interface_rows.cpp), bytes sent and received, and the
// send-and-collect command that the lens adapter speaks through.
//
// Every function runs on the caller's thread and checks the camera handle
// and GENERALCAPS1_USER_INTERFACE first; telegrams go through the command
// channel. Nothing outlives a call but what the caller's buffers receive.
#pragma once

#include <cstdint>

#include "camsdk/lens_structs.h"

namespace camsdk {

// The most data bytes one transmit or receive telegram carries.
constexpr uint16_t kPortDataMax = 256;
// The wait between two polls of the port.
constexpr uint32_t kPortPollMs = 10;
// How long a command waits for its first expected character.
constexpr uint32_t kPortFirstCharacterMs = 100;

uint32_t GetUserInterfaceInfo(const void* handle, uint16_t port, strUserInterfaceInfo* info);
uint32_t GetUserInterfaceSettings(const void* handle, uint16_t port, strUserInterfaceSettings* settings);
// The interface is the structure's wInterfaceID; the answer is copied back.
uint32_t SetUserInterfaceSettings(const void* handle, strUserInterfaceSettings* settings);

// n (at most 256) bytes to the port; *result (cleared first) the camera's word.
uint32_t SendDataToUserInterface(const void* handle, uint16_t port, uint16_t parameter, uint16_t n,
                                 const uint8_t* data, uint16_t* result);

// At most wanted (1..256, not above bufferSize) bytes into buffer (cleared
// for bufferSize bytes); *received (cleared first) the bytes copied. A count
// from the camera is bounded by 256 and by wanted; one above bufferSize is
// refused with 0xA00A3006.
uint32_t ReceiveDataFromUserInterface(const void* handle, uint16_t port, uint16_t parameter, uint16_t wanted,
                                      uint8_t* buffer, uint16_t bufferSize, uint16_t* received);

// Sends the transmit bytes, then (unless expectedCount is 0) polls the port
// every 10 ms into receive, up to *capacity bytes, until the received bytes
// hold expectedCount matches of the expected text, or until the port stays
// idle for 100 ms before the first match and waitMs after it. *capacity
// comes back as the room left. 0xA00A3004 when nothing or not enough came.
uint32_t UserInterfaceCommand(const void* handle, uint16_t port, uint32_t waitMs, const uint8_t* transmit,
                              uint16_t transmitLength, uint8_t* receive, uint16_t* capacity, const char* expected,
                              uint32_t expectedCount);

// The fixed waits of the port and the lens adapter (the poll wait, the
// adapter's settling times) call this; tests put a function in its place
// that need not sleep. Null restores os::Sleep.
using PortSleepFn = void (*)(uint32_t ms);
void SetPortSleep(PortSleepFn sleep);
void PortSleep(uint32_t ms);

}  // namespace camsdk
