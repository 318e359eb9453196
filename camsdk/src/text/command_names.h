// The command-name table that the SDK log prints for every telegram: one
// table per command group, a row of at most 49 characters per index.
#pragma once

#include <cstdint>

namespace camsdk {

// The row whose text carries code: the command's name padded with blanks to
// column 40 (column 43 in group 0x1B) and the code as "0x" and four upper-case
// hexadecimal digits. "not assigned" for an index of a group's table that names
// no command; null for a group without a table and for an index beyond it.
const char* CommandName(uint16_t code);

}  // namespace camsdk
