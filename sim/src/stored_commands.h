// Commands of the settings store that each command group lists in a file of
// its own (flim_model.cpp, storage_model.cpp, ...): a getter and an optional
// setter over one value that the camera only keeps and reports. The setter
// stores the value bytes it is sent (from telegram offset 4) and answers
// with what it stored; the getter answers with the stored bytes. A command
// whose present test fails is answered with kErrNotSupported.
//
// The values live in TelegramState::settings under the getter's code; the
// telegram model runs these commands under the camera lock when no row of
// its own knows the code.
#pragma once

#include <cstdint>
#include <span>

#include "sim/camera.h"

namespace sim {

struct StoredCommand {
  uint16_t get = 0;  // the getter's code, the key of the stored value
  uint16_t set = 0;  // 0: read only
  const char* getName = "";
  const char* setName = "";
  uint16_t size = 0;            // value bytes: the getter's answer and the setter's telegrams are size + 5
  uint16_t getRequestSize = 5;  // 7 for a getter that carries a word the camera ignores
  // The power-up value (size bytes, zero before); null: zeros.
  void (*powerUp)(const TelegramSettings& settings, uint8_t* value) = nullptr;
  bool (*present)(const DescriptionProfile& profile) = nullptr;  // null: every camera has it
};

// The groups' lists.
std::span<const StoredCommand> SensorCommands();
std::span<const StoredCommand> StorageCommands();
std::span<const StoredCommand> FlimCommands();
std::span<const StoredCommand> ImageCommands();
std::span<const StoredCommand> TimingCommands();
std::span<const StoredCommand> RecordingCommands();

// The stored command with code as its getter or setter, or null.
const StoredCommand* FindStoredCommand(uint16_t code);
// Every stored command's power-up value into settings.
void PowerUpStoredCommands(const TelegramSettings& settings, TelegramState* state);
// Runs a stored command: its answer (answer bytes of the getter's or
// setter's size) or its camera error; the request has passed its size check.
void RunStoredCommand(const StoredCommand& command, const TelegramSettings& settings, TelegramState* state,
                      const uint8_t* request, uint16_t code, std::vector<uint8_t>* answer, uint32_t* error);
// The telegram size that a stored command's code takes.
uint16_t StoredRequestSize(const StoredCommand& command, uint16_t code);

}  // namespace sim
