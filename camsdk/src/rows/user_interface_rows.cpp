// Rows of the user-interface port's description and settings.
#include <cstring>

#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "camsdk/lens_structs.h"
#include "frame/frame.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

constexpr Availability kPortAnnounced{
    .word = CAMSDK_FIELD(sensor.description.dwGeneralCapsDESC1),
    .mask = GENERALCAPS1_USER_INTERFACE,
    .reason = " Check availability in DESCRIPTION",
};

// Values of width bytes: count of them from telegram offset at, in the
// caller's structure from offset in.
struct Span {
  uint16_t at;
  uint16_t in;
  uint8_t width;
  uint8_t count;
};

// The structure pads for alignment and the telegram does not, so the offsets drift apart: 48 bytes
// from telegram offset 14 end at 62, while from structure offset 16 they end at 64. The last span,
// nine words from 72, ends at 90 and so stays inside the 91-byte answer.
constexpr Span kInfoSpans[] = {
    {4, 4, 2, 3}, {10, 10, 1, 4}, {14, 16, 1, 48}, {62, 64, 4, 1}, {66, 68, 2, 1}, {68, 72, 4, 1}, {72, 76, 2, 9},
};
// Here both offsets agree in each span, because the telegram already falls on aligned places. One
// table serves reading and writing, so a change to it moves both directions together.
constexpr Span kSettingsSpans[] = {
    {4, 4, 2, 1}, {6, 6, 1, 2}, {8, 8, 4, 1}, {12, 12, 1, 2}, {14, 14, 2, 1}, {16, 16, 4, 1}, {20, 20, 2, 4},
};
// Pins the start of each table's last span, so a field inserted or resized before it fails the
// build instead of shifting values silently.
static_assert(offsetof(strUserInterfaceInfo, wInfoWords) == 76 && offsetof(strUserInterfaceSettings, wSettingWords) == 20);

// No span touches bytes 0 to 3 of the structure, so the wSize that the caller set survives the
// copy.
void ToStructure(std::span<const Span> spans, const uint8_t* telegram, void* structure) {
  uint8_t* s = static_cast<uint8_t*>(structure);
  for (const Span& f : spans)
    for (uint16_t i = 0; i < f.count; ++i)
      StoreValue(s + f.in + f.width * i, f.width, tel::GetLe(telegram + f.at + f.width * i, f.width));
}

// The inverse of ToStructure over the same spans. Padding bytes of the structure belong to no span
// and are not sent.
void FromStructure(std::span<const Span> spans, const void* structure, uint8_t* telegram) {
  const uint8_t* s = static_cast<const uint8_t*>(structure);
  for (const Span& f : spans)
    for (uint16_t i = 0; i < f.count; ++i)
      tel::PutLe(telegram + f.at + f.width * i, f.width, LoadValue(s + f.in + f.width * i, f.width));
}

// Argument 0 is the caller's structure, whose wSize must be size.
template <uint16_t Size>
uint32_t CheckSize(Call& call) {
  uint16_t size;
  std::memcpy(&size, call.args[0].out, sizeof size);
  // The match is exact: a structure larger than expected is refused with the same code as a
  // smaller one.
  return size == Size ? 0 : Refuse(call.row.function, "", err::kBufferTooSmall);
}

uint32_t InfoTail(Call& call) {
  ToStructure(kInfoSpans, call.answer, call.args[0].out);
  return 0;
}

uint32_t SettingsTail(Call& call) {
  ToStructure(kSettingsSpans, call.answer, call.args[0].out);
  return 0;
}

uint32_t SetSettingsPrepare(Call& call) {
  // The size check comes first because the copy below reads the structure well past wSize.
  if (const uint32_t refused = CheckSize<sizeof(strUserInterfaceSettings)>(call)) return refused;
  FromStructure(kSettingsSpans, call.args[0].out, call.request);
  return 0;
}

constexpr TelegramField kInterface[] = {{.at = 4, .width = 2, .arg = 1}};

}  // namespace

const CommandRow kGetUserInterfaceInfo{
    .function = "OLK_GetUserInterfaceInfo",
    .code = cmd::GET_USER_INTERFACE_INFO,
    .requestSize = 7,
    .answerSize = 91,
    .request = kInterface,
    .required = 0b1,
    .availability = kPortAnnounced,
    .prepare = CheckSize<sizeof(strUserInterfaceInfo)>,
    .tail = InfoTail,
};

const CommandRow kGetUserInterfaceSettings{
    .function = "OLK_GetUserInterfaceSettings",
    .code = cmd::GET_USER_INTERFACE_SETTINGS,
    .requestSize = 7,
    .answerSize = 29,
    .request = kInterface,
    .required = 0b1,
    .availability = kPortAnnounced,
    .prepare = CheckSize<sizeof(strUserInterfaceSettings)>,
    .tail = SettingsTail,
};

// This row has no request fields: SetSettingsPrepare fills the telegram from the structure, and
// SettingsTail then overwrites that same structure with the values from the camera's answer.
const CommandRow kSetUserInterfaceSettings{
    .function = "OLK_SetUserInterfaceSettings",
    .code = cmd::SET_USER_INTERFACE_SETTINGS,
    .requestSize = 29,
    .answerSize = 29,
    .form = Form::Setter,
    .required = 0b1,
    .availability = kPortAnnounced,
    .prepare = SetSettingsPrepare,
    .tail = SettingsTail,
};

}  // namespace camsdk::rows
