// The default answer of a message box: the same on every platform.
#include "os/ui.h"

namespace os {

namespace {
// Buttons of each MB_ type, in their order on the box.
constexpr int kButtons[][3] = {
    {kIdOk, 0, 0},                    // MB_OK
    {kIdOk, kIdCancel, 0},            // MB_OKCANCEL
    {kIdAbort, kIdRetry, kIdIgnore},  // MB_ABORTRETRYIGNORE
    {kIdYes, kIdNo, kIdCancel},       // MB_YESNOCANCEL
    {kIdYes, kIdNo, 0},               // MB_YESNO
    {kIdRetry, kIdCancel, 0},         // MB_RETRYCANCEL
    {kIdCancel, 10, 11},              // MB_CANCELTRYCONTINUE: cancel, try again, continue
};
}  // namespace

int MessageBoxDefaultAnswer(uint32_t type) {
  uint32_t set = type & 0xF;
  if (set >= sizeof kButtons / sizeof kButtons[0]) set = 0;
  uint32_t def = (type >> 8) & 0xF;
  if (def > 2 || kButtons[set][def] == 0) def = 0;
  return kButtons[set][def];
}

}  // namespace os
