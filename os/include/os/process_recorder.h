// Test double of the process start: records every command line exactly and
// answers with scripted exit codes; a scripted action runs in place of the
// program (it may, for one, put an address on a test interface).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/process.h"

namespace os {

class ProcessRecorder : public ProcessRunner {
 public:
  using Action = std::function<void(const std::string& commandLine)>;

  ProcessRecorder() : previous_(SetProcessRunner(this)) {}
  ~ProcessRecorder() override { SetProcessRunner(previous_); }
  ProcessRecorder(const ProcessRecorder&) = delete;
  ProcessRecorder& operator=(const ProcessRecorder&) = delete;

  // Command lines starting with prefix end with exitCode after action ran;
  // the first matching script counts. Unscripted lines end with 0.
  void Script(std::string prefix, uint32_t exitCode, Action action = {}) {
    std::lock_guard<std::mutex> g(lock_);
    scripts_.push_back({std::move(prefix), exitCode, std::move(action)});
  }
  // A program that cannot be started: Run fails for every line after this.
  void FailStarts() {
    std::lock_guard<std::mutex> g(lock_);
    failStarts_ = true;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }

  bool Run(const std::string& commandLine, uint32_t* exitCode) override {
    Action action;
    uint32_t code = 0;
    {
      std::lock_guard<std::mutex> g(lock_);
      lines_.push_back(commandLine);
      if (failStarts_) return false;
      for (const Row& row : scripts_) {
        if (commandLine.compare(0, row.prefix.size(), row.prefix) != 0) continue;
        code = row.exitCode;
        action = row.action;
        break;
      }
    }
    if (action) action(commandLine);
    if (exitCode) *exitCode = code;
    return true;
  }

 private:
  struct Row {
    std::string prefix;
    uint32_t exitCode;
    Action action;
  };
  ProcessRunner* previous_;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;  // guarded by lock_
  std::vector<Row> scripts_;        // guarded by lock_
  bool failStarts_ = false;         // guarded by lock_
};

}  // namespace os
