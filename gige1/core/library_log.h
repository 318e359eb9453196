// VX3_GigE1's log: its one writer (500-byte lines, error lines shown
// through ShowErrorMessage), the log-file set-up at process attach, and the
// export Enable_Message_Log.
//
// Files, all in the log folder (the common application-data folder's
// "olk", created when missing): the parameter file, whose raw text names the
// masks; the append log "vx3_GigE_a.log", appended to by every process start
// when it exists; the process log "vx3_GigE.log", recreated at each start
// when it exists; the time-stamped process log of a non-zero mask; and the
// hint file "vx3_GigE.txt", written once when there is no log file.
#pragma once

#include <cstdint>
#include <string>

#include "gige1/log_writer.h"

namespace gige1 {

LogWriter& Log();

// The library's line writer.
void WriteLogLine(uint32_t lineMask, uintptr_t handle, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The masks a parameter file's text gives (any case): the first of
// "logging=0x", "logging=", "logging = 0x", "logging = " found, likewise
// for "extlog"; a mask that no pattern gives keeps its value.
void ParseLogMasks(const std::string& fileText, uint32_t* logMask, uint32_t* extLog);

// The file version of the driver file at path: 0 with the four numbers and
// their text "%d.%d.%d.%d", or -1 (numbers 0, text empty).
int ReadDriverVersion(const std::string& path, uint16_t version[4], std::string* text);

// A formatted text of at most 599 characters.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file version text of the installed filter driver ("" when none).
std::string DriverVersionText();

// Sets the log up once per process (a set-up writer is left as it is);
// attachedProcesses goes into the time-stamped log's name.
void InitLogFile(uint32_t attachedProcesses);

// Enable_Message_Log: mask 0 ends the log; else the mask is taken and the
// named file (default: the log file name in the current folder) becomes the
// log. 0 or 0xA0322004.
uint32_t EnableMessageLog(uint32_t mask, const char* fileName);

// Ends the log at process detach.
void EndLog();

}  // namespace gige1
