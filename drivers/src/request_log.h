// The stand-in's request log and fault rules: one per driver library, shared
// by all its opens, read by tests through the library's exports.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "drivers/standin.h"

namespace drivers {

class RequestLog {
 public:
  // A new entry; returns its sequence number.
  uint32_t Add(uint32_t file, LogKind kind, uint32_t code, const void* input, uint32_t inputSize,
               uint32_t outputSize, uint32_t access = 0);
  void Finish(uint32_t sequence, LogState state, uint32_t error, uint32_t bytes);
  uint32_t Count() const;
  bool Entry(uint32_t index, LogEntry* entry) const;
  void Clear();

  void AddFault(const Fault& fault);
  void ClearFaults();
  // The fault that applies to this request of code, if any (counts it).
  std::optional<Fault> TakeFault(uint32_t code);
  // Every fault that applies to this request of code (counts it).
  std::vector<Fault> TakeFaults(uint32_t code);

  void FileOpened();
  void FileClosed();
  uint32_t OpenFiles() const;

 private:
  // Old entries go once the log holds this many (a long stream logs every read).
  static constexpr size_t kMaxEntries = 4096;
  struct Rule {
    Fault fault;
    uint32_t seen = 0;  // matching requests so far
  };
  mutable std::mutex lock_;  // guards everything below
  std::vector<LogEntry> entries_;
  uint32_t first_ = 0;  // sequence number of entries_[0]
  uint32_t next_ = 0;
  std::vector<Rule> rules_;
  uint32_t openFiles_ = 0;
};

// The log of this driver library.
RequestLog& TheLog();

}  // namespace drivers
