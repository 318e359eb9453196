// The interface table.
#include "interfaces.h"

namespace camsdk {

namespace {

// Indexed by interface number; entry 0 is empty.
constexpr InterfaceRow kRows[kLastInterface + 1] = {
    {0, "", 0, 0, 0, false, {nullptr, nullptr}, "", -1, ""},
    {1, "VX3_1394", 1, 3, 4, false, {nullptr, nullptr}, "", -10, "No firewire"},
    {2, "VX3_CL_MTX", 1, 2, 10, true, {"MIL", nullptr}, "mil", -11, "No Mtx"},
    {3, "VX3_GENICAM", 1, 4, 0, false, {nullptr, nullptr}, "", -12, "No Genicam"},
    {4, "VX3_CL_NAT", 1, 0, 6, true, {"imaq", nullptr}, "imaq", -14, "No ni"},
    {5, "VX3_GigE", 1, 0, 0, false, {nullptr, nullptr}, "", -15, "No GigE"},
    {6, "VX3_USB", 1, 0, 0, false, {nullptr, nullptr}, "", -16, "No USB"},
    {7, "VX3_CL_ME4", 1, 4, 0, true, {"fglib5", "fglibme4"}, "fglib5/fglibme4", -17, "No Me4"},
    {8, "VX3_USB3", 1, 0, 0, false, {nullptr, nullptr}, "", -18, "No USB3"},
    {9, "VX3_WLAN", 1, 0, 0, false, {nullptr, nullptr}, "", -19, "No WLan"},
    {10, "VX3_CL_SER", 1, 0, 0, true, {nullptr, nullptr}, "", -13, "No CL ser."},
    {11, "VX3_CLHS", 1, 0, 0, true, {nullptr, nullptr}, "", -20, "No CL HS"},
};
// Both lookups index kRows directly with the interface number, so a row out of place would hand
// out another interface's library and failedResult. The codes don't follow the numbering (row 4
// has -14, row 10 has -13), so such a slip would be hard to spot; the static_assert stops the
// build instead.
constexpr bool RowsInOrder() {
  for (int n = 0; n <= kLastInterface; ++n)
    if (kRows[n].number != n) return false;
  return true;
}
static_assert(RowsInOrder());

// Camera Link class only when the open record says so.
constexpr InterfaceRow kNamedRow = {kNamedInterface, "", 1, 0, 0, false, {nullptr, nullptr}, "", -1, ""};

}  // namespace

// Entry 0 is only a filler for the index and is not reachable from here: 0 and 12 give null, 5
// gives the GigE row, 20 the named row.
const InterfaceRow* FindInterface(int number) {
  if (number >= kFirstInterface && number <= kLastInterface) return &kRows[number];
  return number == kNamedInterface ? &kNamedRow : nullptr;
}

// The named interface 20 falls outside the range and gives "" too; the result is never null, so it
// can go straight into a "%s".
const char* InterfaceLibraryName(int number) {
  return number >= kFirstInterface && number <= kLastInterface ? kRows[number].library : "";
}

}  // namespace camsdk
