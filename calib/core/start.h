// The spine of linkbench: the start (the firewall step, then the start
// dialog), the process-wide user-interface settings that every dialog reads,
// the parameter file's check, the tool's own settings in it, and the two
// steps of the start dialog ("(1) Set >>", "(2) Test >>") with their
// discovery buffer.
//
// The window layer owns the windows: it runs the start dialog and the
// step's dialogs through the callbacks given here and shows what the
// StartView is told. Everything runs on the user-interface thread; the
// settings are written only there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/camera_discovery.h"
#include "core/firewall.h"
#include "core/param_access.h"
#include "core/ports.h"
#include "core/tessel_port.h"

namespace linkbench {

// 1 = on, any other value off. The start dialog's window size, in pixels:
// every other dialog sizes its controls as percentages of it.
extern int32_t g_bToolTips;
extern int32_t g_bExpertView;
extern int32_t g_iDlgWidth;
extern int32_t g_iDlgHeight;

inline constexpr char kStartTitle[] = "linkbench Gen2";
inline constexpr char16_t kFirewallDisplayName[] = u"Linkbench Tool Gen2";
inline constexpr char kSetToolTip[] =
    "Press button to set 'Packet Delay', 'Camera Ip Address' and 'Camera Subnet Mask' of any connected OLK GiGE "
    "camera.";
inline constexpr char kTestToolTip[] = "Press button to test image transfer.";
inline constexpr char kScanningText[] = "Scanning for cameras - please wait.";
inline constexpr char kSetStepText[] = "Network and Packet Delay:";
inline constexpr char kTestStepText[] = "Camera Image Transfer Data Rate:";

// "linkbench for GigE driver V" and the version text's first five
// characters with ',' as '.'.
std::string StartDialogTitle(const std::string& versionText = "4,1,0,270");

// The start: the firewall step (FirewallStep), then, unless this process is
// the elevated instance (result 1), the start dialog. The step's result.
int RunApplication(const std::function<int()>& firewallStep, const std::function<void()>& startDialog);
// The firewall step of the start: the program's path and display name, in a
// firewall object that lives for the call.
int FirewallStep(const FirewallServices& services);
// The current directory followed by "\linkbench.exe".
std::u16string ProgramImagePath();

// Makes the folder "olk" of the common application-data folder and the
// parameter file (for every user) when missing and checks that the file
// opens for reading and writing: 1 and its path, or 0 after the message box.
int EnsureParameterFile(MessageBoxes& boxes, std::string* path, uintptr_t owner = 0);
// The start dialog's settings: both from the file, each defaulting (tool
// tips on, expert view off) when it cannot be read.
void LoadToolSettings(MessageBoxes& boxes);

// The start dialog's controls as the steps change them.
enum class StepText { Set, Test };  // statics 1115 and 1116
class StartView {
 public:
  virtual ~StartView() = default;
  virtual void EnableStepButtons(bool on) = 0;
  virtual void SetStepText(StepText which, const std::string& text) = 0;
  virtual void EnableDialog(bool on) = 0;
};

// The step's dialogs over the records found (at most 48).
using StepDialogs = std::function<void(const uint8_t* records, uint32_t count)>;

struct StepPorts {
  Tessel& tessel;
  CameraNetwork& network;
  StartView& view;
};

// "(1) Set >>": both discoveries (the tool's own with 300 ms), then the
// network settings dialog. "(2) Test >>": the same with 200 ms, then the
// selection and test dialogs. The buffer lives as long as the step.
void RunSetStep(const StepPorts& ports, const StepDialogs& cameraSet);
void RunTestStep(const StepPorts& ports, const StepDialogs& selectAndTest);

// A step's discovery into the buffer: the library's, then the tool's own
// with the wait; the number of records the buffer holds (at most 48).
uint32_t DiscoverForStep(Tessel& tessel, CameraNetwork& network, DiscoveryBuffer* buffer, uint32_t waitMs);

}  // namespace linkbench
