// The lens adapter that a simulated camera with a user-interface port
// (kCapsUserInterface) has behind it: an ASCII device that takes commands
// ended by CR and answers each with CR-ended lines (the echo, "OK" or
// "ERR<n>" twice, then its data lines). After a reset ("rm") the boot banner
// comes in front of the next answer. The script says what the adapter and its
// lens report; it is a plain record, part of the description profile.
//
// The simulator keeps its own reply formats and F-number steps on purpose:
// an independent check of the SDK's parsing.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint32_t kCapsUserInterface = 0x04000000;

// The adapter's boot banner: three lines, the first of which begins so.
constexpr char kAdapterBanner[] = "BEI Boot Executive";

struct LensAdapterScript {
  uint16_t portId = 1;          // the interface number the port answers to
  bool silent = false;          // takes bytes, never answers
  bool lensPresent = true;      // "lp" answers 1 (else 0)
  bool apertureControl = true;  // else "in" answers ERR
  bool manualFocus = false;     // the focus switch stands on manual ("gs" status bit 0x20)
  uint32_t fMin = 28;           // F-number x 10
  uint32_t fMax = 220;
  uint32_t steps = 24;          // aperture steps "da" and "lc" report
  uint32_t focalLength = 50;    // mm, "lc" and "gs"
  uint32_t zoomMin = 24, zoomMax = 70;
  int32_t focus = 0x0800;       // 0..0x3FFF
  uint16_t apertureStep = 0;
  uint16_t hardwareVersion = 3, bootVersion = 17;
  uint32_t serialNumber = 0x12345;
  char lensText[32] = "Lens 24-70mm f/2.8";
  // The command (its first two characters) answered with "ERR<errorNumber>".
  char errorCommand[3] = {};
  uint32_t errorNumber = 0;
  // A receive hands out at most chunk bytes (0: all that were asked for).
  uint16_t chunk = 0;
};

}  // namespace sim
