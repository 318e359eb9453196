// Exports: the user-interface port.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "user_interface/user_interface.h"

CAMSDK_FN OLK_GetUserInterfaceInfo(void* handle, uint16_t port, camsdk::strUserInterfaceInfo* info) {
  return camsdk::GetUserInterfaceInfo(handle, port, info);
}

CAMSDK_FN OLK_GetUserInterfaceSettings(void* handle, uint16_t port, camsdk::strUserInterfaceSettings* settings) {
  return camsdk::GetUserInterfaceSettings(handle, port, settings);
}

// The port is not passed on, so the called function works from settings alone and the port given
// here makes no difference.
CAMSDK_FN OLK_SetUserInterfaceSettings(void* handle, uint16_t, camsdk::strUserInterfaceSettings* settings) {
  return camsdk::SetUserInterfaceSettings(handle, settings);
}

// The unnamed number between data and result is dropped, so n is the one count that reaches the
// callee; data must hold what n announces.
CAMSDK_FN OLK_SendDataToUserInterface(void* handle, uint16_t port, uint16_t parameter, uint16_t n,
                                      uint8_t* data, uint16_t, uint16_t* result) {
  return camsdk::SendDataToUserInterface(handle, port, parameter, n, data, result);
}

// Two sizes go along: wanted for the amount asked for and bufferSize for the room in buffer.
CAMSDK_FN OLK_ReceiveDataFromUserInterface(void* handle, uint16_t port, uint16_t parameter, uint16_t wanted,
                                           uint8_t* buffer, uint16_t bufferSize, uint16_t* received) {
  return camsdk::ReceiveDataFromUserInterface(handle, port, parameter, wanted, buffer, bufferSize, received);
}

// The unnamed number after transmitLength is dropped. Capacity is a pointer, unlike
// transmitLength, so the callee can change it as well as read it; a caller that repeats the
// command should set it again each time.
CAMSDK_FN OLK_UserInterfaceCommand(void* handle, uint16_t port, uint32_t waitMs, uint8_t* transmit,
                                   uint16_t transmitLength, uint16_t, uint8_t* receive, uint16_t* capacity,
                                   char* expected, uint32_t expectedCount) {
  return camsdk::UserInterfaceCommand(handle, port, waitMs, transmit, transmitLength, receive, capacity, expected,
                                      expectedCount);
}
