// The camera's information texts: type 0 built by the SDK from the record
// (name, interface, camera numbers, interface library), the others asked of
// the camera with GET_INFO_STRING, with the camera name (type 1) and the
// sensor name of the cached description (type 2) when the camera does not
// answer.
#pragma once

#include <cstdint>

namespace camsdk {

// The name of a sensor type code; null for a code the table lacks.
const char* SensorName(uint16_t sensorType);

// The interface description text of an interface number ("" for others).
const char* InterfaceText(uint16_t interfaceNumber);

// OLK_GetInfoString: the text of type into text (length bytes, cleared
// first); 0x800A3006 when text and terminator do not fit.
uint32_t GetInfoString(const void* handle, uint32_t type, char* text, uint16_t length);

}  // namespace camsdk
