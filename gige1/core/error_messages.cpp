/*
 * Keeps the flags and the callback in two atomics and shows a text according to one snapshot of
 * the flags.
 */
#include "error_messages.h"

#include <atomic>
#include <cstdio>

#include "os/ui.h"

namespace gige1 {

namespace {

std::atomic<uint32_t> g_flags{0};
std::atomic<gige2::ErrorMessageCallback> g_callback{nullptr};

}  // namespace

void SetErrorMessages(uint32_t flags, gige2::ErrorMessageCallback callback) {
  // Stored before the flags, so a thread that sees the callback bit newly set finds its callback
  // in place.
  g_callback.store(callback);
  g_flags.store(flags);
}

uint32_t ErrorMessageFlags() { return g_flags.load(); }
void ClearErrorMessageResult() { g_flags.fetch_and(~kErrorMessagesResult); }

uint32_t ShowErrorMessage(const char* text) {
  const uint32_t flags = g_flags.load();
  // Bit 0x1 gates the rest: flags 0xC show nothing and return 0, 0xD call the callback and return
  // 0x8.
  if (!(flags & gige2::kErrorMessagesOn)) return 0;
  char message[1000];
  std::snprintf(message, sizeof message, "%s", text ? text : "");
  if (flags & gige2::kErrorMessagesBox) os::MessageBox(0, message, nullptr, os::kMbTaskModal | os::kMbIconWarning);
  if (flags & gige2::kErrorMessagesCallback)
    if (gige2::ErrorMessageCallback callback = g_callback.load()) callback(message);
  return flags & kErrorMessagesResult;
}

}  // namespace gige1
