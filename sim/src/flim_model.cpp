// The FLIM commands: words the camera keeps as they are sent, zero at power-up.
#include "stored_commands.h"

namespace sim {

namespace {

// Each row pairs the code that reads a block of words with the code that writes it, 0x0100 apart:
// 0x011B reads what 0x021B sets. One size serves both directions, in whole 4-byte words, so 8 is
// two words and 20 is five.
constexpr StoredCommand kFlim[] = {
    {.get = 0x011B,
     .set = 0x021B,
     .getName = "GET_FLIM_MODULATION_PARAMS",
     .setName = "SET_FLIM_MODULATION_PARAMS",
     .size = 8},
    {.get = 0x031B,
     .set = 0x041B,
     .getName = "GET_FLIM_PHASE_SEQUENCE_PARAMS",
     .setName = "SET_FLIM_PHASE_SEQUENCE_PARAMS",
     .size = 12},
    {.get = 0x051B,
     .set = 0x061B,
     .getName = "GET_FLIM_IMAGE_PROCESSING_FLOW",
     .setName = "SET_FLIM_IMAGE_PROCESSING_FLOW",
     .size = 20},
    {.get = 0x071B,
     .set = 0x081B,
     .getName = "GET_FLIM_MASTER_MODULATION_FREQUENCY",
     .setName = "SET_FLIM_MASTER_MODULATION_FREQUENCY",
     .size = 4},
    {.get = 0x0B1B,
     .set = 0x0C1B,
     .getName = "GET_FLIM_RELATIVE_PHASE",
     .setName = "SET_FLIM_RELATIVE_PHASE",
     .size = 4},
};

}  // namespace

// The span views the static table and owns nothing, so it stays valid for the whole run.
std::span<const StoredCommand> FlimCommands() { return kFlim; }

}  // namespace sim
