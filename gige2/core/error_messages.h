// The error-message output that Enable_Error_Messages switches: a message
// box, a callback of the application, or both.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige2 {

void EnableErrorMessages(uint32_t flags, ErrorMessageCallback callback);

// Formats a text (at most 1,000 characters) and, while output is on,
// shows it in a task-modal warning box without title and/or hands it to
// the callback.
void ShowErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gige2
