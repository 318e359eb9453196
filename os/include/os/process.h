// Starting a program from a command line and waiting for its end, as the
// installation programs run netsh and their helper programs.
//
// A command line is a Windows one: the program first, then the arguments,
// each quoted where it holds blanks or quotes (QuoteArgument); the started
// program splits it as SplitCommandLine does. RunProcess blocks the caller
// until the program has ended and shows no window.
//
// Test seam: SetProcessRunner puts a runner of the caller's own in place of
// the system for the whole process (see os/process_recorder.h); RunProcess
// then starts nothing and calls the runner on the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"

namespace os {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs commandLine to its end: false when it could not be started.
  virtual bool Run(const std::string& commandLine, uint32_t* exitCode) = 0;
};

// Runs commandLine to its end and gives its exit code. false (and
// GetLastError) when the program could not be started.
[[nodiscard]] OS_API bool RunProcess(const std::string& commandLine, uint32_t* exitCode);

// Installs runner in place of the system (nullptr: the system again); returns
// the runner it replaces.
OS_API ProcessRunner* SetProcessRunner(ProcessRunner* runner);

// The arguments of a command line, split by the rules of the Windows C
// runtime: blanks separate, quotes group, 2n backslashes before a quote give
// n and a quote, 2n+1 give n and a literal quote.
OS_API std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// argument as one command-line argument that SplitCommandLine gives back
// unchanged: quoted, with its quotes and the backslashes before them escaped.
OS_API std::string QuoteArgument(const std::string& argument);

}  // namespace os
