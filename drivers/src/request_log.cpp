/*
 * Keeps a bounded list of request entries, the fault rules and a count of open files, all behind
 * one mutex. Add hands out a sequence number that Finish later uses to find the entry, even after
 * older ones were dropped. Each fault rule counts the requests that match its code and applies
 * only within its own window.
 */
#include "request_log.h"

#include <algorithm>
#include <cstring>

namespace drivers {

uint32_t RequestLog::Add(uint32_t file, LogKind kind, uint32_t code, const void* input, uint32_t inputSize,
                         uint32_t outputSize, uint32_t access) {
  LogEntry e{};
  e.file = file;
  e.kind = kind;
  e.code = code;
  e.state = LogState::Pending;
  e.access = access;
  e.inputSize = inputSize;
  e.outputSize = outputSize;
  // Longer input is cut to kLogInputBytes, and shorter input leaves the rest zero, while inputSize
  // keeps the real size.
  if (input) std::memcpy(e.input, input, std::min<uint32_t>(inputSize, kLogInputBytes));
  std::lock_guard<std::mutex> g(lock_);
  e.sequence = next_++;
  // At 4096 entries the oldest 1024 go at once, so the costly shift is rare. first_ moves by the
  // same number to keep sequence - first_ a valid index.
  if (entries_.size() >= kMaxEntries) {
    entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 4);
    first_ += kMaxEntries / 4;
  }
  entries_.push_back(e);
  return e.sequence;
}

void RequestLog::Finish(uint32_t sequence, LogState state, uint32_t error, uint32_t bytes) {
  std::lock_guard<std::mutex> g(lock_);
  // The entry may have been dropped or cleared while its request was pending, and the result is
  // then discarded.
  if (sequence < first_ || sequence - first_ >= entries_.size()) return;
  LogEntry& e = entries_[sequence - first_];
  e.state = state;
  e.error = error;
  e.bytes = bytes;
}

uint32_t RequestLog::Count() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<uint32_t>(entries_.size());
}

bool RequestLog::Entry(uint32_t index, LogEntry* entry) const {
  std::lock_guard<std::mutex> g(lock_);
  if (index >= entries_.size() || !entry) return false;
  *entry = entries_[index];
  return true;
}

void RequestLog::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  // Numbering continues after a clear, so a late Finish for an old entry falls below first_ and
  // cannot hit a new one.
  first_ = next_;
  entries_.clear();
}

void RequestLog::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> g(lock_);
  rules_.push_back(Rule{fault, 0});
}

void RequestLog::ClearFaults() {
  std::lock_guard<std::mutex> g(lock_);
  rules_.clear();
}

std::optional<Fault> RequestLog::TakeFault(uint32_t code) {
  std::vector<Fault> hits = TakeFaults(code);
  if (hits.empty()) return std::nullopt;
  // Rules added earlier win, though all matching ones have counted the request.
  return hits.front();
}

std::vector<Fault> RequestLog::TakeFaults(uint32_t code) {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Fault> hits;
  for (Rule& r : rules_) {
    if (r.fault.code != code) continue;
    const uint32_t n = r.seen++;  // every matching rule counts the request
    // With skip 2 and count 3, the third, fourth and fifth matching requests are hit (n = 2, 3,
    // 4). A count of 0 has no end.
    if (n < r.fault.skip) continue;
    if (r.fault.count != 0 && n - r.fault.skip >= r.fault.count) continue;
    hits.push_back(r.fault);
  }
  return hits;
}

void RequestLog::FileOpened() {
  std::lock_guard<std::mutex> g(lock_);
  ++openFiles_;
}

void RequestLog::FileClosed() {
  std::lock_guard<std::mutex> g(lock_);
  if (openFiles_) --openFiles_;
}

uint32_t RequestLog::OpenFiles() const {
  std::lock_guard<std::mutex> g(lock_);
  return openFiles_;
}

RequestLog& TheLog() {
  static RequestLog* log = new RequestLog;  // used from threads that outlive static destruction
  return *log;
}

}  // namespace drivers
