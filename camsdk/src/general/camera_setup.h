// The general functions with in-and-out arguments or outputs that are all
// optional: the camera's name, the battery, and the setup words.
#pragma once

#include <cstdint>

namespace camsdk {

// The name, at most 39 characters, into text (length bytes, cleared first);
// 0x800A3006 when name and terminator do not fit.
uint32_t GetCameraName(const void* handle, char* text, uint16_t length);

// Every output optional, at least one given; at most three reserved words.
uint32_t GetBatteryStatus(const void* handle, uint16_t* type, uint16_t* level, uint16_t* power, uint16_t* reserved,
                          uint16_t count);

// *length words (the array cleared first) of the setup type *type (0 without
// type); at most four copied, *length set to 4 on success.
uint32_t GetCameraSetup(const void* handle, uint16_t* type, uint32_t* words, uint16_t* length);

// The first min(length, 4) words of the setup type; the camera's answer
// words copied back as far.
uint32_t SetCameraSetup(const void* handle, uint16_t type, uint32_t* words, uint16_t length);

}  // namespace camsdk
