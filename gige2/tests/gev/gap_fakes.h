// Stand-ins for the OLKTesselLib functions that the built library does not
// export yet. Only rows that stay empty after binding the real library are
// filled, so each test runs against the real function as soon as it exists;
// the stand-ins therefore behave as the real functions do towards the
// simulated camera (they program its registers through the real register
// access).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gige2test {

struct GapFakes {
  std::vector<std::string> installed;  // names of the rows filled
  uint16_t nextPort = 50100;             // ports the stream channel "binds"
  uint32_t images = 0, imageErrors = 0, missingPackets = 0;
  uint16_t streamChannel = 0;
  // A description file in the form GEVSetXmlFile reads: GEVInitXml_OLK's
  // stand-in loads it (none: nothing is loaded).
  std::string descriptionFile;
};
GapFakes& Gaps();

// Fills the empty rows of the process's OLKTesselLib table, and makes the
// folder beside the library the install folder the description loader reads.
void InstallGapFakes();

// Fills one empty row with fake, noting its name.
template <typename Fn>
void FillGap(Fn& slot, Fn fake, const char* name) {
  if (slot) return;
  slot = fake;
  Gaps().installed.push_back(name);
}

// An export of the bound OLKTesselLib by name (those the binding leaves out).
void* TesselExport(const char* name);

}  // namespace gige2test
