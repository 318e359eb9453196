// The runner seam and the command-line rules, the same on every platform.
#include "os/process.h"

#include <atomic>

#include "system_process.h"
#include "os/kernel.h"

namespace os {

namespace {
// Starts command lines through an installed runner or, when none is set, the platform's own start,
// and converts between a command line and its arguments. The atomic pointer lets threads swap the
// runner while others start processes. QuoteArgument writes the backslash and quote form that
// SplitCommandLine undoes.
std::atomic<ProcessRunner*> g_runner{nullptr};
}  // namespace

bool RunProcess(const std::string& commandLine, uint32_t* exitCode) {
  uint32_t code = 0;
  bool started = false;
  if (ProcessRunner* runner = g_runner.load()) {
    started = runner->Run(commandLine, &code);
  } else {
    started = RunSystemProcess(commandLine, &code);
  }
  if (started && exitCode) *exitCode = code;
  return started;
}

// Hands back the previous runner so the caller can restore it; null selects the system start.
ProcessRunner* SetProcessRunner(ProcessRunner* runner) { return g_runner.exchange(runner); }

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = commandLine.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (;;) {
    while (i < n && blank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(commandLine[i]))) {
      size_t slashes = 0;
      while (i < n && commandLine[i] == '\\') ++slashes, ++i;
      if (i < n && commandLine[i] == '"') {
        // Backslashes escape only before a quote: three before one give a single backslash and a
        // literal quote.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          arg += '"';  // "" inside quotes: a literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      arg.append(slashes, '\\');
      if (i < n && (quoted || !blank(commandLine[i]))) arg += commandLine[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string QuoteArgument(const std::string& argument) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // One backslash before a quote becomes three, which the splitter reads back as the original
    // pair.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  // Doubled, or the last backslash would escape the closing quote.
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace os
