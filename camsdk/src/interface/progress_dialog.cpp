/*
 * Shows scan progress from a separate thread, so the window stays responsive while the opening
 * thread is busy loading. Start launches the thread, Update leaves text and percentage for it, and
 * Run polls for them until the stop flag is set.
 */
#include "interface/progress_dialog.h"

#include <cstdio>

#include "os/kernel.h"
#include "os/time.h"
#include "os/ui.h"

namespace camsdk {

namespace {

constexpr uint32_t kStartWaitMs = 300;
constexpr uint32_t kStopWaitMs = 3000;
constexpr uint32_t kPollMs = 100;

}  // namespace

void ProgressDialog::Start() {
  callerThread_ = os::GetCurrentThreadId();
  owner_ = os::TopWindowOfThread(callerThread_);
  {
    std::lock_guard<std::mutex> g(lock_);
    text_ = "Scanning interfaces";
    value_ = 0;
  }
  // Both flags and the owner window must be set before the thread starts: a stop flag left from an
  // earlier run would end its loop at once.
  stop_ = false;
  updatePending_ = false;
  thread_.reset(os::CreateThread(&ProgressDialog::Thread, this));
  if (thread_) os::Sleep(kStartWaitMs);
}

void ProgressDialog::Update(int percent, const char* library) {
  {
    std::lock_guard<std::mutex> g(lock_);
    text_ = std::string("Scanning ") + (library ? library : "");
    value_ = percent;
  }
  // Set after the text and value, so a dialog thread that sees the flag finds the new report.
  updatePending_ = true;
  if (percent == 100) stop_ = true;
}

void ProgressDialog::Stop() {
  if (!thread_) return;
  stop_ = true;
  (void)os::WaitForSingleObject(thread_.get(), kStopWaitMs);
  thread_.reset();
}

uint32_t ProgressDialog::Thread(void* self) {
  static_cast<ProgressDialog*>(self)->Run();
  return 0;
}

void ProgressDialog::Run() {
  // The window is made, pumped and destroyed in this one thread because window messages go to the
  // thread that created the window.
  const uintptr_t window = os::CreateProgressWindow("Camera Scanner  ", owner_);
  if (!window) {
    std::printf("Failed to create dialog\n");
    stop_ = true;
  }
  while (!stop_) {
    os::PumpWindowMessages();
    if (updatePending_) {
      std::lock_guard<std::mutex> g(lock_);
      os::SetProgressWindow(window, value_, text_.c_str());
      updatePending_ = false;
    }
    os::Sleep(kPollMs);
  }
  if (window) os::DestroyProgressWindow(window, owner_);
}

}  // namespace camsdk
