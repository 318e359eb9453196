// Message boxes and the device-change broadcast on Win32.
//
// A box goes to the hook when one is set; a test process (run by
// tools/olk-isolate) never waits for a person either: its boxes go to the
// standard error stream and get their default answer. Otherwise the system
// shows the box.
//
// A broadcast is posted to every top-level window, and queued for the
// watches of this object prefix: a named mapping with the last 64 messages
// and the table of watches, each with a named event that the sender sets.
#include "os/ui.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal.h"
#include <commctrl.h>
#include "os/shm.h"

namespace os {

using namespace detail;

// ------------------------------------------------------------ message boxes

namespace {
std::mutex g_hookLock;
MessageBoxHook g_hook = nullptr;  // guarded by g_hookLock
void* g_hookContext = nullptr;    // guarded by g_hookLock

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook, void* context) {
  std::lock_guard<std::mutex> g(g_hookLock);
  g_hook = hook;
  g_hookContext = hook ? context : nullptr;
}

int MessageBox(uintptr_t owner, const char* text, const char* caption, uint32_t type) {
  const char* shownCaption = caption ? caption : "Error";
  MessageBoxHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> g(g_hookLock);
    hook = g_hook;
    context = g_hookContext;
  }
  if (hook) {
    int answer = hook(context, owner, text, shownCaption, type);
    return answer ? answer : MessageBoxDefaultAnswer(type);
  }
  if (RunsIsolated()) {
    std::fprintf(stderr, "MessageBox [%s]: %s\n", shownCaption, text ? text : "");
    std::fflush(stderr);
    return MessageBoxDefaultAnswer(type);
  }
  return ::MessageBoxA(reinterpret_cast<HWND>(owner), text ? text : "", shownCaption, type);
}

// ---------------------------------------------------------- progress window

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 110;
constexpr UINT kPbmSetRange = WM_USER + 1;  // PBM_SETRANGE
constexpr UINT kPbmSetPos = WM_USER + 2;    // PBM_SETPOS

HWND W(uintptr_t w) { return reinterpret_cast<HWND>(w); }

// The rectangle to centre on: the window's, or that of all monitors.
RECT CentreRect(uintptr_t centreOn) {
  RECT r{};
  if (centreOn && ::GetWindowRect(W(centreOn), &r)) return r;
  r.left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  r.top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  r.right = r.left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  r.bottom = r.top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  return r;
}

struct ThreadWindow {
  DWORD threadId;
  HWND found;
};

BOOL CALLBACK FindThreadWindow(HWND hwnd, LPARAM p) {
  auto* search = reinterpret_cast<ThreadWindow*>(p);
  if (::GetWindowThreadProcessId(hwnd, nullptr) != search->threadId) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

uintptr_t CreateProgressWindow(const char* label, uintptr_t centreOn) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  const RECT c = CentreRect(centreOn);
  int x = (c.left + c.right - kWindowWidth) / 2;
  int y = (c.top + c.bottom - kWindowHeight) / 2;
  if (x < 0) x = kWindowWidth / 2;
  if (y < 0) y = kWindowHeight / 2;
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  HWND w = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, "#32770", label ? label : "",
                             WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, kWindowWidth, kWindowHeight, nullptr,
                             nullptr, instance, nullptr);
  if (!w) return 0;
  ::CreateWindowExA(0, "STATIC", label ? label : "", WS_CHILD | WS_VISIBLE, 10, 8, 290, 16, w, nullptr, instance,
                    nullptr);
  HWND bar = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 28, 290, 16, w,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kProgressBarControl)), instance,
                               nullptr);
  ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 50, 290, 16, w,
                    reinterpret_cast<HMENU>(static_cast<intptr_t>(kProgressTextControl)), instance, nullptr);
  if (bar) {
    ::SendMessageA(bar, kPbmSetRange, 0, MAKELPARAM(0, 100));
    ::SendMessageA(bar, kPbmSetPos, 0, 0);
  }
  return reinterpret_cast<uintptr_t>(w);
}

void SetProgressWindow(uintptr_t window, int percent, const char* status) {
  if (!window) return;
  ::SetWindowTextA(::GetDlgItem(W(window), kProgressTextControl), status ? status : "");
  ::SendMessageA(::GetDlgItem(W(window), kProgressBarControl), kPbmSetPos, static_cast<WPARAM>(percent), 0);
}

void PumpWindowMessages() {
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
}

void DestroyProgressWindow(uintptr_t window, uintptr_t foreground) {
  if (foreground) ::SetForegroundWindow(W(foreground));
  if (window) ::DestroyWindow(W(window));
}

uintptr_t TopWindowOfThread(uint32_t threadId) {
  ThreadWindow search{threadId, nullptr};
  ::EnumWindows(FindThreadWindow, reinterpret_cast<LPARAM>(&search));
  HWND w = search.found;
  while (w && ::GetParent(w)) w = ::GetParent(w);
  return reinterpret_cast<uintptr_t>(w);
}

// ---------------------------------------------------- device-change broadcast

namespace {

constexpr uint32_t kQueueLength = 64;
constexpr uint32_t kMaxWatches = 64;

struct WatchSlot {
  uint32_t processId;  // 0 = free
  uint32_t id;
};
// The shared record of this object prefix (zeroed by its creator).
struct BroadcastQueue {
  uint64_t sent;  // messages sent so far; message n sits at n % kQueueLength
  DeviceChangeMessage messages[kQueueLength];
  WatchSlot watches[kMaxWatches];
};

std::string WatchEventName(uint32_t pid, uint32_t id) {
  return "olk.devchange.watch." + std::to_string(pid) + "." + std::to_string(id);
}

// The queue, mapped once per process; its mutex guards every access.
struct Queue {
  Handle mapping = 0;
  Handle lock = 0;
  BroadcastQueue* q = nullptr;
};
Queue* TheQueue() {
  static Queue* queue = [] {
    auto* qu = new Queue;
    qu->lock = CreateMutex(false, "olk.devchange.lock");
    qu->mapping = CreateFileMapping("olk.devchange", sizeof(BroadcastQueue));
    if (qu->mapping) qu->q = static_cast<BroadcastQueue*>(MapViewOfFile(qu->mapping));
    return qu;
  }();
  return queue->q && queue->lock ? queue : nullptr;
}

class QueueLock {
 public:
  explicit QueueLock(Queue* q) : q_(q) { WaitForSingleObject(q_->lock, kInfinite); }
  ~QueueLock() { ReleaseMutex(q_->lock); }

 private:
  Queue* q_;
};

struct Watch {
  uint32_t id;
  Handle event;   // the watch's handle: the named event senders set
  uint64_t next;  // next message to read; guarded by the queue lock
};
std::mutex g_watchLock;
std::map<Handle, std::shared_ptr<Watch>>& Watches() {  // guarded by g_watchLock
  static auto* w = new std::map<Handle, std::shared_ptr<Watch>>;
  return *w;
}

void EndDeviceChangeWatch(Handle watch);

}  // namespace

bool BroadcastDeviceChange(uintptr_t wParam, intptr_t lParam) {
  // Windows programs hear it through their windows; where no window can be
  // reached (no desktop) the queue still carries it.
  ::PostMessageA(HWND_BROADCAST, WM_DEVICECHANGE, wParam, lParam);
  Queue* qu = TheQueue();
  if (!qu) return false;
  QueueLock g(qu);
  BroadcastQueue* q = qu->q;
  DeviceChangeMessage& m = q->messages[q->sent % kQueueLength];
  m = DeviceChangeMessage{static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), ::GetCurrentProcessId(), 0};
  ++q->sent;
  for (auto& w : q->watches) {
    if (w.processId == 0) continue;
    Handle e = OpenEvent(WatchEventName(w.processId, w.id).c_str());
    if (!e) {
      w = WatchSlot{};  // its process has gone
      continue;
    }
    SetEvent(e);
    CloseHandle(e);
  }
  return true;
}

Handle CreateDeviceChangeWatch() {
  static std::atomic<uint32_t> counter{0};
  Queue* qu = TheQueue();
  if (!qu) return 0;
  auto w = std::make_shared<Watch>();
  w->id = ++counter;
  const uint32_t pid = ::GetCurrentProcessId();
  {
    QueueLock g(qu);
    WatchSlot* slot = nullptr;
    for (auto& s : qu->q->watches)
      if (s.processId == 0) {
        slot = &s;
        break;
      }
    if (!slot) {
      ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    w->event = CreateEvent(true, false, WatchEventName(pid, w->id).c_str());
    if (!w->event) return 0;
    *slot = WatchSlot{pid, w->id};
    w->next = qu->q->sent;
  }
  {
    std::lock_guard<std::mutex> g(g_watchLock);
    Watches()[w->event] = w;
  }
  Handle h = w->event;
  AttachCloser(h, [h] { EndDeviceChangeWatch(h); });
  return h;
}

bool ReadDeviceChange(Handle watch, DeviceChangeMessage* message) {
  std::shared_ptr<Watch> w;
  {
    std::lock_guard<std::mutex> g(g_watchLock);
    auto it = Watches().find(watch);
    if (it != Watches().end()) w = it->second;
  }
  Queue* qu = TheQueue();
  if (!w || !qu || !message) {
    ::SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return false;
  }
  QueueLock g(qu);
  const uint64_t sent = qu->q->sent;
  if (sent - w->next > kQueueLength) w->next = sent - kQueueLength;  // the oldest were lost
  if (w->next == sent) {
    ResetEvent(w->event);
    return false;
  }
  *message = qu->q->messages[w->next % kQueueLength];
  ++w->next;
  if (w->next == sent) ResetEvent(w->event);
  return true;
}

namespace {
// Ends a watch: run by CloseHandle.
void EndDeviceChangeWatch(Handle watch) {
  std::shared_ptr<Watch> w;
  {
    std::lock_guard<std::mutex> g(g_watchLock);
    auto it = Watches().find(watch);
    if (it == Watches().end()) return;
    w = it->second;
    Watches().erase(it);
  }
  if (Queue* qu = TheQueue()) {
    QueueLock g(qu);
    for (auto& s : qu->q->watches)
      if (s.processId == ::GetCurrentProcessId() && s.id == w->id) s = WatchSlot{};
  }
}
}  // namespace

}  // namespace os
