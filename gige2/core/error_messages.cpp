/*
 * Keeps the output flags and the application's callback in two process-wide atomics, and formats
 * each message into a stack buffer that the chosen outputs share.
 */
#include "core/error_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "os/ui.h"

namespace gige2 {

namespace {
std::atomic<uint32_t> g_flags{0};
std::atomic<ErrorMessageCallback> g_callback{nullptr};
}  // namespace

void EnableErrorMessages(uint32_t flags, ErrorMessageCallback callback) {
  g_flags = flags;
  g_callback = callback;
  // Sent after both stores, so this text already runs through the new settings; with
  // kErrorMessagesOn clear it shows nothing.
  ShowErrorMessage("Error Messages will appear");
}

void ShowErrorMessage(const char* format, ...) {
  const uint32_t flags = g_flags.load();
  if (!(flags & kErrorMessagesOn)) return;
  char text[1001];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (flags & kErrorMessagesBox) os::MessageBox(0, text, "", os::kMbIconWarning | os::kMbTaskModal);
  ErrorMessageCallback callback = g_callback.load();
  if ((flags & kErrorMessagesCallback) && callback) callback(text);
}

}  // namespace gige2
