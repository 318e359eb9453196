// File steps that the SDK log's set-up, its writers and its writer thread
// share.
#pragma once

#include <cstddef>
#include <string>

#include "os/kernel.h"

namespace camsdk::logfile {

// Opens an existing file for reading and writing (others may read), gives
// everyone access and moves to its end; 0 when it does not open.
os::Handle OpenAtEnd(const std::string& path);

// Writes every byte in one call; false when the write fails or falls short.
bool WriteAll(os::Handle file, const void* data, size_t size);
inline bool WriteAll(os::Handle file, const std::string& text) { return WriteAll(file, text.data(), text.size()); }

}  // namespace camsdk::logfile
