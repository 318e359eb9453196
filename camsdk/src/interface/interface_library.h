// The interface libraries of the process: the folder the SDK looks for them
// in, the one-time presence scan, loading with the minimum-version check and
// the diagnosis of a library that will not load, and the binding of a camera
// record's interface function table.
//
// Process-wide and unguarded: opens, closes and the library reset run on one
// thread at a time. A library once loaded stays loaded until it is unloaded
// by a scan (UnloadInterfaceLibrary) or by ResetInterfaceLibraries; records
// bound from it keep their function table.
#pragma once

#include <cstdint>
#include <string>

#include "os/kernel.h"

struct OpenRecord;

namespace camsdk {

struct strCamera;
struct strInterfaceFunctions;
struct InterfaceRow;

// The folder of the SDK's own file, with its trailing separator, computed
// once. Tests that link the SDK's modules point it at their fixtures.
const std::string& SdkFolder();
void SetSdkFolder(const std::string& folder);

// The presence scan: at its first call in the process (while the count is 0)
// looks for the library (and grabber runtime) of every enabled interface,
// disables those it cannot find and counts the others; later calls return
// the count.
int PresenceScan();
// What the scan found so far (0 before it ran), without scanning.
int PresenceCount();
// The scan's weight: 2 for a Camera Link grabber interface with a runtime, 1
// for the others.
int PresenceWeight();

// bind_interface_library: loads interface number's library (open names the
// library of interface 20) and fills camera's function table. 0; -1 unknown
// number or not loadable; -2 out of date; -3 a required function missing;
// -10..-20 disabled or its runtime missing.
int BindInterfaceLibrary(strCamera* camera, int number, const OpenRecord* open);

// load_interface_library: the library of row under name into cell, its
// version checked against row's minimum unless accepted is set; its version
// into the record's wIfVersion. 0, -1, -2 or row's failed result.
int LoadInterfaceLibrary(strCamera* camera, const InterfaceRow& row, const char* name, bool* accepted,
                         os::Handle* cell, os::Handle* module);

// The 18 interface-library functions by name; a missing one leaves its slot
// null.
void BindInterfaceFunctions(os::Handle module, strInterfaceFunctions* functions);

// The dependency check: how many of the libraries that name's file in the
// SDK folder imports cannot be loaded (each logged); -1 when the file cannot
// be examined.
int CheckDependencies(const char* name);

// Unloads interface number's library; its version stays accepted.
void UnloadInterfaceLibrary(int number);
// Unloads every library and clears the accepted flags and the presence
// counters, so that the next scanning open scans again.
void ResetInterfaceLibraries();
// Unloads every library (process detach).
void UnloadInterfaceLibraries();
// Frees the libraries' state when this library is unloaded while the process
// goes on (after UnloadInterfaceLibraries; the next use makes it anew).
void ReleaseInterfaceState();

}  // namespace camsdk
