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

// ---------------------------------------------------------- progress window

// A window without an owner that shows a label, a progress bar (control
// kProgressBarControl, range 0..100) and a status text (control
// kProgressTextControl), centred on a window or, without one, on the
// rectangle of all monitors; a centred position above or left of the
// screen's origin is replaced by half the window's height or width. One
// thread makes, changes, pumps and destroys it.
//
// On this platform nothing appears on screen: while standard error is a
// terminal, each change rewrites one line there with the status and the
// percentage.
constexpr int kProgressBarControl = 1000;
constexpr int kProgressTextControl = 1001;

// 0 when no window can be made.
OS_API uintptr_t CreateProgressWindow(const char* label, uintptr_t centreOn);
OS_API void SetProgressWindow(uintptr_t window, int percent, const char* status);
// Dispatches the messages waiting for the calling thread's windows.
OS_API void PumpWindowMessages();
// Destroys the window, then brings foreground (when not 0) to the front.
OS_API void DestroyProgressWindow(uintptr_t window, uintptr_t foreground);
// The first top-level window of the thread, followed up to its topmost
// parent; 0 when the thread has none.
OS_API uintptr_t TopWindowOfThread(uint32_t threadId);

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
