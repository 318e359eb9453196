// Test settings kept under the machine-state root: one file per setting, one
// line "KEY VALUE" per key, so that this process and the processes of its
// machine see them; without a root (Windows outside the tests) they hold for
// this process only.
#pragma once

#include <cstdint>
#include <string>

namespace os::detail {

// Sets key's value in setting file name; value 0 removes the key. false for
// a key that is empty or holds blanks, or a file that cannot be written.
bool SetMachineSetting(const char* name, const std::string& key, uint64_t value);

// The key's value, when set.
bool FindMachineSetting(const char* name, const std::string& key, uint64_t* value);

}  // namespace os::detail
