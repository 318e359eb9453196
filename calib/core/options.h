// The options of "Info about linkbench Gen 2" (CAboutDlg): tool tips,
// expert view, the Gen2 library's logging and the log folder. Each option is
// written to the parameter file the moment its box is clicked.
//
// User-interface thread only. The folder is opened through ShellOpen, which
// the window layer binds to the desktop's default action.
#pragma once

#include <cstdint>
#include <string>

#include "core/ports.h"

namespace linkbench {

inline constexpr char kGen2LogFileName[] = "VX3_GigE2.log";

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // Opens the folder with the default action, shown normally.
  virtual void Open(const std::string& folder) = 0;
};

struct OptionsPorts {
  MessageBoxes& boxes;
  ShellOpen& shell;
  uintptr_t owner = 0;  // the dialog
};

// The boxes' states when the dialog opens. Reading the logging switch
// saves the parameter file back.
struct OptionsState {
  bool toolTips, expertView, logging;
};
OptionsState InitialOptions(MessageBoxes& boxes);

// Boxes 1120 and 1124: both flags from the boxes' states, then into the
// file. Nothing changes when the parameter file is not available.
void OnToolOptions(const OptionsPorts& ports, bool toolTipsChecked, bool expertViewChecked);
// Box 1125: LOGGING "0xFFFFFFFF" or "0x00000000", then the log file.
void OnGen2Logging(const OptionsPorts& ports, bool checked);
// "Show Log-Path".
void OnShowLogPath(const OptionsPorts& ports);

// The Gen2 library's log file, made for every user when missing: 1, or 0
// after the message box (no owner).
int EnsureLogFile(MessageBoxes& boxes);
// The log folder, made for every user when missing: 1 and its path, or 0
// after the message box.
int EnsureLogFolder(MessageBoxes& boxes, std::string* path);

}  // namespace linkbench
