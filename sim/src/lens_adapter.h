// The scripted lens adapter behind a camera's user-interface port
// (sim/lens_adapter.h): bytes in through Take, the queued answer bytes out
// through Give. Owned by the camera's port, used under the camera lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/lens_adapter.h"

namespace sim {

class LensAdapter {
 public:
  explicit LensAdapter(const LensAdapterScript& script);

  // Bytes the camera passes on; every CR ends a command, which queues its answer.
  void Take(const uint8_t* bytes, size_t n);
  // Up to most queued bytes (and no more than the script's chunk) into out.
  size_t Give(uint8_t* out, size_t most);

  int32_t Focus() const { return focus_; }
  uint16_t ApertureStep() const { return step_; }
  uint32_t Commands() const { return commands_; }

 private:
  void Answer(const std::string& command);
  void Line(const std::string& text);
  bool Data(const std::string& command, std::string* data);
  uint32_t FNumber(uint32_t step) const;

  LensAdapterScript script_;
  std::deque<uint8_t> out_;
  std::string line_;
  int32_t focus_;
  uint16_t step_;
  bool booted_ = false;  // a reset was answered: the banner comes first next time
  uint32_t commands_ = 0;
};

}  // namespace sim
