// Giving an adapter a fixed address in a camera's network, or DHCP, through
// netsh or, for a 32-bit process on 64-bit Windows, ipcfg64.
//
// Each address comes from a running counter: the camera's network plus the
// counter (10 after load), one step per call; an address equal to the first
// camera's is passed over. The command line is built only from values that
// are safe on it (a connection name or tool folder holding quotes or control
// characters is refused and nothing starts) and runs through os::RunProcess.
#pragma once

#include <cstdint>
#include <string>

#include "common/adapter_table.h"
#include "os/system.h"

namespace setup {

constexpr size_t kMaxCommandLine = 259;

// What SetNicAddress needs of the routines beside it.
class NicAddressing {
 public:
  virtual ~NicAddressing() = default;
  // The current IP (first octet in bits 31..24) of the first camera that
  // answers on any adapter of the table; false when none does.
  virtual bool FirstCameraIp(const AdapterTable& table, uint32_t* ip) = 0;
  // The Windows version.
  virtual bool GetOsVersion(os::OsVersion* version) = 0;
};

struct NicCommand {
  bool wow64 = false;
  uint32_t osMajor = 0;
  std::string toolFolder;  // holds ipcfg64
  uint32_t firstDhcp = 0;
  uint32_t dhcpRequest = 0;
  uint32_t address = 0;  // first octet in bits 31..24
  uint32_t mask = 0;
  std::string connectionName;
};

// True when text can stand inside quotes on a command line: no quote, no
// control character.
bool IsSafeQuotedText(const std::string& text);

// The command line for command; false (nothing built) for an unsafe
// connection name or tool folder or a line above kMaxCommandLine.
bool BuildNicCommandLine(const NicCommand& command, std::string* line);

// Sets the address of adapter index of table for a camera at cameraIp/mask;
// *counter is the running counter. True when it was set (for the static
// form: a fresh table shows it).
bool SetNicAddress(const AdapterTable& table, NicAddressing& routines, const std::string& toolFolder,
                   uint8_t* counter, uint32_t cameraIp, uint32_t mask, int index, uint32_t dhcpRequest);

}  // namespace setup
