/*
 * Finds, loads, checks and binds the libraries through which cameras are reached. PresenceScan
 * probes each enabled interface once, unloads it again and disables what it cannot find.
 * BindInterfaceLibrary then picks the library for one camera, has LoadInterfaceLibrary load it and
 * compare its version, and fills the camera's function table from its exports. Handles, accepted
 * flags and scan counters live in one process-wide InterfaceState, made at first use. At the end
 * the libraries are unloaded first and the state is released after them, because the state holds
 * the handles.
 */
#include "interface/interface_library.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camsdk/camera_api.h"
#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "interface/module_version.h"
#include "log/sdk_log.h"
#include "os/file.h"
#include "os/module.h"
#include "os/system.h"
#include "os/time.h"
#include "os/ui.h"
#include "record/camera_record.h"

namespace camsdk {

namespace {

constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kFoundWaitMs = 50;
constexpr int kCameraLinkWeight = 2;

// One library loaded for the named interface, found again by its name without regard to case.
struct NamedModule {
  std::string name;
  os::Handle module = 0;
};

// The cells are indexed directly by interface number, hence the extra element. A null cell means
// not loaded; accepted is kept apart from it, so a version verdict can outlast the handle.
struct InterfaceState {
  std::string sdkFolder;
  os::Handle cells[kLastInterface + 1] = {};
  bool accepted[kLastInterface + 1] = {};
  // Interface 20: one cell per library name, so that a library that a camera
  // still uses is never unloaded for another name.
  std::vector<NamedModule> named;
  int presenceCount = 0;
  int presenceWeight = 0;
};

// Not a static object: process detach unloads the libraries after the static
// objects may have gone. Freed by ReleaseInterfaceState when the library is
// unloaded from a process that goes on.
std::atomic<InterfaceState*> g_state{nullptr};

InterfaceState& State() {
  InterfaceState* s = g_state.load(std::memory_order_acquire);
  if (s) return *s;
  auto* made = new InterfaceState;
  // If another thread installed its state first, the exchange fails and puts that pointer into s.
  // The own copy is then deleted, so all callers share one state.
  if (g_state.compare_exchange_strong(s, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *s;
}

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string InSdkFolder(const char* name) { return SdkFolder() + name + ".dll"; }

// The library from the SDK's folder first, else by the platform's search.
// lastError gets the reason of a failure.
os::Handle LoadByName(const char* name, uint32_t* lastError) {
  const std::string own = InSdkFolder(name);
  // A file in the SDK folder settles the matter: if it exists but does not load, the search is not
  // tried, so no other copy of the library is taken silently and the error belongs to this file.
  if (os::FileExists(os::LibraryFileName(own.c_str()).c_str())) {
    if (os::Handle h = os::LoadLibrary(own.c_str())) return h;
    *lastError = os::GetLastError();
    return 0;
  }
  const std::string plain = std::string(name) + ".dll";
  os::Handle h = os::LoadLibrary(plain.c_str());
  if (!h) *lastError = os::GetLastError();
  return h;
}

bool RuntimePresent(const char* runtime) {
  uint32_t ignored = 0;
  // Loading is the test itself, so a runtime whose own dependencies are missing counts as absent
  // too. The handle is given back at once.
  os::Handle h = LoadByName(runtime, &ignored);
  if (!h) return false;
  os::FreeLibrary(h);
  return true;
}

bool VersionAccepted(const ModuleVersionNumbers& v, const InterfaceRow& row) {
  // The first number that differs decides. Against a minimum of 2.1 build 5, version 3.0 build 0
  // passes, 2.1 build 4 fails and 2.1 build 5 passes.
  if (v.major != row.minMajor) return v.major > row.minMajor;
  if (v.minor != row.minMinor) return v.minor > row.minMinor;
  return v.build >= row.minBuild;
}

// The version of the loaded library's file, or of the file in the SDK folder.
int ReadLibraryVersion(os::Handle module, const char* name, ModuleVersionNumbers* v, char* text, uint32_t length) {
  // The path of the loaded module comes first because the library may have been found outside the
  // SDK folder. Without a module the SDK folder's file is examined, which allows a version to be
  // reported for a library that would not load.
  std::string path = module ? os::ModulePath(module) : std::string();
  if (path.empty()) path = os::LibraryFileName(InSdkFolder(name).c_str());
  return ReadModuleVersion(path.c_str(), v, text, length);
}

void ReportLoadFailure(const InterfaceRow& row, const char* name, uint32_t lastError) {
  char line[300];
  if (lastError != kErrorModNotFound) {
    std::snprintf(line, sizeof line,
                  "---OLK_OpenCamera LoadLibrary LoadLib %s. File(s) found, but error 0x%x while loading!", name,
                  lastError);
  } else if (CheckDependencies(name) > 0) {
    std::snprintf(line, sizeof line,
                  "---OLK_OpenCamera LoadLibrary LoadLib %s Dependency problem! Lasterror: ERROR_MOD_NOT_FOUND  ",
                  name);
  } else {
    std::snprintf(line, sizeof line,
                  "---OLK_OpenCamera LoadLibrary LoadLib %s. File not found! Lasterror: ERROR_MOD_NOT_FOUND  ", name);
  }
  TheLog().Write(static_cast<int32_t>(err::kDllNotFound), line);
  if (row.number == kNamedInterface) TheLog().Write(-1, "---OLK_OpenCamera LoadLibrary");
}

// This only writes to the log; the caller's bind succeeds whether or not the file is there.
void WarnIfGrabberFileMissing() {
  std::string folder;
  if (!os::GetKnownFolder(os::KnownFolder::CommonAppData, &folder)) {
    TheLog().Write(0, "---Warning: Unable to get folder path of module.");
    return;
  }
  const std::string path = folder + "\\olk\\me4\\OLK_scmos_gl.hap";
  if (os::FileExists(os::NativePath(path.c_str()).c_str())) return;
  char line[400];
  std::snprintf(line, sizeof line,
                "---Warning: %s not found (error %u). It is needed for the global shutter mode of sCMOS cameras.\r\n",
                path.c_str(), os::GetLastError());
  TheLog().Write(0, line);
}

template <class Fn>
void BindSlot(os::Handle module, Fn* slot, const char* name) {
  *slot = reinterpret_cast<Fn>(os::GetProcAddress(module, name));
}

// This runs before the function table is checked, so it reports on the loading alone; a missing
// function is logged separately by BindInterfaceLibrary.
void LogBindOutcome(int result, const char* name, const InterfaceRow& row) {
  if (!TheLog().IsOpen()) return;
  if (result == 0) LogF(0, "***OLK_OpenCamera: Interface %s.dll opened.\r\n", name);
  else if (result == -2) LogF(0, "---OLK_OpenCamera Error. Interface %s.dll is out of date.\r\n\r\n", name);
  else if (result <= -10 && result >= -20)
    LogF(0, "---OLK_OpenCamera Error while loading %s.dll. %s interface\r\n\r\n", name, row.displayName);
  else LogF(0, "---OLK_OpenCamera Error while loading %s.dll.\r\n\r\n", name);
}

// The returned pointer points into the vector and is valid only until another name is added, since
// growth may move the elements. Use it within the same bind and do not keep it.
os::Handle* NamedCell(const char* name) {
  for (NamedModule& m : State().named)
    if (SameName(m.name, name)) return &m.module;
  State().named.push_back(NamedModule{name, 0});
  return &State().named.back().module;
}

}  // namespace

const std::string& SdkFolder() {
  InterfaceState& s = State();
  // The address of this very function identifies the module it was linked into, so the folder is
  // that of the SDK's file and not that of the calling program. A folder set earlier by
  // SetSdkFolder is kept.
  if (s.sdkFolder.empty()) s.sdkFolder = os::ModuleFolderOf(reinterpret_cast<const void*>(&SdkFolder)) + "\\";
  return s.sdkFolder;
}

void SetSdkFolder(const std::string& folder) { State().sdkFolder = folder + "\\"; }

int PresenceScan() {
  InterfaceState& s = State();
  // Only a scan that found something is remembered. While the count is 0 the next call scans
  // again, but interfaces that were disabled meanwhile are skipped.
  if (s.presenceCount > 0) return s.presenceCount;
  (void)SdkFolder();
  int32_t* enable = TheOptions().interfaceEnable;
  for (int n = kFirstInterface; n <= kLastInterface; ++n) {
    // The result is dereferenced unchecked, so each number from kFirstInterface to kLastInterface
    // needs a row in the interface table.
    const InterfaceRow& row = *FindInterface(n);
    bool found = false;
    if (enable[n] > 0) {
      // An interface without listed runtimes needs none. Otherwise one loadable runtime out of the
      // list is enough, and the rest are not tried.
      bool runtime = row.runtimes[0] == nullptr;
      for (const char* r : row.runtimes)
        if (!runtime && r && RuntimePresent(r)) runtime = true;
      uint32_t ignored = 0;
      os::Handle h = runtime ? LoadByName(row.library, &ignored) : 0;
      if (!runtime) {
        char line[300];
        std::snprintf(line, sizeof line,
                      "---Missing dlls for %s! %s not found. Either the runtime is not installed or the path is "
                      "wrong!\r\n",
                      row.library, row.runtimeText);
        TheLog().Write(0, line);
      }
      if (h) {
        LogF(0, "Found interface %s.\r\n", row.library);
        os::Sleep(kFoundWaitMs);
        // The scan keeps nothing loaded; BindInterfaceLibrary loads the library again when a
        // camera really uses it.
        os::FreeLibrary(h);
        found = true;
        ++s.presenceCount;
        // Two interfaces found, one with a runtime and one without, give a count of 2 and a weight
        // of 3.
        s.presenceWeight += row.runtimes[0] ? kCameraLinkWeight : 1;
      }
    }
    if (!found) {
      LogF(0, "---Disabled interface %s due to missing interface dll or runtime dlls.\r\n", row.library);
      // This changes the shared options, so the interface also stays disabled for
      // BindInterfaceLibrary, which compares the entry with the interface number.
      enable[n] = 0;
    }
  }
  return s.presenceCount;
}

int PresenceCount() { return State().presenceCount; }

int PresenceWeight() { return State().presenceWeight; }

int LoadInterfaceLibrary(strCamera* camera, const InterfaceRow& row, const char* name, bool* accepted,
                         os::Handle* cell, os::Handle* module) {
  uint16_t* ifVersion = camera->apiManager.wIfVersion;
  // Cleared first, so that a failed load does not leave the version of an earlier library in the
  // record.
  std::memset(ifVersion, 0, sizeof camera->apiManager.wIfVersion);
  (void)SdkFolder();
  *module = 0;
  uint32_t lastError = 0;
  bool versionRead = false;
  ModuleVersionNumbers v;
  if (!*accepted) {
    if (!*cell) *cell = LoadByName(name, &lastError);
    char text[100] = "";
    // The version is read even when loading failed: a readable file without a handle means that
    // the file is there but something else stops it, and the log can say so.
    if (ReadLibraryVersion(*cell, name, &v, text, sizeof text) == 0) {
      versionRead = true;
      LogF(0, "***OLK_OpenCamera LoadLibrary GetFileVerStruct %s found version String %s\r\n", name, text);
      if (!*cell)
        TheLog().Write(0,
                       "---OLK_OpenCamera LoadLibrary: File is present, but can't be loaded.\r\nDependency problem: "
                       "Check for missing dlls.\r\nWrong bitness: Check for 32bit / 64bit\r\n");
    }
    if (versionRead && VersionAccepted(v, row)) {
      *accepted = true;
    } else if (*cell) {
      // This branch takes an outdated library and also a loaded one whose version could not be
      // read. It is unloaded and its cell cleared, so no stale handle remains for a later open.
      char box[200];
      std::snprintf(box, sizeof box, "Old version of %s.dll found.\r\nPlease update your driver!", name);
      os::MessageBox(0, box, "VX3_CAM.DLL error", os::kMbOk | os::kMbIconError | os::kMbTopmost);
      os::FreeLibrary(*cell);
      *cell = 0;
      TheLog().Write(-2, "---OLK_OpenCamera LoadLibrary VersionControl");
      return -2;
    } else {
      *accepted = true;
    }
  }
  if (!*cell) {
    ReportLoadFailure(row, name, lastError);
    return row.failedResult;
  }
  *module = *cell;
  // Only reached with versionRead false when the check was skipped because the version had been
  // accepted before. If the read fails, v keeps its zeros and the record shows version 0.
  if (!versionRead) (void)ReadLibraryVersion(*cell, name, &v, nullptr, 0);
  ifVersion[0] = v.major;
  ifVersion[1] = v.minor;
  ifVersion[2] = v.build;
  ifVersion[3] = 0;
  return 0;
}

// Each slot is overwritten, also with null, so no pointer from a previously bound library
// survives. Callers must test the optional functions before use.
void BindInterfaceFunctions(os::Handle module, strInterfaceFunctions* f) {
  BindSlot(module, &f->Open_Cam, "Open_Cam");
  BindSlot(module, &f->Close_Cam, "Close_Cam");
  BindSlot(module, &f->Set_Image_Buffer, "Set_Image_Buffer");
  BindSlot(module, &f->Cancel_Images, "Cancel_Images");
  BindSlot(module, &f->Get_Image_Queued, "Get_Image_Queued");
  BindSlot(module, &f->Get_Pending_Buffer, "Get_Pending_Buffer");
  BindSlot(module, &f->Check_Device_Availability, "Check_Device_Availability");
  BindSlot(module, &f->Get_Generation_Count, "Get_Generation_Count");
  BindSlot(module, &f->Set_Transfer_Parameters, "Set_Transfer_Parameters");
  BindSlot(module, &f->Get_Transfer_Parameters, "Get_Transfer_Parameters");
  BindSlot(module, &f->Control_Command, "Control_Command");
  BindSlot(module, &f->Get_Camera_Error, "Get_Camera_Error");
  BindSlot(module, &f->Set_Timeouts, "Set_Timeouts");
  BindSlot(module, &f->Set_Image_Parameters, "Set_Image_Parameters");
  BindSlot(module, &f->Open_Cam_Ext, "Open_Cam_Ext");
  f->pEmpty[0] = f->pEmpty[1] = nullptr;
  BindSlot(module, &f->Set_Image_Transfer_Mode, "Set_Image_Transfer_Mode");
  BindSlot(module, &f->Get_Image_Transfer_Mode, "Get_Image_Transfer_Mode");
  BindSlot(module, &f->Set_SoftROI_Parameters, "Set_SoftROI_Parameters");
}

int BindInterfaceLibrary(strCamera* camera, int number, const OpenRecord* open) {
  InterfaceState& s = State();
  // Done here as well because several paths below fail without reaching LoadInterfaceLibrary.
  std::memset(camera->apiManager.wIfVersion, 0, sizeof camera->apiManager.wIfVersion);
  const InterfaceRow* row = FindInterface(number);
  const char* name = row ? row->library : "";
  int result = -1;
  bool cameraLink = row && row->cameraLink;
  os::Handle module = 0;
  if (!row) {
    result = -1;
  } else if (number == kNamedInterface) {
    const char* named = open ? static_cast<const char*>(open->pOpenArgs[5]) : nullptr;
    // For a named library the table row cannot tell the kind of interface, so the opener's option
    // bit decides whether the Camera Link functions are required.
    cameraLink = open && (open->wOpenOptions[2] & kOpenNamedIsCameraLink);
    if (named && *named) {
      name = named;
      bool accepted = false;  // checked at every open
      result = LoadInterfaceLibrary(camera, *row, name, &accepted, NamedCell(name), &module);
    }
  } else if (TheOptions().interfaceEnable[number] != number) {
    result = row->failedResult;
  } else if (number == 2 && !RuntimePresent(row->runtimes[0])) {
    result = row->failedResult;
    // The runtime replaces the library as the name, so the log line points to the file that is
    // really missing.
    name = row->runtimes[0];
  } else {
    result = LoadInterfaceLibrary(camera, *row, name, &s.accepted[number], &s.cells[number], &module);
    if (result == 0 && number == 7) WarnIfGrabberFileMissing();
  }
  if (row) LogBindOutcome(result, name, *row);
  if (result != 0) return result;

  strInterfaceFunctions& f = camera->apiManager.functions;
  // Reached only after a successful load; earlier failures leave the camera's function table as it
  // was.
  BindInterfaceFunctions(module, &f);
  const bool required = f.Open_Cam && f.Close_Cam && f.Set_Image_Buffer && f.Cancel_Images && f.Get_Image_Queued &&
                        f.Get_Pending_Buffer && f.Check_Device_Availability && f.Get_Generation_Count &&
                        f.Set_Transfer_Parameters && f.Get_Transfer_Parameters && f.Control_Command &&
                        f.Get_Camera_Error && f.Set_Timeouts;
  if (!required) {
    TheLog().Write(0, "---OLK_OpenCamera CheckFunctions (function call is missing)");
    return -3;
  }
  // Camera Link adds Set_Image_Parameters and Open_Cam_Ext to the functions required above. As
  // with the other -3, the library stays loaded in its cell.
  if (cameraLink && !(f.Set_Timeouts && f.Set_Image_Parameters && f.Open_Cam_Ext)) {
    TheLog().Write(0, "---OLK_OpenCamera (function call is missing)");
    return -3;
  }
  return 0;
}

int CheckDependencies(const char* name) {
  const std::string path = os::LibraryFileName(InSdkFolder(name).c_str());
  std::vector<std::string> needed;
  // This looks at the file's import list without loading the library itself, so it also works for
  // a file that refuses to load.
  if (!os::ReadNeededLibraries(path.c_str(), &needed)) return -1;
  std::string folder = SdkFolder();
  folder.pop_back();  // the separator
  int missing = 0;
  for (const std::string& module : needed) {
    if (os::NeededLibraryLoads(module.c_str(), folder.c_str())) continue;
    ++missing;
    LogF(static_cast<int32_t>(err::kDllNotFound),
        "---OLK_OpenCamera LoadLibrary:\r\n   Module %s not found. %s depends on it!\r\n", module.c_str(), name);
  }
  return missing;
}

void UnloadInterfaceLibrary(int number) {
  InterfaceState& s = State();
  // The range test protects the array index. A library that is not loaded is passed over, so
  // repeated calls do no harm.
  if (number < kFirstInterface || number > kLastInterface || !s.cells[number]) return;
  os::FreeLibrary(s.cells[number]);
  s.cells[number] = 0;
}

void UnloadInterfaceLibraries() {
  InterfaceState& s = State();
  for (int n = kFirstInterface; n <= kLastInterface; ++n) UnloadInterfaceLibrary(n);
  // The named libraries are not in the numbered cells and have to be freed separately. Clearing
  // the list also drops their names.
  for (NamedModule& m : s.named)
    if (m.module) os::FreeLibrary(m.module);
  s.named.clear();
}

// Does not unload anything: handles still held in the state would be lost with it. The pointer is
// exchanged for null before the delete, so a second call deletes null, which does nothing.
void ReleaseInterfaceState() { delete g_state.exchange(nullptr); }

void ResetInterfaceLibraries() {
  InterfaceState& s = State();
  UnloadInterfaceLibraries();
  // LoadInterfaceLibrary loads and checks only while the flag is clear, so clearing it makes the
  // next bind do both afresh.
  for (bool& a : s.accepted) a = false;
  s.presenceCount = 0;
  s.presenceWeight = 0;
}

}  // namespace camsdk
