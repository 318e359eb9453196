/*
 * Keeps a list of log entries that threads append to, query and wait on. Entries come in through
 * Add or, when a source is followed, through Pull, which the queries run first so that they see
 * what the source has gained. mu_ guards the list; pullMu_ keeps fetches one at a time and is
 * taken before mu_.
 */
#include "sim/log.h"

#include <chrono>
#include <thread>

namespace sim {

void RequestLog::Follow(LogSource* source) { source_ = source; }

void RequestLog::Pull() const {
  if (!source_) return;
  // Held from the fetch to the append, so that two pulls at once cannot append their batches in
  // swapped order.
  std::lock_guard<std::mutex> pull(pullMu_);
  std::vector<LogEntry> fresh = source_->Fetch();
  if (fresh.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  for (LogEntry& e : fresh) entries_.push_back(std::move(e));
}

void RequestLog::Add(LogEntry entry) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back(std::move(entry));
  }
  // Notified after mu_ is released, so that a woken waiter does not block on it at once.
  changed_.notify_all();
}

std::vector<LogEntry> RequestLog::Snapshot() const {
  Pull();
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

std::vector<LogEntry> RequestLog::Since(size_t first, size_t* total) const {
  Pull();
  std::lock_guard<std::mutex> lock(mu_);
  // The whole count, which a caller can pass as the next first: of 5 entries, first 3 gives the
  // last two and total 5.
  if (total) *total = entries_.size();
  if (first >= entries_.size()) return {};
  return std::vector<LogEntry>(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end());
}

std::vector<LogEntry> RequestLog::Find(const std::function<bool(const LogEntry&)>& match) const {
  Pull();
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<LogEntry> out;
  for (const LogEntry& e : entries_)
    if (match(e)) out.push_back(e);
  return out;
}

size_t RequestLog::Count(const std::function<bool(const LogEntry&)>& match) const {
  Pull();
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const LogEntry& e : entries_) n += match(e) ? 1 : 0;
  return n;
}

bool RequestLog::WaitFor(const std::function<bool(const LogEntry&)>& match, uint32_t timeoutMs,
                         size_t n) const {
  if (source_) {
    // A mirror learns of new entries only by asking.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Count pulls from the source, and it runs before the deadline check, so a timeout of 0
      // still tests once.
      if (Count(match) >= n) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate runs with mu_ held, so match must not call back into this log.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t c = 0;
    for (const LogEntry& e : entries_) c += match(e) ? 1 : 0;
    return c >= n;
  });
}

void RequestLog::Clear() {
  // Holding pullMu_ over both clears keeps a concurrent Pull from appending entries it fetched
  // before the source was cleared.
  std::unique_lock<std::mutex> pull(pullMu_, std::defer_lock);
  if (source_) {
    pull.lock();
    source_->Clear();
  }
  std::lock_guard<std::mutex> lock(mu_);
  entries_.clear();
}

size_t RequestLog::CountRequests(uint16_t command) const {
  return Count([command](const LogEntry& e) { return e.kind == LogKind::Request && e.command == command; });
}

size_t RequestLog::CountTelegrams(uint16_t code) const {
  return Count([code](const LogEntry& e) { return e.kind == LogKind::Telegram && e.command == code; });
}

std::vector<uint16_t> RequestLog::TelegramCodes() const {
  Pull();
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint16_t> codes;
  for (const LogEntry& e : entries_)
    if (e.kind == LogKind::Telegram) codes.push_back(e.command);
  return codes;
}

}  // namespace sim
