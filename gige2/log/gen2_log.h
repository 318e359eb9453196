// The Gen2 library's log: one text file per library name ("<name>.log" in
// the common application-data folder's "olk", or in LOGFILEPATH), shared by
// every process of that library, written only when it exists already.
//
// Set-up per process: log_set_version, get_logparam, init_logging at attach;
// init_logthread / exit_logthread_t per camera; exit_logging at detach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/kernel.h"

namespace gige2 {

// Line classes (the class given to log_print).
constexpr uint32_t kLogError = 0x1;
constexpr uint32_t kLogLife = 0x2;           // objects and channels created and destroyed
constexpr uint32_t kLogImage = 0x4;
constexpr uint32_t kLogDetail = 0x8;
constexpr uint32_t kLogTransferDone = 0x40;
constexpr uint32_t kLogTelegram = 0x10000;
constexpr uint32_t kLogTimeouts = 0x20000;
constexpr uint32_t kLogImageMutex = 0x80000;
constexpr uint32_t kLogSelf = 0x100000;      // the log library's own trace
constexpr uint32_t kLogStdout = 0x1000000;   // the line goes to standard output too
// Prefix bits of log_bits.
constexpr uint32_t kLogPrefixId = 0x800;
constexpr uint32_t kLogPrefixTime = 0x1000;
constexpr uint32_t kLogPrefixDelta = 0x2000;
constexpr uint32_t kLogPrefixThread = 0x4000;
constexpr uint32_t kLogPrefixCpu = 0x8000;
constexpr uint32_t kLogPrefixPriority = 0x200000;

// Settings read from the parameter file.
struct LogSettings {
  uint32_t bits = 1;               // LOGGING
  int32_t threadEnable = 1;        // LOGTHREAD
  int32_t flushLines = 2000;       // FLUSHLINES
  int32_t fileLen = 4194304;       // LOGFILELEN
  std::string folder;              // LOGFILEPATH, empty for the default
};
// Applies the log keys found in the parameter file's text to settings
// ("//" comments removed, keys found anywhere regardless of case).
void ParseLogParams(const std::string& fileText, LogSettings* settings);

// What the prefixes of one line show.
struct LogLineContext {
  uint16_t hour, minute, second, milliseconds;
  int64_t deltaTicks;  // since the previous line of any process
  int64_t frequency;
  uintptr_t id;
  uint32_t threadId;
  uint32_t cpu;
  uint32_t priorityClass;
  int threadPriority;
};
// The line (without line end, at most 999 characters) for a class that
// passed the mask.
std::string FormatLogLine(uint32_t bits, uint32_t lineClass, const LogLineContext& context,
                          const char* text);

void log_set_version(const char* name, const char* version, const char* description,
                     const char* date);
// 0, or 0xA0000004 when the file cannot be read (the settings are kept).
uint32_t get_logparam(const char* path);
void init_logging(const char* name);
void init_logthread(uint32_t number);
void exit_logthread_t(uint32_t timeoutMs);
void exit_logging();
// At unload (not at process exit), after exit_logging: gives back the memory
// the log's state holds; later lines find logging off.
void ReleaseLogState();
// Writes one line when lineClass (0 counts as 1) shares a bit with log_bits;
// returns the characters of the line written, 0 when none.
int log_print(uint32_t lineClass, uintptr_t id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void log_write_version();

// Operations the interface library itself does not use.
void log_set_bits(uint32_t bits);
uint32_t log_get_bits();
void log_set_flushlines(int32_t lines);
void log_set_filelen(int32_t bytes);
void log_set_thread_enable(int32_t enable);
void log_set_folder(const char* folder);
os::Handle log_get_filehandle();
// Copies the log file's path when it fits into size bytes.
bool log_get_filename(char* buffer, size_t size);
// The log folder: LOGFILEPATH, else the common application-data folder + "\olk".
std::string log_get_folder();

// The message-log file of Enable_Message_Log, apart from the log above.
// mode not 0: (re)opens the file (null or empty name: "vx3_GigE2.log" in the
// current folder), creating it, and appends the start text; kErrMessageLog when
// that fails. mode 0: appends the end text and closes it. Else 0.
uint32_t message_log_enable(uint32_t mode, const char* fileName);

}  // namespace gige2
