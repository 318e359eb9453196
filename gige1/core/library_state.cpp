/*
 * Holds the process's one state object and hands out pointers into its instance block, which are
 * null without a view.
 */
#include "library_state.h"

namespace gige1 {

namespace {
constinit LibraryState g_state;
}  // namespace

LibraryState& State() { return g_state; }

InstanceBlock* OwnBlock() {
  return g_state.view ? &g_state.view->blocks[g_state.instance] : nullptr;
}

SharedDevRecord* OwnRecord(uint32_t camera) {
  InstanceBlock* block = OwnBlock();
  return block && camera < kMaxDevices ? &block->records[camera] : nullptr;
}

}  // namespace gige1
