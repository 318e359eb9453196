// The camera's GenICam GenApi description (schema version 1.1), as text, and
// its packing into camera memory or a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/camera.h"

namespace sim {

std::string BuildDescription(const CameraConfig& config);
// The bytes the URL names: the text itself, or a zip archive whose entry 0
// holds it.
bool PackDescription(const std::string& xml, bool zipped, std::vector<uint8_t>* out, std::string* error);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error);

}  // namespace sim
