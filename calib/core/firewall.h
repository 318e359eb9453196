// The tool's registration with the Windows Firewall, through a second,
// elevated instance of itself, and the registry value that hands the task
// over to that instance.
//
// At every start the tool asks whether it is an enabled authorized
// application. If not, an ordinary user's instance writes AppFirewall = 1
// under HKCU\Software\OLK\AppFirewall, starts its own program again with the
// verb "runas", waits at most 2 s for it and deletes the key; the elevated
// instance finds the value, adds the rule and ends (FirewallAddApplication
// answers 1). An administrator's instance adds the rule only when it finds
// the value 1.
//
// The firewall, the elevation and the administrator test are interfaces,
// so that the flows run against stand-ins; the defaults are the platform's
// (os/firewall.h, os/security.h; on POSIX every application is enabled and
// nothing is started). Texts are UTF-16. Failures are reported only by the
// diagnostic lines and message boxes; everything runs on the caller's thread,
// which the firewall calls initialise COM on.
#pragma once

#include <cstdint>
#include <string>

#include "core/ports.h"
#include "os/firewall.h"
#include "os/kernel.h"

namespace linkbench {

// The authorized applications of the current profile (os/firewall.h).
class FirewallPort {
 public:
  virtual ~FirewallPort() = default;
  virtual int32_t ComInitialize() = 0;
  virtual void ComUninitialize() = 0;
  virtual int32_t OpenProfile(os::FirewallCall* failed) = 0;
  virtual int32_t QueryApplication(const std::u16string& path, bool* found, bool* enabled,
                                   os::FirewallCall* failed) = 0;
  virtual int32_t PrepareApplication(const std::u16string& path, const std::u16string& name,
                                     os::FirewallCall* failed) = 0;
  virtual int32_t AddPrepared(os::FirewallCall* failed) = 0;
  virtual void CloseProfile() = 0;
};

// Rights and the second instance (os/security.h).
class ElevationPort {
 public:
  virtual ~ElevationPort() = default;
  virtual bool IsUserAdmin() = 0;
  virtual bool OwnModulePath(std::string* path) = 0;
  // 0 with the process, os::kErrorCancelled, or another error (no process).
  virtual uint32_t StartElevated(const std::string& path, os::Handle* process) = 0;
  // Waits up to ms for the process to end; true when it still runs then.
  virtual bool StillRunningAfter(os::Handle process, uint32_t ms) = 0;
  virtual void CloseProcess(os::Handle process) = 0;
};

class OsFirewall : public FirewallPort {
 public:
  ~OsFirewall() override { CloseProfile(); }
  int32_t ComInitialize() override { return os::ComInitialize(); }
  void ComUninitialize() override { os::ComUninitialize(); }
  int32_t OpenProfile(os::FirewallCall* failed) override;
  int32_t QueryApplication(const std::u16string& path, bool* found, bool* enabled, os::FirewallCall* failed) override;
  int32_t PrepareApplication(const std::u16string& path, const std::u16string& name,
                             os::FirewallCall* failed) override;
  int32_t AddPrepared(os::FirewallCall* failed) override;
  void CloseProfile() override;

 private:
  os::FirewallProfile profile_;
};

class OsElevation : public ElevationPort {
 public:
  bool IsUserAdmin() override;
  bool OwnModulePath(std::string* path) override;
  uint32_t StartElevated(const std::string& path, os::Handle* process) override;
  bool StillRunningAfter(os::Handle process, uint32_t ms) override;
  void CloseProcess(os::Handle process) override;
};

// The hand-over value: 0 or -1 after the diagnostic line of the failure.
inline constexpr char kFirewallFlagKey[] = "Software\\OLK\\AppFirewall";
inline constexpr char kFirewallFlagParent[] = "Software\\OLK\\";
inline constexpr char kFirewallFlagValue[] = "AppFirewall";
int SetFirewallFlag(Diagnostics& out, uint32_t value);
// A value that is not a 4-byte REG_DWORD counts as not read.
int GetFirewallFlag(Diagnostics& out, uint32_t* value);
int DeleteFirewallFlag(Diagnostics& out);

struct FirewallServices {
  FirewallPort& firewall;
  ElevationPort& elevation;
  MessageBoxes& boxes;
  Diagnostics& out;
};

// The firewall object of one start: the elevated-instance flag and the
// profile it holds between Initialize and Cleanup.
class WindowsFirewall {
 public:
  explicit WindowsFirewall(const FirewallServices& services) : s_(services) {}
  ~WindowsFirewall() { Cleanup(); }
  WindowsFirewall(const WindowsFirewall&) = delete;
  WindowsFirewall& operator=(const WindowsFirewall&) = delete;

  int32_t Initialize();
  int32_t AppIsEnabled(const std::u16string& path, bool* enabled);
  int32_t AddApp(const std::u16string& path, const std::u16string& name);
  void Cleanup();
  // 1 once this process added the rule on request of the hand-over value.
  uint32_t ElevatedInstance() const { return elevated_; }
  const FirewallServices& Services() const { return s_; }

 private:
  int32_t AddAsAdministrator(const std::u16string& path, const std::u16string& name);
  void HandOverToElevatedInstance(const std::string& program, const std::u16string& name);
  void Box(const std::u16string& name, const char* text);
  void PrintFailure(const char* what, int32_t hr);

  FirewallServices s_;
  uint32_t elevated_ = 0;
  bool profile_ = false;
};

// The firewall step of the tool's start for its image path and display name:
// 1 when this process is the elevated instance and added the rule (the
// program then ends at once), 0 otherwise, 255 when COM, the firewall or the
// addition failed.
int FirewallAddApplication(WindowsFirewall& firewall, const std::u16string& path, const std::u16string& name);

}  // namespace linkbench
