// The "Camera Scanner" progress dialog of a scanning open: a thread of its
// own that makes the window, shows what the opening thread last reported
// and ends when told to (or when the progress reaches 100).
//
// The opening thread calls Start, Update and Stop; the dialog thread reads
// the reported state under the record's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "os/kernel.h"

namespace camsdk {

class ProgressDialog {
 public:
  ProgressDialog() = default;
  ~ProgressDialog() { Stop(); }
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  void Start();
  // "Scanning <library>" at percent; 100 also ends the dialog.
  void Update(int percent, const char* library);
  // Ends the dialog: waits up to 3000 ms for its thread.
  void Stop();
  bool Running() const { return thread_.get() != 0; }

 private:
  static uint32_t Thread(void* self);
  void Run();

  std::atomic<bool> stop_{false};
  std::atomic<bool> updatePending_{false};
  std::mutex lock_;  // guards value_ and text_
  int value_ = 0;
  std::string text_;
  uintptr_t owner_ = 0;
  uint32_t callerThread_ = 0;
  os::UniqueHandle thread_;
};

}  // namespace camsdk
