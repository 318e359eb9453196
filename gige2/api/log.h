// The library's log as the API layer writes it: log_print(class, log id,
// format, ...). A line's class is a bit mask that the LOGGING setting
// filters; the log id of a camera's lines is its handle, 1 for the others.
//
// Stands in for the Gen2 log library until that library is part of the
// build: same names and classes, lines go nowhere.
#pragma once

#include <cstdint>

namespace gige2 {

constexpr uint32_t kLogError = 0x1;
constexpr uint32_t kLogLife = 0x2;
constexpr uint32_t kLogImage = 0x4;
constexpr uint32_t kLogDetail = 0x8;
constexpr uint32_t kLogTransferDone = 0x40;
constexpr uint32_t kLogTelegram = 0x10000;
constexpr uint32_t kLogTimeouts = 0x20000;

int log_print(uint32_t lineClass, uintptr_t id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Start and end of the log of a process (at library attach and detach).
void log_set_version(const char* name, const char* version, const char* description,
                     const char* date);
uint32_t get_logparam(const char* path);
void init_logging(const char* name);
void exit_logging();

// Enable_Message_Log's plain message-log file.
uint32_t message_log_enable(uint32_t mode, const char* fileName);

// Log thread users: one per open camera (the thread starts with the first).
void init_logthread(uint32_t number);
void exit_logthread_t(uint32_t timeoutMs);

}  // namespace gige2
