#include "sim/log.h"

#include <chrono>

namespace sim {

void RequestLog::Add(LogEntry entry) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back(std::move(entry));
  }
  changed_.notify_all();
}

std::vector<LogEntry> RequestLog::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

std::vector<LogEntry> RequestLog::Find(const std::function<bool(const LogEntry&)>& match) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<LogEntry> out;
  for (const LogEntry& e : entries_)
    if (match(e)) out.push_back(e);
  return out;
}

size_t RequestLog::Count(const std::function<bool(const LogEntry&)>& match) const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const LogEntry& e : entries_) n += match(e) ? 1 : 0;
  return n;
}

bool RequestLog::WaitFor(const std::function<bool(const LogEntry&)>& match, uint32_t timeoutMs,
                         size_t n) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t c = 0;
    for (const LogEntry& e : entries_) c += match(e) ? 1 : 0;
    return c >= n;
  });
}

void RequestLog::Clear() {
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
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint16_t> codes;
  for (const LogEntry& e : entries_)
    if (e.kind == LogKind::Telegram) codes.push_back(e.command);
  return codes;
}

}  // namespace sim
