// "Reset to factory IP address" (CForceIP, dialog 134): gives the camera of
// the typed MAC address 192.168.144.200/24 by FORCEIP on every adapter, then
// rediscovers until exactly that camera answers there.
//
// The sequence (OnSetFactoryIp) runs on the thread that calls it; OnBack,
// from the user-interface thread, cancels a running sequence and waits up
// to 15 s for it to acknowledge. The fixed waits (2 s per adapter, 5 s, 1 s
// per pass) go to the clock. The view is reached only from the sequence's
// thread and the user-interface thread; the window layer marshals it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/camera_discovery.h"
#include "core/ports.h"
#include "core/tessel_port.h"
#include "os/kernel.h"

namespace linkbench {

constexpr uint32_t kFactoryIp = 0xC0A890C8;  // 192.168.144.200, host order
constexpr uint32_t kFactoryMask = 0xFFFFFF00;
constexpr int kConfirmationPasses = 28;
constexpr uint32_t kBackAcknowledgeMs = 15000;

class ForceIpView {
 public:
  virtual ~ForceIpView() = default;
  virtual void SetStatus(const std::string& text) = 0;  // static 1136
  virtual void SetProgress(int percent) = 0;
  // "Set" and the progress bar together.
  virtual void EnableSet(bool on) = 0;
  virtual void SetSetLabel(const std::string& text) = 0;
  virtual void SetGroupText(const std::string& text) = 0;
  virtual void SetMacPart(int part, const std::string& text) = 0;
  virtual void EnableMacParts(bool on) = 0;
};

struct ForceIpPorts {
  Tessel& tessel;
  CameraNetwork& network;
  Clock& clock;
  MessageBoxes& boxes;
  uintptr_t owner = 0;
};

struct ForceIpLayout {
  int dialogHeight;  // width: the start dialog's
  int backLeft, setLeft, buttonTop, buttonWidth, buttonHeight;
  int macLeft[6], macTop, macWidth, macHeight;
  int separatorLeft[5], separatorTop, separatorWidth;
};
ForceIpLayout LayOutForceIp(int w, int h);

// The MAC boxes' tool tips (part 0..5) and the buttons'.
std::string MacPartTip(int part);
inline constexpr char kForceIpSetTip[] =
    "Click here to force camera's IP address to 192.168.144.200!\nPlease ensure that only one camera is connected to "
    "your PC!";
inline constexpr char kForceIpBackTip[] = "Return to last dialog.";

class ForceIpDialog {
 public:
  // record: the caller's first camera record (256 bytes; written into).
  // oneCamera: exactly one camera was found.
  ForceIpDialog(const ForceIpPorts& ports, ForceIpView& view, uint8_t* record, bool oneCamera);

  void OnInitDialog();
  void OnMacPartChanged(int part, const std::string& text);
  // "Set": true when the dialog is to end with IDOK (the button reads
  // "Quit"); else the reset sequence, with the six boxes' texts.
  bool OnSetFactoryIp(const std::array<std::string, 6>& parts);
  // "<< Back": cancels a running sequence and waits for its acknowledge.
  void OnBack();

  bool Busy() const { return busy_; }
  bool Succeeded() const { return succeeded_; }

 private:
  void SendForceIps();
  // false when cancelled.
  bool Confirm();
  // The sequence's end: busy cleared, and the acknowledge of a cancel asked
  // for meanwhile.
  void EndSequence();

  ForceIpPorts ports_;
  ForceIpView& view_;
  uint8_t* record_;
  bool oneCamera_;
  bool complete_[6] = {};
  os::UniqueHandle cancel_, acknowledge_;
  std::mutex lock_;  // busy_ and cancelAsked_ change together under it
  bool cancelAsked_ = false;
  std::atomic<bool> busy_{false};
  std::atomic<bool> succeeded_{false};
};

// The 48-bit MAC of six boxes (hexadecimal up to the first other
// character; none gives 0), box 0 most significant.
uint64_t MacFromParts(const std::array<std::string, 6>& parts);

}  // namespace linkbench
