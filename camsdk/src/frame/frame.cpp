/*
 * Carries one camera command from its table row to the caller's outputs. RunCommand checks
 * pointers, handle, availability and argument values, then builds the request, exchanges it
 * through CommandChannel and stores the answer in the camera record and the caller's outputs. The
 * Call object carries the row, camera, arguments, request and answer between these steps, so each
 * helper relies on the ones before it. A failed exchange takes a side path: the cached fields get
 * their failure values, and an I/O failure may be followed by a trigger-mode query that lets the
 * command finish with zeros.
 */
#include "frame/frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "camsdk/error_code.h"
#include "log/sdk_log.h"
#include "record/open_cameras.h"
#include "rows/rows.h"
#include "text/pointer_text.h"

namespace camsdk {

namespace {

// f.offset counts bytes from the start of strCamera, so a row can name a record field without
// knowing its type.
uint32_t ReadCache(const strCamera& camera, RecordField f) {
  return LoadValue(reinterpret_cast<const uint8_t*>(&camera) + f.offset, f.width);
}
void WriteCache(strCamera& camera, RecordField f, uint32_t v) {
  StoreValue(reinterpret_cast<uint8_t*>(&camera) + f.offset, f.width, v);
}

// A negative index marks a field or rule without an argument; an index past the list also gives
// null, so callers handle both alike.
const Arg* ArgOf(const Call& call, int8_t index) {
  return index >= 0 && static_cast<size_t>(index) < call.args.size() ? &call.args[index] : nullptr;
}

// Bit i of row.required stands for argument i: 0b101 demands outputs 0 and 2. A required argument
// absent from the list counts as a null pointer.
bool RequiredOutputsGiven(const CommandRow& row, std::span<const Arg> args) {
  for (size_t i = 0; i < 32; ++i) {
    if (!(row.required >> i & 1)) continue;
    if (i >= args.size() || !args[i].out) return false;
  }
  return true;
}

void ClearOutputs(std::span<const Arg> args) {
  for (const Arg& a : args)
    if (a.out) std::memset(a.out, 0, size_t{a.width} * a.count);
}

// The cached fields that the answer refreshes, as a failure leaves them.
void StoreFailureValues(const CommandRow& row, strCamera& camera) {
  for (const TelegramField& f : row.answer)
    if (f.cache.Present()) WriteCache(camera, f.cache, f.value);
}

// A test function takes precedence over the word, and a row with neither is always available. One
// common bit is enough: word 0x4 under mask 0x6 passes.
bool Available(const Availability& a, const strCamera& camera) {
  if (a.test) return a.test(camera);
  if (!a.word.Present()) return true;
  return (ReadCache(camera, a.word) & a.mask) != 0;
}

// True means the value is accepted, although the kinds name what is refused. Above still accepts
// the limit itself; AnyBit with limit 0xC refuses 5, because 5 & 0xC leaves 4. An unlisted kind
// refuses.
bool Passes(const ValueRule& rule, const strCamera& camera, uint32_t value) {
  switch (rule.kind) {
    case ValueRule::Kind::Above:
      return value <= rule.limit;
    case ValueRule::Kind::AnyBit:
      return (value & rule.limit) == 0;
    case ValueRule::Kind::Test:
      return rule.test(camera, value);
  }
  return false;
}

// Without an argument, the row's own constant goes into the telegram.
uint32_t ArgValue(const Call& call, const TelegramField& f) {
  const Arg* a = ArgOf(call, f.arg);
  return a ? a->value : f.value;
}

void BuildRequest(Call& call) {
  const CommandRow& row = call.row;
  os::wire::PutLe32(call.request, tel::HeaderWord(row.code, row.requestSize));
  for (const TelegramField& f : row.request) tel::PutLe(call.request + f.at, f.width, ArgValue(call, f));
}

// The raised time-out is set back whether or not the command succeeded, since it would otherwise
// stay in force for later commands. A closed interface returns before the raise and before
// anything is sent.
uint32_t Exchange(Call& call) {
  const CommandRow& row = call.row;
  strCamera& camera = call.camera;
  if (row.timeoutMs) {
    if (!InterfaceCameraOpen(camera)) return RefuseClosedInterface(row.function);
    (void)SetCommandTimeout(camera, row.timeoutMs);
  }
  const uint32_t result = CommandChannel(camera, call.request, row.requestSize, call.answer, row.answerSize);
  if (row.timeoutMs) (void)SetCommandTimeout(camera, kStandardCommandTimeoutMs);
  return result;
}

// After a failed command: true when the function goes on as after success
// (a resumed I/O failure), false when it returns the error.
bool Resynchronise(Call& call, uint32_t error) {
  if (!ResynchroniseAfter(call.row.function, call.handle, error, call.row.resync)) return false;
  // Zeroing the answer makes StoreSuccess hand out zeros instead of leftovers from the failed
  // exchange; resumed does the same for the cached request values.
  std::memset(call.answer, 0, sizeof call.answer);
  call.resumed = true;
  return true;
}

void StoreSuccess(Call& call) {
  strCamera& camera = call.camera;
  for (const TelegramField& f : call.row.request)
    if (f.cache.Present()) WriteCache(camera, f.cache, call.resumed ? 0 : ArgValue(call, f));
  for (const TelegramField& f : call.row.answer) {
    const uint32_t answered = tel::GetLe(call.answer + f.at, f.width);
    if (f.cache.Present()) WriteCache(camera, f.cache, answered);
    const Arg* a = ArgOf(call, f.arg);
    if (!a || !a->out) continue;
    // With a cached field the output is read back from the record, so the caller gets the value
    // exactly as the record holds it, at the cache field's width.
    const uint32_t v = f.cache.Present() ? ReadCache(camera, f.cache) : answered;
    StoreValue(a->out, a->width, v);
  }
}

}  // namespace

uint32_t Refuse(const char* function, const char* reason, uint32_t code) {
  std::string line = std::string("---") + function;
  if (reason && *reason) line += std::string(" ") + reason;
  line += "\r\n";
  TheLog().Write(static_cast<int32_t>(code), line.c_str());
  return code;
}

bool ResynchroniseAfter(const char* function, const void* handle, uint32_t error, Resync resync) {
  if (resync == Resync::None || !IsIoFailure(error)) return false;
  (void)Refuse(function, "IOFAILURE. Trying GetTriggerMode.", error);
  uint16_t scratch = 0;
  // The trigger-mode value itself is thrown away; only the result counts. A Resumed row goes on
  // unless the query fails with the very same code, so success or a different error both let it
  // continue.
  const uint32_t again = RunCommand(rows::kGetTriggerMode, handle, {Out(&scratch)});
  return resync == Resync::Resumed && again != error;
}

uint32_t RefuseClosedInterface(const char* function) {
  return Refuse(function, "Tried to call function, but handle is invalid.", err::kHandleInvalid);
}

strCamera* CheckedCamera(const void* handle, const char* function) {
  strCamera* camera = CheckHandle(handle);
  if (!camera) (void)Refuse(function, "CheckHandle", err::kHandleInvalid);
  return camera;
}

uint32_t SetCommandTimeout(strCamera& camera, uint32_t ms) {
  const strAPIManager& m = camera.apiManager;
  if (!m.functions.Set_Timeouts) return 0;
  // Only the first member's size is passed on, so the two zeros behind it are not part of the
  // announced record.
  const gige2::TimeoutRecord timeouts{ms, 0, 0};
  return m.functions.Set_Timeouts(m.hIfCamera, &timeouts, sizeof timeouts.commandMs);
}

// Getters check and clear their outputs before the handle check, so an invalid handle still leaves
// zeros behind; setters check the handle first and clear nothing. Keep this order, because it
// decides which refusal is reported when several apply.
uint32_t RunCommand(const CommandRow& row, const void* handle, std::span<const Arg> args) {
  if (row.form == Form::Getter) {
    if (!RequiredOutputsGiven(row, args)) return Refuse(row.function, "Check pointer", err::kMemoryInvalid);
    ClearOutputs(args);
  }
  strCamera* camera = CheckedCamera(handle, row.function);
  if (!camera) return err::kHandleInvalid;
  if (row.form == Form::Setter && !RequiredOutputsGiven(row, args))
    return Refuse(row.function, "Check pointer", err::kMemoryInvalid);
  Call call{row, *camera, handle, args};
  // An unavailable option sets the cached answer fields to 0, not to the row's failure values, and
  // sends nothing.
  if (!Available(row.availability, *camera)) {
    for (const TelegramField& f : row.answer)
      if (f.cache.Present()) WriteCache(*camera, f.cache, 0);
    if (!row.availability.reason) return err::kOptionNotAvailable;
    return Refuse(row.function, row.availability.reason, err::kOptionNotAvailable);
  }
  // The first broken rule ends the call. A rule without an argument is tested with 0, which suits
  // tests that look only at the camera.
  for (const ValueRule& rule : row.rules) {
    const Arg* a = ArgOf(call, rule.arg);
    if (Passes(rule, *camera, a ? a->value : 0)) continue;
    if (!rule.reason) return err::kWrongParameter;
    return Refuse(row.function, rule.reason, err::kWrongParameter);
  }
  BuildRequest(call);
  // The hook runs on the finished request, the last point before it is sent; a nonzero return ends
  // the call with the cache untouched.
  if (row.prepare) {
    const uint32_t refused = row.prepare(call);
    if (refused) return refused;
  }
  const uint32_t result = Exchange(call);
  if (result != 0) {
    // Stored before the resynchronisation, so a resumed command overwrites these values with zeros
    // in StoreSuccess.
    if (!row.keepOnFailure) StoreFailureValues(row, *camera);
    if (!Resynchronise(call, result)) return row.failed ? row.failed(call, result) : result;
  }
  StoreSuccess(call);
  // The row's tail runs once cache and outputs are filled, and its result becomes the function's.
  return row.tail ? row.tail(call) : 0;
}

void LogInterfaceResult(const strCamera& camera, const char* function, uint32_t result) {
  SdkLog& log = TheLog();
  if (!log.IsOpen()) return;
  char line[300];
  const std::string handle = PointerText(camera.apiManager.hIfCamera);
  if (result == 0)
    std::snprintf(line, sizeof line, "%s Handle: %s OK %X\r\n", function, handle.c_str(), result);
  else
    std::snprintf(line, sizeof line, "%s Handle: %s ---Error %X\r\n\r\n", function, handle.c_str(), result);
  log.Write(static_cast<int32_t>(result), line);
}

}  // namespace camsdk
