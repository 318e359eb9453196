/*
 * Drives a lens adapter on a camera's user-interface port with short text commands and keeps what
 * it reports in a record per handle. Initialising sets up the port, resets the adapter, reads the
 * lens's identity and ranges and builds the F-number table; the aperture and focus functions work
 * on that record and refuse while no lens is marked present. Commands pass through Send to
 * SendBirgerCommand, which adds the line end, uses the port and has the reply parsed when the
 * caller wants data. A handle stays in the list until it is closed or an initialisation with it
 * fails.
 */
#include "lens/lens_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "lens/birger_reply.h"
#include "log/sdk_log.h"
#include "record/camera_record.h"
#include "record/open_cameras.h"
#include "text/pointer_text.h"
#include "user_interface/user_interface.h"

namespace camsdk {

namespace {

constexpr char kInit[] = "OLK_InitLensControl";
constexpr uint16_t kLines = 3;
constexpr uint16_t kFocusLines = 6;  // "gs"
constexpr uint16_t kShortLines = 2;  // the reset and the focus move
constexpr uint16_t kReceiveBytes = 100;
constexpr char kLineEnds[] = "\r\r\r\r\r\r\r\r\r\r";
// Kept in the camera's record and not in the lens object, so it outlasts an object that a failed
// initialisation destroys; the next InitLensControl reads it and takes the retry path.
constexpr uint16_t kNoLensBit = 0x0001;  // of the camera's wLensControl
constexpr int32_t kFocusMax = 0x3FFF;
constexpr uint32_t kManualFocusBit = 0x20;  // of the seventh "gs" value
constexpr double kStepFactor = 1.0909007;

// The lens-control object with its blocks, as one allocation.
struct LensObject {
  // The address of this member is the handle that callers hold and Find compares. Create points it
  // at the sibling blocks of the same allocation, so an object must not be copied or moved while
  // in use.
  strLensControl control{};
  strUserInterfaceInfo info{};
  strUserInterfaceSettings settings{};
  strLens lens{};
  LensObject* next = nullptr;
};

// The process-wide list, newest first. A plain pointer, so that it is still
// there when the library is unloaded at process exit.
LensObject* g_lenses = nullptr;

LensObject* Find(const void* handle) {
  for (LensObject* o = g_lenses; o; o = o->next)
    if (&o->control == handle) return o;
  return nullptr;
}

LensObject* Create(const void* camera) {
  auto* o = new LensObject;
  o->control.wSize = sizeof o->control;
  o->control.pstrUserInterfaceInfo = &o->info;
  o->control.pstrUserInterfaceSettings = &o->settings;
  o->control.pstrLens = &o->lens;
  o->control.hCamera = const_cast<void*>(camera);
  o->info.wSize = sizeof o->info;
  o->settings.wSize = sizeof o->settings;
  o->lens.wSize = sizeof o->lens;
  o->next = g_lenses;
  g_lenses = o;
  return o;
}

// Walking the links rather than the objects lets the newest entry be unlinked like any other.
// Unlinking comes before the wipe, because the wipe also clears next and would cut off the older
// entries.
void Destroy(LensObject* o) {
  for (LensObject** link = &g_lenses; *link; link = &(*link)->next)
    if (*link == o) {
      *link = o->next;
      break;
    }
  *o = LensObject{};
  delete o;
}

// A lens function's object: in the list, with a lens, and (aperture) with
// aperture control; null after the refusal, whose code is in *refused.
LensObject* CheckedLens(const void* handle, const char* function, bool aperture, uint32_t* refused) {
  LensObject* o = Find(handle);
  if (!o) {
    *refused = Refuse(function, "CheckHandle", err::kHandleInvalid);
    return nullptr;
  }
  // Initialise sets this flag. A new object whose initialisation found no lens therefore has a
  // valid handle, yet its aperture and focus calls end here without any traffic to the adapter.
  if (!(o->lens.dwLensFlags & kLensFlagLensPresent)) {
    *refused = Refuse("CheckLensePresence", " Check availability of lens.", err::kOptionNotAvailable);
    return nullptr;
  }
  if (aperture && (o->lens.dwLensFlags & kLensFlagNoAperture)) {
    *refused = Refuse("CheckAperturePresence", " Check availability of aperture control.", err::kOptionNotAvailable);
    return nullptr;
  }
  return o;
}

uint32_t Send(LensObject* o, strBirgerData* data, const char* command, uint16_t lines = kLines,
              uint32_t waitMs = kCommandMs) {
  return SendBirgerCommand(&o->control, data, command, lines, waitMs);
}

// The F-number of the table entry of step, within the table.
uint32_t TableEntry(const strLens& l, uint32_t step) {
  // Entry dwApertureSteps is itself valid and holds dwFMax: with 20 steps, a step of 25 reads
  // entry 20.
  return l.dwFNumberTable[std::min(step, std::min<uint32_t>(l.dwApertureSteps, kMaxApertureSteps))];
}

// The count is capped because it also serves as the index of the last table entry: 60 reported
// steps are stored as 49, and entry 49 then takes dwFMax.
uint32_t StoreSteps(strLens& l, uint32_t fMin, uint32_t steps, uint32_t fMax) {
  l.dwFMin = fMin;
  l.dwApertureSteps = std::min<uint32_t>(steps, kMaxApertureSteps);
  l.dwFMax = fMax;
  return 0;
}

// "lc": a different lens (focal length or smallest F-number) rebuilds the
// table and sets the status bit.
uint32_t CheckLensChange(LensObject* o, uint32_t* status) {
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "lc")) return r;
  strLens& l = o->lens;
  // These two values stand for the lens's identity. When both match, the stored range and table
  // are kept and the rest of the reply is ignored.
  if (d.dwData[0] == l.dwLensFocalLength && d.dwData[1] == l.dwFMin) return 0;
  l.dwLensFocalLength = d.dwData[0];
  StoreSteps(l, d.dwData[1], d.dwData[2], d.dwData[3]);
  BuildFNumberTable(&l);
  *status |= kLensStatusNewLens;
  return 0;
}

// "gs": focus position, focal length and the focus switch.
uint32_t ReadFocus(LensObject* o, uint32_t* status) {
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "gs", kFocusLines)) return r;
  strLens& l = o->lens;
  // Only the current position is stored. lFocusLast is left alone, so that SetLensFocus can still
  // compare with the position its previous successful call ended on.
  l.lFocusPos = d.lData[0];
  l.dwFocalLength = static_cast<uint32_t>(d.lData[2]);
  // Each successful read refreshes the switch state both ways: 0x30 in the seventh value sets the
  // flag, 0x10 clears it.
  if (static_cast<uint32_t>(d.lData[6]) & kManualFocusBit) {
    l.dwLensFlags |= kLensFlagManualFocus;
    *status |= kLensStatusManualFocus;
  } else {
    l.dwLensFlags &= ~kLensFlagManualFocus;
  }
  return 0;
}

// ------------------------------------------------------------ initialisation steps

// The port's settings written as the adapter needs them.
uint32_t SetUpPort(const void* camera, LensObject* o) {
  (void)GetUserInterfaceInfo(camera, o->info.wInterfaceID, &o->info);
  // A failed info call is let pass, but the settings must be read before two of their bytes are
  // changed, since the whole structure is written back.
  if (const uint32_t r = GetUserInterfaceSettings(camera, o->info.wInterfaceID, &o->settings)) return r;
  strUserInterfaceSettings& s = o->settings;
  s.ucSettingByte[0] = 1;
  if (const uint32_t r = SetUserInterfaceSettings(camera, &s)) return r;
  s.ucSettingByte[1] = 3;
  if (const uint32_t r = SetUserInterfaceSettings(camera, &s)) return r;
  s.ucSettingByte[0] = 1;
  s.ucSettingByte[1] = 3;
  if (const uint32_t r = SetUserInterfaceSettings(camera, &s)) return r;
  PortSleep(kSettleMs);
  return 0;
}

// Versions, serial number and lens text, then the aperture learned.
uint32_t ReadIdentity(LensObject* o, bool retried) {
  strLens& l = o->lens;
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "hv")) return r;
  l.wHardwareVersion = d.wData[0];
  if (const uint32_t r = Send(o, &d, "bv")) return r;
  l.wBootVersion = d.wData[0];
  if (const uint32_t r = Send(o, &d, "sn")) return r;
  l.wSerialNumber = static_cast<uint16_t>(d.dwData[0]);
  if (const uint32_t r = Send(o, &d, "lv")) return r;
  // The length is capped one short of the destination, which leaves room for the terminator when
  // the reply's text is longer.
  const size_t n = strnlen(d.szText, sizeof l.szLensText - 1);
  std::memcpy(l.szLensText, d.szText, n);
  l.szLensText[n] = '\0';
  if (retried) PortSleep(kRetryMs);
  // This command gets the longer kLearnMs wait. Its failure ends the initialisation, so the flag
  // below is set only after a successful run.
  if (const uint32_t r = Send(o, &d, "la", kLines, kLearnMs)) return r;
  l.dwLensFlags |= kLensFlagApertureLearned;
  return 0;
}

// Aperture range, aperture control, zoom, the F-number table and the focus.
uint32_t ReadLens(LensObject* o) {
  strLens& l = o->lens;
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "da")) return r;
  StoreSteps(l, d.dwData[0], d.dwData[1], d.dwData[2]);
  // The one command here whose failure does not end the initialisation: focus stays usable, and
  // the flag makes CheckedLens refuse the aperture functions.
  if (const uint32_t r = Send(o, &d, "in")) {
    l.dwLensFlags |= kLensFlagNoAperture;
    TheLog().Write(static_cast<int32_t>(r),
                   "---CheckAperturePresence  Command 'in' returned an error. No aperture control possible.\r\n");
  }
  if (const uint32_t r = Send(o, &d, "dz")) return r;
  l.dwZoomMin = d.dwData[0];
  l.dwZoomMax = d.dwData[1];
  if (const uint32_t r = Send(o, &d, "lc")) return r;
  // The range already came from "da". The focal length has to be stored as well, because
  // CheckLensChange later compares against it.
  l.dwLensFocalLength = d.dwData[0];
  BuildFNumberTable(&l);
  uint32_t status = 0;
  if (const uint32_t r = ReadFocus(o, &status)) return r;
  l.lFocusMin = 0;
  l.lFocusMax = kFocusMax;
  if (status & kLensStatusManualFocus)
    TheLog().Write(0, "---CheckManualFocus  Focus is switched to manual. Please switch focus switch to AF!\r\n");
  return 0;
}

// The steps after the reset; 0 also when no lens is there.
uint32_t Initialise(strCamera& camera, LensObject* o, bool retried) {
  PortSleep(kAfterResetMs);
  strLens& l = o->lens;
  strBirgerData d{};
  // The values of this reply are not used, only its failure counts; "lp" then tells whether a lens
  // is there.
  if (const uint32_t r = Send(o, &d, "ll")) return r;
  if (const uint32_t r = Send(o, &d, "lp")) return r;
  if (d.wData[0] != 1) {
    l.dwLensFlags |= kLensFlagNoLens;
    camera.apiManager.wLensControl |= kNoLensBit;
    return 0;
  }
  // Set when this object was kept from an earlier initialisation that found no lens. The lens has
  // appeared since, so it gets the long wait before it is asked anything.
  if (l.dwLensFlags & kLensFlagNoLens) {
    l.dwLensFlags &= ~(kLensFlagLensPresent | kLensFlagNoLens);
    PortSleep(kLensBackMs);
  }
  l.dwLensFlags |= kLensFlagLensPresent;
  if (const uint32_t r = ReadIdentity(o, retried)) return r;
  if (const uint32_t r = ReadLens(o)) return r;
  // On the retry path "la" runs a second time, now that the range and focus have been read.
  if (retried) {
    if (const uint32_t r = Send(o, &d, "la", kLines, kLearnMs)) return r;
  }
  if (TheLog().IsOpen())
    LogF(0, "***OLK_InitLensControl Lens Handle: %s Camera Handle: %s\r\n", PointerText(&o->control).c_str(),
         PointerText(camera.apiManager.hIfCamera).c_str());
  // Counts only full initialisations with a lens. The camera's bit is likewise cleared only here,
  // so a failure in any earlier step leaves the next attempt on the retry path.
  ++l.dwInitCount;
  camera.apiManager.wLensControl &= static_cast<uint16_t>(~kNoLensBit);
  return 0;
}

}  // namespace

uint32_t SendBirgerCommand(const void* lens, strBirgerData* data, const char* command, uint16_t lines,
                           uint32_t waitMs) {
  LensObject* o = Find(lens);
  if (!o) return Refuse("OLK_SendBirgerCommand", "CheckHandle", err::kHandleInvalid);
  if (!command) return Refuse("OLK_SendBirgerCommand", "Check pointer", err::kMemoryInvalid);
  // The carriage return is added here, so callers pass the bare command. The length is capped
  // before it is narrowed to 16 bits; otherwise 65537 bytes would be passed on as 1.
  const std::string sent = std::string(command) + "\r";
  // A longer command is refused by the port, whatever its length.
  const auto length = static_cast<uint16_t>(std::min<size_t>(sent.size(), kPortDataMax + 1u));
  // One zeroed byte more than the capacity given to the port, so that a full reply of 100 bytes
  // still ends in a terminator for the parser.
  uint8_t reply[kReceiveBytes + 1] = {};
  uint16_t capacity = kReceiveBytes;
  const uint32_t result = UserInterfaceCommand(o->control.hCamera, o->info.wInterfaceID, waitMs,
                                               reinterpret_cast<const uint8_t*>(sent.data()),
                                               length, reply, &capacity, kLineEnds, lines);
  // With null data the reply is not parsed, so the result speaks for the port exchange only and an
  // "ERR" status in the text is not reported.
  if (result != 0 || !data) return result;
  return ParseBirgerReply(reinterpret_cast<const char*>(reply), data);
}

uint32_t InitLensControl(const void* cameraHandle, void** lens) {
  if (!lens) return Refuse(kInit, "Check pointer", err::kMemoryInvalid);
  strCamera* camera = CheckedCamera(cameraHandle, kInit);
  if (!camera) return err::kHandleInvalid;
  if (!(camera->sensor.description.dwGeneralCapsDESC1 & GENERALCAPS1_USER_INTERFACE))
    return Refuse(kInit, " Check availability in DESCRIPTION", err::kOptionNotAvailable);
  // *lens is read as well as written: a handle still in the list is initialised again with its
  // record and count kept, and any other value leads to a new object.
  LensObject* o = Find(*lens);
  if (!o) o = Create(cameraHandle);
  o->control.hCamera = const_cast<void*>(cameraHandle);
  *lens = &o->control;
  // Read before the reset and Initialise, since both can change the bit.
  const bool retried = (camera->apiManager.wLensControl & kNoLensBit) != 0;
  uint32_t result = SetUpPort(cameraHandle, o);
  if (result == 0) {
    result = Send(o, nullptr, "rm1,0", kShortLines);
    // A port failure at the reset is remembered like a missing lens, so the next attempt waits
    // longer and repeats "la".
    if (result != 0) camera->apiManager.wLensControl |= kNoLensBit;
  }
  if (result == 0) result = Initialise(*camera, o, retried);
  if (result == 0) return 0;
  // This also destroys an object that came in through *lens from an earlier success, so every copy
  // of that handle becomes invalid.
  Destroy(o);
  *lens = nullptr;
  return result;
}

uint32_t CloseLensControl(const void* lens) {
  LensObject* o = Find(lens);
  if (!o) return Refuse("OLK_CloseLensControl", "CheckHandle", err::kHandleInvalid);
  Destroy(o);
  if (TheLog().IsOpen()) LogF(0, "***OLK_CloseLensControl Lens Handle: %s\r\n", PointerText(lens).c_str());
  return 0;
}

uint32_t CleanupLensControl() {
  uint32_t first = 0;
  // Each pass closes the head of the list, which unlinks it, so the loop ends once the list is
  // empty.
  while (g_lenses) {
    const uint32_t r = CloseLensControl(&g_lenses->control);
    if (first == 0) first = r;
  }
  if (TheLog().IsOpen()) TheLog().Write(static_cast<int32_t>(first), "***OLK_CleanupLensControl done!\r\n");
  return first;
}

bool LensObjectsExist() { return g_lenses != nullptr; }

void BuildFNumberTable(strLens* l) {
  const uint32_t steps = std::min<uint32_t>(l->dwApertureSteps, kMaxApertureSteps);
  // F-numbers are held in tenths. With zero steps, entry 0 is written here and then replaced by
  // dwFMax below.
  l->dwFNumberTable[0] = l->dwFMin;
  double a = l->dwFMin;
  const struct {
    double low, high, value;
  } kSnaps[] = {{19, 21, 20}, {39, 41, 40}, {79, 81, 80}, {159, 161, 160}, {319, 321, 320}};
  for (uint32_t s = 1; s < steps; ++s) {
    // The running value stays a fraction and only the stored entry is cut to an integer, so
    // rounding does not add up. From 28 it runs 30.5, 33.3, 36.4, 39.7; the last is snapped to 40,
    // and the entries are 30, 33, 36, 40. Later entries continue from the snapped value.
    a *= kStepFactor;
    for (const auto& snap : kSnaps)
      if (a >= snap.low && a <= snap.high) a = snap.value;
    l->dwFNumberTable[s] = static_cast<uint32_t>(a);
  }
  // The last entry is the reported maximum, not a computed value, so the table ends exactly on it.
  l->dwFNumberTable[steps] = l->dwFMax;
  std::string text;
  char entry[32];
  for (uint32_t s = 0; s <= steps; ++s) {
    std::snprintf(entry, sizeof entry, s < steps ? "%4.1f, " : "%4.1f\r\n", l->dwFNumberTable[s] / 10.0);
    text += entry;
  }
  TheLog().Write(0, text.c_str());
}

// ------------------------------------------------------------ aperture and focus

uint32_t GetAperture(const void* lens, uint16_t* step, uint32_t* status) {
  // *step shows how far the call came: 0 after a refusal by CheckedLens, the last step set when
  // the exchange fails, the step just read on success.
  if (!step) return Refuse("OLK_GetAperture", "Check pointer", err::kMemoryInvalid);
  *step = 0;
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_GetAperture", true, &refused);
  if (!o) return refused;
  *step = o->lens.wApertureStepLast;
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "pa")) return r;
  o->lens.wApertureStep = d.wData[0];
  *step = o->lens.wApertureStep;
  return 0;
}

uint32_t SetAperture(const void* lens, uint16_t* step, uint32_t flags, uint32_t* status) {
  if (!step) return Refuse("OLK_SetAperture", "Check pointer", err::kMemoryInvalid);
  uint32_t bits = 0;
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_SetAperture", true, &refused);
  if (!o) return refused;
  char command[16];
  std::snprintf(command, sizeof command, (flags & kLensRelative) ? "mn%d" : "ma%d", *step);
  if (const uint32_t r = Send(o, nullptr, command)) return r;
  // The move's own reply is not parsed, so the step is read back; *step returns what the adapter
  // reports and not what was asked for.
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "pa")) return r;
  strLens& l = o->lens;
  l.wApertureStep = d.wData[0];
  // Compared with the last step set, which GetAperture does not touch: after setting 5 and then
  // reading 7, setting 7 still counts as a change.
  if (l.wApertureStep != l.wApertureStepLast) bits |= kLensStatusChanged;
  *step = l.wApertureStep;
  l.wApertureStepLast = l.wApertureStep;
  l.dwFNumber = d.wData[1];
  if (status) *status = bits;
  return 0;
}

uint32_t GetApertureF(const void* lens, uint32_t* fNumber, uint16_t* step, uint32_t* status) {
  if (!fNumber || !step) return Refuse("OLK_GetApertureF", "Check pointer", err::kMemoryInvalid);
  *fNumber = 0;
  *step = 0;
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_GetApertureF", true, &refused);
  if (!o) return refused;
  // The stored values go out first, so a caller whose exchange fails still gets the last known
  // aperture.
  strLens& l = o->lens;
  *fNumber = l.dwFNumber;
  *step = l.wApertureStepLast;
  strBirgerData d{};
  if (const uint32_t r = Send(o, &d, "pa")) return r;
  l.wApertureStep = d.wData[0];
  l.dwFNumber = d.wData[1];
  uint32_t bits = 0;
  // Must come before the table is read, as a different lens rebuilds it.
  if (const uint32_t r = CheckLensChange(o, &bits)) return r;
  *fNumber = TableEntry(l, l.wApertureStep);
  *step = l.wApertureStep;
  if (status) *status = bits;
  return 0;
}

uint32_t SetApertureF(const void* lens, uint32_t* fNumber, uint32_t* status) {
  if (!fNumber) return Refuse("OLK_SetApertureF", "Check pointer", err::kMemoryInvalid);
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_SetApertureF", true, &refused);
  if (!o) return refused;
  strLens& l = o->lens;
  const uint32_t last = std::min<uint32_t>(l.dwApertureSteps, kMaxApertureSteps);
  const uint32_t* table = l.dwFNumberTable;
  // Only exact table values are accepted, in tenths. If the table starts 28, 30, 33, 36, 40, then
  // 40 is found at index 4 and sent as "ma4", while 29 is refused.
  const uint32_t* found = std::find(table, table + last + 1, *fNumber);
  if (found == table + last + 1) {
    LogF(static_cast<int32_t>(err::kWrongParameter), "---OLK_SetApertureF: Aperture value %d not found in list.\r\n",
         static_cast<int>(*fNumber));
    return err::kWrongParameter;
  }
  const uint16_t step = static_cast<uint16_t>(found - table);
  char command[16];
  std::snprintf(command, sizeof command, "ma%d", step);
  if (const uint32_t r = Send(o, nullptr, command)) return r;
  uint32_t bits = 0;
  // The value was looked up in the table as it stood before the move. If the lens turns out to be
  // a different one, *fNumber is replaced from the rebuilt table.
  if (const uint32_t r = CheckLensChange(o, &bits)) return r;
  l.dwFNumber = *fNumber;
  l.wApertureStep = step;
  if (step != l.wApertureStepLast) bits |= kLensStatusChanged;
  l.wApertureStepLast = step;
  *fNumber = TableEntry(l, step);
  if (status) *status = bits;
  return 0;
}

uint32_t GetLensFocus(const void* lens, int32_t* focus, uint32_t* status) {
  if (!focus) return Refuse("OLK_GetFocus", "Check pointer", err::kMemoryInvalid);
  *focus = 0;
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_GetFocus", false, &refused);
  if (!o) return refused;
  *focus = o->lens.lFocusPos;
  uint32_t bits = 0;
  if (const uint32_t r = ReadFocus(o, &bits)) return r;
  *focus = o->lens.lFocusPos;
  if (status) *status = bits;
  return 0;
}

uint32_t SetLensFocus(const void* lens, int32_t* focus, uint32_t flags, uint32_t* status) {
  if (!focus) return Refuse("OLK_SetFocus", "Check pointer", err::kMemoryInvalid);
  if (status) *status = 0;
  uint32_t refused = 0;
  LensObject* o = CheckedLens(lens, "OLK_SetFocus", false, &refused);
  if (!o) return refused;
  strLens& l = o->lens;
  // This flag is as old as the last "gs" reply. After the switch is moved back to AF, GetLensFocus
  // or a new initialisation has to read it before a move is accepted.
  if (l.dwLensFlags & kLensFlagManualFocus)
    return Refuse("CheckManualFocus", " Check availability of focus control.", err::kOptionNotAvailable);
  // 64 bits keep a relative move from overflowing before it is clamped. The base is the position
  // stored by the last successful call of this function.
  int64_t value = *focus;
  if (flags & kLensRelative) value += l.lFocusLast;
  if (value > l.lFocusMax) {
    value = l.lFocusMax;
    TheLog().Write(0, "---OLK_SetFocus Value exceeds range: Set to lFocusMax\r\n");
  } else if (value < l.lFocusMin) {
    value = l.lFocusMin;
    TheLog().Write(0, "---OLK_SetFocus Value exceeds range: Set to lFocusMin\r\n");
  }
  const auto v = static_cast<uint32_t>(value);
  char command[16];
  // The position goes out as four hex digits, followed by the XOR of those digits as a check
  // digit: 0x1234 gives "eh1234,4", and 0x3FFF gives "eh3fff,c". The clamp above keeps the value
  // within four digits.
  std::snprintf(command, sizeof command, "eh%04x,%x", v, (v ^ v >> 4 ^ v >> 8 ^ v >> 12) & 0xF);
  if (const uint32_t r = Send(o, nullptr, command, kShortLines)) return r;
  uint32_t bits = 0;
  // The position reached is read back, and the status bits and *focus follow it, not the request.
  if (const uint32_t r = ReadFocus(o, &bits)) return r;
  if (l.lFocusPos == 0 || l.lFocusPos == kFocusMax) bits |= kLensStatusFocusAtEnd;
  if (l.lFocusPos != l.lFocusLast) bits |= kLensStatusChanged;
  *focus = l.lFocusPos;
  l.lFocusLast = l.lFocusPos;
  if (status) *status = bits;
  return 0;
}

}  // namespace camsdk
