/*
 * Picks an adapter's new address, turns it into a command line for one of two tools, runs it and
 * judges the outcome. The tool's exit code is ignored; for an adapter that had no DHCP at the
 * first build, the table is built afresh and must show the address. The running counter advances
 * as soon as the index is accepted, so a call that fails later still uses up a number.
 */
#include "common/nic_address.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "os/kernel.h"
#include "os/process.h"
#include "os/process_info.h"
#include "os/ui.h"

namespace setup {

namespace {

std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The formatter returns the length the full text would have had, so it is limited to what the
  // buffer holds. A text cut at 1023 characters is still above kMaxCommandLine and gets refused.
  return n < 0 ? std::string() : std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

// Expands to four arguments, one per "%d", and evaluates v four times: 0xC0A80114 gives 192, 168,
// 1, 20.
#define OCTETS(v) int((v) >> 24 & 0xFF), int((v) >> 16 & 0xFF), int((v) >> 8 & 0xFF), int((v) & 0xFF)

std::string NetshLine(const NicCommand& c) {
  // Windows Vista and later know the ipv4 context; older ones the ip one.
  const char* context = c.osMajor == 6 || c.osMajor == 10 ? "interface ipv4" : "int ip";
  // DHCP is set only when it is requested and the adapter had it at the first build; any other
  // combination gives the static form.
  if (c.firstDhcp && c.dhcpRequest)
    return Format("netsh %s set address name=\"%s\" source=dhcp", context, c.connectionName.c_str());
  return Format("netsh %s set address name=\"%s\" source=static addr=%d.%d.%d.%d mask=%d.%d.%d.%d", context,
                c.connectionName.c_str(), OCTETS(c.address), OCTETS(c.mask));
}

// The ten numbers are the two DHCP flags, four address octets and four mask octets. This tool gets
// all of them in either case.
std::string Ipcfg64Line(const NicCommand& c) {
  return Format("\"%s\\ipcfg64.exe\" %d %d %d %d %d %d %d %d %d %d \"%s\"", c.toolFolder.c_str(), static_cast<int>(c.firstDhcp),
                static_cast<int>(c.dhcpRequest), OCTETS(c.address), OCTETS(c.mask), c.connectionName.c_str());
}

#undef OCTETS

// Looks at the same index as in the caller's table, so it relies on the adapter keeping its place
// in the list.
bool ShowsAddress(int index, uint32_t address) {
  TemporaryAdapterTable fresh;
  return BuildNicTable(&fresh, BuildMode::Normal) == 1 && index < fresh.count && fresh.records[index].ip == address;
}

}  // namespace

bool IsSafeQuotedText(const std::string& text) {
  for (unsigned char c : text)
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  return true;
}

bool BuildNicCommandLine(const NicCommand& command, std::string* line) {
  if (!IsSafeQuotedText(command.connectionName)) return false;
  // The folder appears only in the ipcfg64 line, so it is not checked for netsh.
  if (command.wow64 && !IsSafeQuotedText(command.toolFolder)) return false;
  std::string built = command.wow64 ? Ipcfg64Line(command) : NetshLine(command);
  if (built.size() > kMaxCommandLine) return false;
  *line = std::move(built);
  return true;
}

bool SetNicAddress(const AdapterTable& table, NicAddressing& routines, const std::string& toolFolder,
                   uint8_t* counter, uint32_t cameraIp, uint32_t mask, int index, uint32_t dhcpRequest) {
  if (index < 0 || index >= table.count) return false;
  const AdapterRecord& record = table.records[index];
  uint32_t firstCamera = 0;
  const bool cameraFound = routines.FirstCameraIp(table, &firstCamera);
  uint32_t address = (cameraIp & mask) + *counter;
  ++*counter;
  if (cameraFound && address == firstCamera) ++address;

  NicCommand command;
  command.wow64 = os::IsWow64Process();
  command.toolFolder = toolFolder;
  command.firstDhcp = record.firstDhcp;
  command.dhcpRequest = dhcpRequest;
  command.address = address;
  command.mask = mask;
  command.connectionName = record.connectionName;
  // The version only selects the netsh context, so the ipcfg64 path never asks for it.
  if (!command.wow64) {
    os::OsVersion version;
    if (!routines.GetOsVersion(&version)) {
      (void)os::MessageBox(0, "SUPPORT_GetOsVersion failed", "GigE Plugin - SetNIC", os::kMbOk);
      return false;
    }
    command.osMajor = version.major;
  }
  std::string line;
  if (!BuildNicCommandLine(command, &line)) return false;
  uint32_t exitCode = 0;  // netsh's own code tells nothing reliable
  if (!os::RunProcess(line, &exitCode)) {
    std::printf("CreateProcess failed (%d).\n", static_cast<int>(os::GetLastError()));
    return false;
  }
  if (record.firstDhcp) return true;
  return ShowsAddress(index, address);
}

}  // namespace setup
