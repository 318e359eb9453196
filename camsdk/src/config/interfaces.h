// The SDK's interface libraries, by interface number: the row order of the
// open scan, also the keys of the settings file's section "Disabled".
#pragma once

#include <cstdint>

namespace camsdk {

constexpr int kFirstInterface = 1;
constexpr int kLastInterface = 11;
// The library that the caller names in the open record.
constexpr int kNamedInterface = 20;
constexpr int kGigEInterface = 5;

struct InterfaceRow {
  int number;
  const char* library;  // "" for the named interface
  uint16_t minMajor, minMinor, minBuild;
  bool cameraLink;
  // Grabber runtimes that must be present (the first found is enough); none
  // when runtimes[0] is null.
  const char* runtimes[2];
  const char* runtimeText;  // names the runtimes in the "Missing dlls" line
  int failedResult;         // binding result when disabled or not loadable
  const char* displayName;
};

// Rows 1..11 and the named interface; null for other numbers.
const InterfaceRow* FindInterface(int number);

// The library name of interface 1..11 ("VX3_GigE" for 5); "" for others.
const char* InterfaceLibraryName(int number);

}  // namespace camsdk
