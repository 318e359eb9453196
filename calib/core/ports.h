// The services of the machine that the tool's core uses besides the network
// and the files: its fixed waits, its message boxes and its diagnostic lines.
// The core takes them as interfaces, so that the window layer binds its own
// message boxes and tests drive the waits and answer the boxes.
//
// The System* objects are the machine's own (os::Sleep, os::MessageBox,
// standard output); they keep no state and may be used from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace linkbench {

// The fixed waits of the tool's steps (after a FORCEIP, after a probe).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(uint32_t ms) = 0;
};

// A message box: text, caption and the MB_* type flags (os/ui.h); the answer
// is the ID* of the button chosen. owner is the owner window (0: none).
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual int Show(uintptr_t owner, const std::string& text, const std::string& caption, uint32_t type) = 0;
};

// The diagnostic lines that a window program writes to standard output:
// each text exactly as given (the texts carry their own line ends).
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  virtual void Print(const std::string& text) = 0;
};

Clock& SystemClock();
MessageBoxes& SystemMessageBoxes();
Diagnostics& StandardOutput();

}  // namespace linkbench
