// The error-message switch: the flags and callback of Enable_Error_Messages
// and ShowErrorMessage, through which every error line of the log goes.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige1 {

// Flag bits: 0x1 messages on, 0x2 in a message box, 0x4 to the callback,
// 0x8 returned by ShowErrorMessage (cleared when the log ends).
constexpr uint32_t kErrorMessagesResult = 0x8;

void SetErrorMessages(uint32_t flags, gige2::ErrorMessageCallback callback);
uint32_t ErrorMessageFlags();
void ClearErrorMessageResult();

// Shows text as the flags ask (the first 999 characters); returns the flags'
// bit 0x8 when messages are on, else 0.
uint32_t ShowErrorMessage(const char* text);

}  // namespace gige1
