// Exports: the modulation (FLIM) functions. The words' meaning is the
// camera's: they pass through unchanged, in argument order.
#define CAMSDK_EXPORT __attribute__((visibility("default")))
#include "camsdk/camera_api.h"
#include "frame/frame.h"
#include "rows/rows.h"

using camsdk::In;
using camsdk::Out;
using camsdk::RunCommand;
namespace rows = camsdk::rows;

// Runs one camera command per call: RunCommand gets the command's row, the handle and a braced
// list of arguments. In wraps a value that is sent, Out wraps a pointer through which an answer
// comes back. Because neighbouring entries have the same type, two swapped entries would still
// compile and would silently exchange their values, so the order in each list has to be kept.
CAMSDK_FN OLK_GetFlimModulationParameter(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3) {
  return RunCommand(rows::kGetFlimModulationParameter, handle, {Out(w0), Out(w1), Out(w2), Out(w3)});
}

// Takes by value, in the same order, the four words that the getter returns through pointers, so a
// caller can read all four, change one and pass the rest back.
CAMSDK_FN OLK_SetFlimModulationParameter(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
  return RunCommand(rows::kSetFlimModulationParameter, handle, {In(w0), In(w1), In(w2), In(w3)});
}

CAMSDK_FN OLK_GetFlimPhaseSequenceParameter(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3,
                                            uint16_t* w4, uint16_t* w5) {
  return RunCommand(rows::kGetFlimPhaseSequenceParameter, handle,
                    {Out(w0), Out(w1), Out(w2), Out(w3), Out(w4), Out(w5)});
}

// Same order as the getter's six pointers; a change to one list has to be made in the other as
// well, or a value read as w4 would be written back in another place.
CAMSDK_FN OLK_SetFlimPhaseSequenceParameter(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3,
                                            uint16_t w4, uint16_t w5) {
  return RunCommand(rows::kSetFlimPhaseSequenceParameter, handle, {In(w0), In(w1), In(w2), In(w3), In(w4), In(w5)});
}

CAMSDK_FN OLK_GetFlimImageProcessingFlow(void* handle, uint16_t* w0, uint16_t* w1, uint16_t* w2, uint16_t* w3,
                                         uint16_t* w4, uint16_t* w5, uint16_t* w6, uint16_t* w7, uint16_t* w8,
                                         uint16_t* w9) {
  return RunCommand(rows::kGetFlimImageProcessingFlow, handle,
                    {Out(w0), Out(w1), Out(w2), Out(w3), Out(w4), Out(w5), Out(w6), Out(w7), Out(w8), Out(w9)});
}

// All ten words go out in one command, so a caller who wants to change just one has to supply the
// other nine too, for instance from the getter.
CAMSDK_FN OLK_SetFlimImageProcessingFlow(void* handle, uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4,
                                         uint16_t w5, uint16_t w6, uint16_t w7, uint16_t w8, uint16_t w9) {
  return RunCommand(rows::kSetFlimImageProcessingFlow, handle,
                    {In(w0), In(w1), In(w2), In(w3), In(w4), In(w5), In(w6), In(w7), In(w8), In(w9)});
}

// A single 32-bit value, where the calls above work with 16-bit words.
CAMSDK_FN OLK_GetFlimMasterModulationFrequency(void* handle, uint32_t* value) {
  return RunCommand(rows::kGetFlimMasterModulationFrequency, handle, {Out(value)});
}

CAMSDK_FN OLK_SetFlimMasterModulationFrequency(void* handle, uint32_t value) {
  return RunCommand(rows::kSetFlimMasterModulationFrequency, handle, {In(value)});
}

CAMSDK_FN OLK_GetFlimRelativePhase(void* handle, uint32_t* value) {
  return RunCommand(rows::kGetFlimRelativePhase, handle, {Out(value)});
}

CAMSDK_FN OLK_SetFlimRelativePhase(void* handle, uint32_t value) {
  return RunCommand(rows::kSetFlimRelativePhase, handle, {In(value)});
}
