// The Windows Firewall's authorized applications: the list of the current
// profile of the local policy (INetFwMgr), read and added to over COM.
//
// Results are HRESULTs (0 success, negative a failure); the call that failed
// is named through *failed. On POSIX, which has no per-application firewall,
// every application counts as listed and enabled, and adding one changes
// nothing.
//
// A profile record belongs to one thread, the one that opened it; COM must be
// initialised on that thread (ComInitialize).
#pragma once

#include <cstdint>

#include "os/export.h"

namespace os {

constexpr int32_t kSOk = 0;
constexpr int32_t kEOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kRpcEChangedMode = static_cast<int32_t>(0x80010106u);

// COM for the calling thread, a single-threaded apartment without OLE1 DDE.
// kRpcEChangedMode: the thread is in another mode already (do not call
// ComUninitialize then).
OS_API int32_t ComInitialize();
OS_API void ComUninitialize();

enum class FirewallCall : uint8_t {
  CreateManager,          // the firewall manager (CoCreateInstance)
  LocalPolicy,            // get_LocalPolicy
  CurrentProfile,         // get_CurrentProfile
  AuthorizedApplications, // get_AuthorizedApplications
  AllocString,            // SysAllocString (E_OUTOFMEMORY)
  Enabled,                // get_Enabled
  CreateApplication,      // a new authorized application (CoCreateInstance)
  ProcessImageFileName,   // put_ProcessImageFileName
  Name,                   // put_Name
  Add,                    // Add
};

// Held by the calls below; zero-initialised it holds nothing.
struct FirewallProfile {
  void* profile = nullptr;      // the current profile
  void* application = nullptr;  // an application prepared for adding
};

// Gets the current profile, releasing what the record held.
OS_API int32_t FirewallOpenProfile(FirewallProfile* p, FirewallCall* failed);
// The entry of the image path in the profile's list: *found, and whether it
// is enabled. An application not listed is no failure.
OS_API int32_t FirewallQueryApplication(FirewallProfile* p, const char16_t* imagePath, bool* found,
                                        bool* enabled, FirewallCall* failed);
// A new authorized application with the image path and the display name,
// held in the record for FirewallAddPrepared (replacing one held).
OS_API int32_t FirewallPrepareApplication(FirewallProfile* p, const char16_t* imagePath,
                                          const char16_t* name, FirewallCall* failed);
OS_API int32_t FirewallAddPrepared(FirewallProfile* p, FirewallCall* failed);
// Releases the prepared application and the profile.
OS_API void FirewallCloseProfile(FirewallProfile* p);

}  // namespace os
