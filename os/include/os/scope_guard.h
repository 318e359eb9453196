// Undo paths: a guard armed after a step that must be undone when a later
// step fails, and dismissed once the whole sequence has succeeded.
//
//   os::ScopeGuard undo([&] { UndoOpen(...); });
//   if (uint32_t r = NextStep()) return r;  // undone here
//   undo.Dismiss();
#pragma once

#include <utility>

namespace os {

template <typename Undo>
class ScopeGuard {
 public:
  [[nodiscard]] explicit ScopeGuard(Undo undo) : undo_(std::move(undo)) {}
  ~ScopeGuard() {
    if (armed_) undo_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The undo is not needed: the scope ends without it.
  void Dismiss() { armed_ = false; }

 private:
  Undo undo_;
  bool armed_ = true;
};

}  // namespace os
