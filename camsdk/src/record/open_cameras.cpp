/*
 * Keeps the open camera records in a linked list that is read and changed under one mutex. The
 * open procedure links a record in, the close unlinks it before deleting it, and CheckHandle looks
 * up callers' handles by address. The list does not own the records: a pointer it hands out is
 * valid only until that camera's close.
 */
#include "record/open_cameras.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>

#include "camsdk/error_code.h"
#include "log/sdk_log.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

std::mutex g_listLock;
std::list<strCamera*> g_list;  // under g_listLock

}  // namespace

void AddOpenCamera(strCamera* camera) {
  std::lock_guard<std::mutex> lock(g_listLock);
  g_list.push_front(camera);
}

bool RemoveOpenCamera(const strCamera* camera) {
  std::lock_guard<std::mutex> lock(g_listLock);
  const auto it = std::find(g_list.begin(), g_list.end(), camera);
  if (it == g_list.end()) return false;
  g_list.erase(it);
  return true;
}

size_t OpenCameraCount() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_list.size();
}

strCamera* FirstOpenCamera() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_list.empty() ? nullptr : g_list.front();
}

// A copy, so the caller can walk it without holding the lock.
std::vector<strCamera*> OpenCameras() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return std::vector<strCamera*>(g_list.begin(), g_list.end());
}

strCamera* CheckHandle(const void* handle) {
  {
    // The inner scope releases the lock before the failure is formatted and logged.
    std::lock_guard<std::mutex> lock(g_listLock);
    for (strCamera* camera : g_list)
      if (camera == handle) return camera;
  }
  char line[100];
  std::snprintf(line, sizeof line, "---CheckHandle error! Handle 0x%s is invalid!\r\n", PointerText(handle).c_str());
  TheLog().Write(static_cast<int32_t>(err::kHandleInvalid), line);
  return nullptr;
}

}  // namespace camsdk
