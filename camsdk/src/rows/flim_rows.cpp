// Rows of the modulation (FLIM) functions: pass-through getters and setters
// without cache or checks. Their values follow each other from telegram
// offset 4 in the order of the function's arguments.
#include <array>

#include "camsdk/command_codes.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// count values of width bytes, value n at 4 + n * width from argument n.
template <size_t count, uint8_t width>
constexpr std::array<TelegramField, count> Consecutive() {
  // Value-initialised, so the members not named below keep their defaults. For count 4 and width 2
  // the offsets come out as 4, 6, 8 and 10, with arguments 0 to 3.
  std::array<TelegramField, count> fields{};
  for (size_t i = 0; i < count; ++i)
    fields[i] = {
        .at = static_cast<uint16_t>(tel::kParamOffset + width * i), .width = width, .arg = static_cast<int8_t>(i)};
  return fields;
}

// These tables have static storage, so the spans passed to the builders below stay valid. Getter
// and setter of a function share one table and cannot drift apart in layout.
constexpr auto kModulation = Consecutive<4, 2>();
constexpr auto kPhaseSequence = Consecutive<6, 2>();
constexpr auto kProcessingFlow = Consecutive<10, 2>();
constexpr auto kOneValue = Consecutive<1, 4>();

// Takes the width from the first field, so the span must not be empty and its fields must share
// one width. Six 2-byte values add 12 bytes to kMinSize.
constexpr uint16_t SizeOf(std::span<const TelegramField> fields) {
  return static_cast<uint16_t>(tel::kMinSize + fields.size() * fields[0].width);
}

// required: the number of leading outputs that must be given.
constexpr CommandRow Getter(const char* function, uint16_t code, std::span<const TelegramField> fields,
                            uint32_t required) {
  // The count becomes a mask with one bit per argument: 4 gives (1 << 4) - 1 = 0b1111, arguments 0
  // to 3. For the phase sequence that leaves the last two of its six outputs optional.
  return CommandRow{
      .function = function,
      .code = code,
      .requestSize = tel::kMinSize,
      .answerSize = SizeOf(fields),
      .answer = fields,
      .required = (1u << required) - 1,
  };
}

// Request and answer have the same length, but the answer gets no field table, so nothing from it
// is stored through fields.
constexpr CommandRow Setter(const char* function, uint16_t code, std::span<const TelegramField> fields) {
  return CommandRow{
      .function = function,
      .code = code,
      .requestSize = SizeOf(fields),
      .answerSize = SizeOf(fields),
      .form = Form::Setter,
      .request = fields,
  };
}

}  // namespace

const CommandRow kGetFlimModulationParameter =
    Getter("OLK_GetFlimModulationParameter", cmd::GET_FLIM_MODULATION_PARAMS, kModulation, 2);
const CommandRow kSetFlimModulationParameter =
    Setter("OLK_SetFlimModulationParameter", cmd::SET_FLIM_MODULATION_PARAMS, kModulation);
const CommandRow kGetFlimPhaseSequenceParameter =
    Getter("OLK_GetFlimPhaseSequenceParameter", cmd::GET_FLIM_PHASE_SEQUENCE_PARAMS, kPhaseSequence, 4);
const CommandRow kSetFlimPhaseSequenceParameter =
    Setter("OLK_SetFlimPhaseSequenceParameter", cmd::SET_FLIM_PHASE_SEQUENCE_PARAMS, kPhaseSequence);
const CommandRow kGetFlimImageProcessingFlow =
    Getter("OLK_GetFlimImageProcessingFlow", cmd::GET_FLIM_IMAGE_PROCESSING_FLOW, kProcessingFlow, 6);
const CommandRow kSetFlimImageProcessingFlow =
    Setter("OLK_SetFlimImageProcessingFlow", cmd::SET_FLIM_IMAGE_PROCESSING_FLOW, kProcessingFlow);
const CommandRow kGetFlimMasterModulationFrequency =
    Getter("OLK_GetFlimMasterModulationFrequency", cmd::GET_FLIM_MASTER_MODULATION_FREQUENCY, kOneValue, 1);
const CommandRow kSetFlimMasterModulationFrequency =
    Setter("OLK_SetFlimMasterModulationFrequency", cmd::SET_FLIM_MASTER_MODULATION_FREQUENCY, kOneValue);
const CommandRow kGetFlimRelativePhase = Getter("OLK_GetFlimRelativePhase", cmd::GET_FLIM_RELATIVE_PHASE, kOneValue, 1);
const CommandRow kSetFlimRelativePhase = Setter("OLK_SetFlimRelativePhase", cmd::SET_FLIM_RELATIVE_PHASE, kOneValue);

}  // namespace camsdk::rows
