/*
 * Runs the program's start and the discovery part of its two steps. The firewall step decides
 * whether the start dialog runs at all; each step then fills a fresh discovery buffer, first
 * through the library and then through the tool's own discovery, and hands the records to the
 * caller's dialogs. The tool's settings are process-wide variables, filled from the parameter file
 * once that file is known to be usable.
 */
#include "core/start.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/param_file.h"

namespace linkbench {

int32_t g_bToolTips = 1;
int32_t g_bExpertView = 0;
int32_t g_iDlgWidth = 0;
int32_t g_iDlgHeight = 0;

std::string StartDialogTitle(const std::string& versionText) {
  // "4,1,0,270" is cut to "4,1,0" and shown as "4.1.0"; a shorter text is taken whole.
  std::string version = versionText.substr(0, 5);
  std::replace(version.begin(), version.end(), ',', '.');
  return "linkbench for GigE driver V" + version;
}

int RunApplication(const std::function<int()>& firewallStep, const std::function<void()>& startDialog) {
  const int result = firewallStep();
  // The elevated instance only adds the rule.
  if (result != 1) startDialog();
  return result;
}

int FirewallStep(const FirewallServices& services) {
  WindowsFirewall firewall(services);
  return FirewallAddApplication(firewall, ProgramImagePath(), kFirewallDisplayName);
}

std::u16string ProgramImagePath() {
  // The error-code overload does not throw; on failure the path is just "\linkbench.exe".
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return (error ? std::u16string() : current.u16string()) + u"\\linkbench.exe";
}

int EnsureParameterFile(MessageBoxes& boxes, std::string* path, uintptr_t owner) {
  return EnsureSharedFileInFolder(boxes, owner, gige2::kParamFileName,
                                  "Error: No OLK vx3_gige_param.ini - Please create it manually!", path)
             ? 1
             : 0;
}

void LoadToolSettings(MessageBoxes& boxes) {
  // The defaults are set before the file check, so the early return leaves them in force.
  g_bToolTips = 1;
  g_bExpertView = 0;
  std::string path;
  if (EnsureParameterFile(boxes, &path) != 1) return;
  int32_t value = 0;
  if (ReadToolSetting(kKeyToolTip, &value) == 0) g_bToolTips = value;
  if (ReadToolSetting(kKeyExpertView, &value) == 0) g_bExpertView = value;
}

uint32_t DiscoverForStep(Tessel& tessel, CameraNetwork& network, DiscoveryBuffer* buffer, uint32_t waitMs) {
  LibraryDiscovery(tessel, buffer);
  // Taken before the second discovery, because count is both its input and its output.
  const uint32_t found = buffer->Count();
  uint32_t count = found;
  const uint32_t result = network.DiscoverCameras(buffer->Records(), kDiscoveryRegionCapacity, &count, waitMs);
  // More cameras than fit: the tool's discovery wrote no record.
  if (result == kErrBufferSize && found == 0) return 0;
  return std::min(count, kMaxCameras);
}

namespace {

template <class Dialogs>
void RunStep(const StepPorts& ports, StepText text, const char* idleText, uint32_t waitMs, const Dialogs& dialogs) {
  ports.view.EnableStepButtons(false);
  ports.view.SetStepText(text, kScanningText);
  {
    // The records live in this inner scope: the dialogs may use the pointer during their call but
    // must not keep it.
    DiscoveryBuffer buffer;
    const uint32_t count = DiscoverForStep(ports.tessel, ports.network, &buffer, waitMs);
    ports.view.EnableDialog(false);
    dialogs(buffer.Records(), count);
  }
  ports.view.EnableDialog(true);
  ports.view.EnableStepButtons(true);
  ports.view.SetStepText(text, idleText);
}

}  // namespace

void RunSetStep(const StepPorts& ports, const StepDialogs& cameraSet) {
  RunStep(ports, StepText::Set, kSetStepText, 300, cameraSet);
}

void RunTestStep(const StepPorts& ports, const StepDialogs& selectAndTest) {
  RunStep(ports, StepText::Test, kTestStepText, 200, selectAndTest);
}

}  // namespace linkbench
