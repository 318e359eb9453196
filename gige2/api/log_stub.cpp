// Stand-in for the Gen2 log library until it is part of the build (see
// log.h): lines are dropped, the message log cannot be opened.
#include "gige2/interface_api.h"
#include "log.h"

namespace gige2 {

int log_print(uint32_t, uintptr_t, const char*, ...) { return 0; }
void init_logthread(uint32_t) {}
void exit_logthread_t(uint32_t) {}
void log_set_version(const char*, const char*, const char*, const char*) {}
uint32_t get_logparam(const char*) { return kErrAppDataFolder; }
void init_logging(const char*) {}
void exit_logging() {}
uint32_t message_log_enable(uint32_t mode, const char*) { return mode ? kErrMessageLog : 0; }

}  // namespace gige2
