// Process attach and detach of VX3_GigE1 (its entry point calls them; the
// tests' second processes call them directly). Attach may run again after a
// detach in the same process, as when the library is freed and loaded again.
#pragma once

namespace gige1 {

// Maps "GIGE_DLL" (created zeroed by the first process), claims the lowest
// free instance block, counts the process, sets the log up. Without a
// mapping or a free block the process keeps no view, and its camera exports
// refuse.
void LibraryAttach();
// Ends the log; gives back this process's block, claim and view. The last
// process releases what all processes shared.
void LibraryDetach(bool processExit);

}  // namespace gige1
