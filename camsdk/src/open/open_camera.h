// Opening and closing cameras: the open procedure with its interface scan,
// the camera-number allocation, the open word and parameters built from the
// caller's open record, the post-open initialisation, the close and the
// library reset.
//
// Process-wide state (the scan position, the last "no camera" failure, the
// tried tables) is unguarded: opens, closes and resets run on one thread at
// a time.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

struct OpenRecord;

namespace camsdk {

struct strCamera;

// Numbers the tried tables and the allocation cover.
constexpr uint16_t kCameraNumbersPerInterface = 20;
// hIfCamera of a camera whose interface handle is known to be invalid.
inline const gige2::CameraHandle kInvalidIfCamera = reinterpret_cast<gige2::CameraHandle>(~uintptr_t{0});

// open_camera: *handle gets the record of the opened camera. A handle that
// holds an open record reopens that record in place.
uint32_t OpenCamera(void** handle, OpenRecord* open);

// The lowest number 0..19 that no open camera of interface uses and that is
// not marked tried there; kCameraNumbersPerInterface when there is none.
uint16_t AllocateCameraNumber(int interface);

// The open word for camera number; withFlags adds the Open_Cam_Ext flags.
gige2::OpenWord BuildOpenWord(const OpenRecord& open, uint16_t number, bool withFlags);
gige2::OpenParams BuildOpenParams(const OpenRecord& open);

// after_open_init: the camera's type and name, the command time-out and the
// closing log lines; full is clear for a reset to the defaults.
uint32_t AfterOpenInit(strCamera* camera, bool full);

// OLK_CloseCamera's work on a record the handle check accepted.
uint32_t CloseCamera(strCamera* camera);

// OLK_ResetLib's work; ask puts the question when cameras are open.
void ResetLibrary(bool ask);

// The scan position, the last "no camera" failure and the tried tables back
// to their start.
void ResetOpenState();
// Where the next scanning open starts.
int ScanPosition();
// A close moves the scan position back to its camera's interface.
void ResetScanPositionTo(uint16_t interface);

// Closes every lens object and every open camera at process detach.
void CloseAllAtDetach();

}  // namespace camsdk
