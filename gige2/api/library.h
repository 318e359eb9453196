// Library start and stop (process attach and detach).
#pragma once

namespace gige2 {

constexpr char kLibraryName[] = "VX3_GigE2";
constexpr char kLibraryVersion[] = "4,1,0,230";
constexpr char kLibraryDescription[] = "IF to GigE Gen2 (64bit)";

// Attaches the shared camera list (claiming a DLL number) and starts the log.
void LibraryAttach();
// Closes this process's sessions first when the library is unloaded while
// the process goes on, or when this is the last process; at any other
// process exit only their shared bookkeeping is given up. Then leaves the
// camera list, ends the log and frees OLKTesselLib.
void LibraryDetach(bool processExit);

}  // namespace gige2
