/*
 * Sets up the option boxes and carries out each click on them. A click handler first makes sure
 * that its file or folder is there and gives up or reports when it is not. The tool-tip and
 * expert-view flags live in the globals g_bToolTips and g_bExpertView and are copied to the file,
 * while the logging state is read from the file itself.
 */
#include "core/options.h"

#include "core/param_access.h"
#include "core/start.h"
#include "os/ui.h"

namespace linkbench {

namespace {

void ErrorBox(const OptionsPorts& ports, const char* text, const char* caption) {
  (void)ports.boxes.Show(ports.owner, text, caption, os::kMbOk | os::kMbIconError);
}

}  // namespace

OptionsState InitialOptions(MessageBoxes& boxes) {
  OptionsState state{g_bToolTips == 1, g_bExpertView == 1, false};
  std::string path, mask;
  // The mask is compared as text: "0x00000001" checks the box, and a failure of either step leaves
  // it unchecked.
  if (EnsureParameterFile(boxes, &path) == 1 && ReadLoggingMask(path, &mask) == 0)
    state.logging = mask != kLoggingOff && mask != kLoggingMissing;
  return state;
}

void OnToolOptions(const OptionsPorts& ports, bool toolTipsChecked, bool expertViewChecked) {
  std::string path;
  if (EnsureParameterFile(ports.boxes, &path) != 1) return;
  g_bToolTips = toolTipsChecked ? 1 : 0;
  g_bExpertView = expertViewChecked ? 1 : 0;
  (void)WriteToolSettings(g_bToolTips, g_bExpertView, path);
}

void OnGen2Logging(const OptionsPorts& ports, bool checked) {
  std::string path;
  if (EnsureParameterFile(ports.boxes, &path) != 1) return;
  const int written = WriteLoggingMask(checked ? kLoggingAll : kLoggingOff, path);
  if (written == -1) return;  // not loaded: nothing happens
  // Only 0 or -2 gets here. A failed save does not stop the log file from being made, so one click
  // can bring up both boxes.
  if (written != 0) ErrorBox(ports, "Logging section could not be saved!", "Error: Save section to ini file!");
  if (EnsureLogFile(ports.boxes) != 1)
    ErrorBox(ports, "Logging file could not be create!", "Error: Create vx3_gige2.log!");
}

int EnsureLogFile(MessageBoxes& boxes) {
  std::string path;
  return EnsureSharedFileInFolder(boxes, 0, kGen2LogFileName, "Error: No OLK vx3_gige2.log - Please create it manually!",
                                  &path)
             ? 1
             : 0;
}

int EnsureLogFolder(MessageBoxes& boxes, std::string* path) { return EnsureSharedFolder(boxes, 0, path) ? 1 : 0; }

void OnShowLogPath(const OptionsPorts& ports) {
  std::string folder;
  if (EnsureLogFolder(ports.boxes, &folder) == 1) {
    ports.shell.Open(folder);
    return;
  }
  // EnsureSharedFolder may already have shown its own box without an owner; this one follows and
  // belongs to the dialog.
  ErrorBox(ports, "Folder does not exist and could not be created!", "Error: Show OLK Logging Path");
}

}  // namespace linkbench
