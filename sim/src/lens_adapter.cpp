/*
 * Answers the text commands of a lens adapter from a script. Take gathers incoming bytes into
 * lines ended by a carriage return and hands each to Answer, which gets the content from Data and
 * queues the reply lines; Give then drains that queue. Focus, aperture step and a pending restart
 * carry over from one command to the next.
 */
#include "lens_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr char kCr = '\r';
constexpr int32_t kFocusMax = 0x3FFF;
constexpr uint32_t kManualFocusBit = 0x20;

// Text beyond 127 characters is cut off.
std::string Format(const char* format, auto... values) {
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The check nibble of a focus move: the exclusive or of its four hex digits.
uint32_t CheckNibble(uint32_t value) {
  // 0x1234 gives 1 ^ 2 ^ 3 ^ 4 = 4.
  return (value ^ value >> 4 ^ value >> 8 ^ value >> 12) & 0xF;
}

}  // namespace

LensAdapter::LensAdapter(const LensAdapterScript& script)
    : script_(script), focus_(script.focus), step_(script.apertureStep) {}

void LensAdapter::Take(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != kCr) {
      line_.push_back(static_cast<char>(bytes[i]));
      continue;
    }
    std::string command;
    // Empties line_ for the next command. An unfinished line stays there until a later call brings
    // its end.
    command.swap(line_);
    ++commands_;
    if (!script_.silent) Answer(command);
  }
}

size_t LensAdapter::Give(uint8_t* out, size_t most) {
  // Limits each call to script_.chunk bytes, so a reader gets replies in pieces; 0 sets no limit.
  if (script_.chunk) most = std::min<size_t>(most, script_.chunk);
  const size_t n = std::min(most, out_.size());
  std::copy_n(out_.begin(), n, out);
  out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void LensAdapter::Line(const std::string& text) {
  out_.insert(out_.end(), text.begin(), text.end());
  out_.push_back(kCr);
}

// Steps are spaced evenly in ratio, not in difference: from 28 to 224 in 6 steps, step 2 gives 28
// * 8^(2/6) = 56. Without steps fMin is returned, which avoids a division by zero.
uint32_t LensAdapter::FNumber(uint32_t step) const {
  if (script_.steps == 0) return script_.fMin;
  const double ratio = static_cast<double>(script_.fMax) / std::max<uint32_t>(script_.fMin, 1);
  return static_cast<uint32_t>(std::lround(script_.fMin * std::pow(ratio, static_cast<double>(step) / script_.steps)));
}

// The data lines of command; false when the adapter refuses it.
bool LensAdapter::Data(const std::string& command, std::string* data) {
  const std::string code = command.substr(0, 2);
  // Keeps the pointer inside the string for commands shorter than two characters.
  const char* argument = command.c_str() + std::min<size_t>(2, command.size());
  const uint32_t status = script_.manualFocus ? kManualFocusBit : 0;
  if (code == "hv") *data = Format("%u", script_.hardwareVersion);
  else if (code == "bv") *data = Format("%u", script_.bootVersion);
  else if (code == "sn") *data = Format("%u", script_.serialNumber);
  else if (code == "lv") *data = script_.lensText;
  else if (code == "lp") *data = script_.lensPresent ? "1" : "0";
  else if (code == "la") *data = "DONE:LA";
  else if (code == "da") *data = Format("f%u,%u,f%u", script_.fMin, script_.steps, script_.fMax);
  else if (code == "dz") *data = Format("%umm,%umm", script_.zoomMin, script_.zoomMax);
  else if (code == "lc")
    *data = Format("@:%umm,f%u,%u,f%u", script_.focalLength, script_.fMin, script_.steps, script_.fMax);
  else if (code == "pa") *data = Format("%u,f%u", step_, FNumber(step_));
  else if (code == "in") return script_.apertureControl;
  else if (code == "ma" || code == "mn") {
    // "mn" moves relative to the current step, "ma" goes to an absolute one. At step 5, "mn-2"
    // leads to 3, and the result is held between 0 and script_.steps.
    const long requested = std::strtol(argument, nullptr, 10);
    const long step = code == "mn" ? step_ + requested : requested;
    step_ = static_cast<uint16_t>(std::clamp<long>(step, 0, script_.steps));
    *data = code == "ma" ? Format("DONE%u,f%u", step_, FNumber(step_)) : Format("DONE%u,%u", step_, FNumber(step_));
  } else if (code == "gs") {
    *data = Format("%%:%04x\r&:%02x\r@:%umm,f%u,%u,f%u\r#:%04x", focus_, 0, script_.focalLength, FNumber(step_),
                   step_, script_.fMax, status);
  } else if (code == "eh") {
    // Needs a position and its check nibble, as in "eh1234,4". A wrong nibble or manual focus
    // refuses the move and leaves focus_ as it was.
    unsigned value = 0, check = 0;
    if (std::sscanf(argument, "%4x,%x", &value, &check) != 2 || check != CheckNibble(value) || script_.manualFocus)
      return false;
    // Four digits reach 0xFFFF, so 0x5000 ends at 0x3FFF.
    focus_ = std::min<int32_t>(static_cast<int32_t>(value), kFocusMax);
  } else if (code == "rm") {
    // The banner does not follow this reset at once: Answer puts it ahead of the reply to the next
    // command.
    booted_ = true;
  }
  return true;
}

void LensAdapter::Answer(const std::string& command) {
  if (booted_) {
    Line(std::string(kAdapterBanner) + " v2.1");
    Line("Copyright simulated adapter");
    Line("Ready");
    booted_ = false;
  }
  // Every command is echoed first, even one that fails.
  Line(command);
  std::string data;
  const bool scriptedError = command.size() >= 2 && script_.errorCommand[0] &&
                             command.compare(0, 2, script_.errorCommand, 2) == 0;
  // A scripted error keeps Data from running, so the command changes nothing. A refusal by Data
  // itself is reported as ERR1.
  if (scriptedError || !Data(command, &data)) {
    const std::string error = Format("ERR%u", scriptedError ? script_.errorNumber : 1u);
    Line(error);
    Line(error);
    return;
  }
  Line("OK");
  // Commands without data close with a line of their own, except the reset
  // and the focus move.
  const std::string code = command.substr(0, 2);
  // The data may contain carriage returns: the reply to "gs" goes out as four lines.
  if (!data.empty())
    Line(data);
  else if (code != "rm" && code != "eh")
    Line("DONE");
}

}  // namespace sim
