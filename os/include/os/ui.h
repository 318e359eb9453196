// What the libraries show to or announce to the desktop: message boxes and
// the device-change broadcast.
#pragma once

#include <cstdint>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

// ------------------------------------------------------------ message boxes

// Type flags (MB_*): buttons, icon, default button, modality.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbOkCancel = 0x1;
constexpr uint32_t kMbAbortRetryIgnore = 0x2;
constexpr uint32_t kMbYesNoCancel = 0x3;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbRetryCancel = 0x5;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconWarning = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbDefButton2 = 0x100;
constexpr uint32_t kMbDefButton3 = 0x200;
constexpr uint32_t kMbSystemModal = 0x1000;
constexpr uint32_t kMbTaskModal = 0x2000;
constexpr uint32_t kMbSetForeground = 0x10000;
constexpr uint32_t kMbTopmost = 0x40000;

// Answers (ID*).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Shows a message box and returns the answer. Nothing ever waits for a
// person on this platform: the caption and text go to the standard error
// stream and the default button is the answer, unless a hook is installed.
// owner is the owner window (0 = none); a null caption is shown as "Error".
OS_API int MessageBox(uintptr_t owner, const char* text, const char* caption, uint32_t type);

// The answer of a box of this type when nobody chooses: its default button.
OS_API int MessageBoxDefaultAnswer(uint32_t type);

// A hook sees every box of the process (os is one library per process, so a
// hook set by a test sees the boxes of every library) and returns the answer;
// 0 means the default answer. Null removes the hook. It may be called on any
// thread.
using MessageBoxHook = int (*)(void* context, uintptr_t owner, const char* text,
                               const char* caption, uint32_t type);
OS_API void SetMessageBoxHook(MessageBoxHook hook, void* context);

// ---------------------------------------------------- device-change broadcast

constexpr uint32_t kWmDeviceChange = 0x0219;
constexpr uintptr_t kDbtDevNodesChanged = 7;

// Posts WM_DEVICECHANGE with wParam and lParam to every top-level window
// (PostMessage to HWND_BROADCAST): returns without waiting for anyone.
OS_API bool BroadcastDeviceChange(uintptr_t wParam, intptr_t lParam);

// Observing the broadcast (tests, tools): a watch receives every broadcast
// made after its creation, by any process of this object prefix. The handle
// is signalled while unread messages are queued and can be waited on with
// the other kernel objects; CloseHandle ends the watch. A watch that falls
// more than 64 messages behind loses the oldest.
struct DeviceChangeMessage {
  uint64_t wParam;
  int64_t lParam;
  uint32_t senderProcessId;
  uint32_t reserved;
};
OS_API Handle CreateDeviceChangeWatch();
// Takes the oldest unread message; false when none is queued.
OS_API bool ReadDeviceChange(Handle watch, DeviceChangeMessage* message);

}  // namespace os
