// The install folder that OLKTesselLib's description loader reads the GenApi
// schemas and style sheets from, made the folder beside the built libraries.
#pragma once

namespace gige2test {

// Writes the folder as UninstallDir of the first uninstall entry that opens
// (the entry a case made, else a new one under HKCU).
void InstallFolderBesideTheLibraries();

}  // namespace gige2test
