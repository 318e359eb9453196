// The log's block shared by every process of one library name: the named
// mapping "<name>_logmem".
#pragma once

#include <cstddef>
#include <cstdint>

namespace gige2 {

constexpr uint32_t kLogPathSize = 260;

#pragma pack(push, 4)
struct LogGlobalPar {
  uint32_t logOpened;      // processes that have the log set up
  uint32_t lines;          // lines written since the last flush signal
  uint32_t copylen;        // bytes written since the last copy
  uint32_t reserved1;
  uint64_t lastCounter;    // performance counter of the last line (any process)
  char logPath[kLogPathSize];       // full path of the log file
  char defaultFolder[kLogPathSize]; // common application-data folder + "\olk"
  char name[kLogPathSize];          // library name given to init_logging
  unsigned char reserved2[24];
};
#pragma pack(pop)
static_assert(sizeof(LogGlobalPar) == 828);
static_assert(offsetof(LogGlobalPar, lines) == 4);
static_assert(offsetof(LogGlobalPar, copylen) == 8);
static_assert(offsetof(LogGlobalPar, lastCounter) == 16);
static_assert(offsetof(LogGlobalPar, logPath) == 24);
static_assert(offsetof(LogGlobalPar, defaultFolder) == 284);
static_assert(offsetof(LogGlobalPar, name) == 544);
static_assert(offsetof(LogGlobalPar, reserved2) == 804);

}  // namespace gige2
