/*
 * Finds the table row for a telegram code and runs it on the bytes kept in
 * TelegramState::settings, which PowerUpStoredCommands must fill first for getters to report
 * power-up values.
 */
#include "stored_commands.h"

#include <algorithm>

namespace sim {

namespace {

using Group = std::span<const StoredCommand> (*)();
constexpr Group kGroups[] = {SensorCommands, StorageCommands, FlimCommands, ImageCommands, TimingCommands, RecordingCommands};

}  // namespace

const StoredCommand* FindStoredCommand(uint16_t code) {
  for (Group group : kGroups)
    for (const StoredCommand& c : group())
      if (c.get == code || (c.set != 0 && c.set == code)) return &c;
  return nullptr;
}

void PowerUpStoredCommands(const TelegramSettings& settings, TelegramState* state) {
  for (Group group : kGroups)
    for (const StoredCommand& c : group()) {
      std::vector<uint8_t>& value = state->settings[c.get];
      // Drops what a setter stored before and hands powerUp exactly size zeroed bytes.
      value.assign(c.size, 0);
      if (c.powerUp) c.powerUp(settings, value.data());
    }
}

uint16_t StoredRequestSize(const StoredCommand& command, uint16_t code) {
  // SET_BINNING, with a size of 4, takes 9 bytes.
  return code == command.get ? command.getRequestSize : static_cast<uint16_t>(command.size + tel::kMinSize);
}

void RunStoredCommand(const StoredCommand& command, const TelegramSettings& settings, TelegramState* state,
                      const uint8_t* request, uint16_t code, std::vector<uint8_t>* answer, uint32_t* error) {
  if (command.present && !command.present(settings.profile)) {
    *error = tel::kErrNotSupported;
    return;
  }
  std::vector<uint8_t>& value = state->settings[command.get];
  if (code == command.set) value.assign(request + 4, request + 4 + command.size);
  // The four bytes before the value and the one after it stay zero here.
  answer->assign(command.size + tel::kMinSize, 0);
  std::copy(value.begin(), value.end(), answer->begin() + 4);
}

}  // namespace sim
