// THREAD_WaitForImage: the camera's image wait thread. It takes the queued
// requests one at a time, holding the named mutex "ImgReqBusy" so that only
// one camera of all processes has a request outstanding, asks the camera for
// the image, waits for the filter driver's events, recovers lost packets by
// resends, copies the image into the caller's buffer, writes the status
// word and sets the caller's event; in safety mode it adapts the camera's
// packet delay to the losses it sees.
//
// One thread per opened camera, started by the open with the camera's entry;
// it owns its state (a WaitThread) and shares with the exports only the
// entry's queues (locked), flags and counters (plain fields). A status word
// gets 0 only for an image copied whole into the caller's buffer.
#pragma once

#include <cstdint>

namespace gige1 {

constexpr uint32_t kErrImageLost = 0x80321090;
constexpr uint32_t kErrBandwidthConflict = 0x80321091;
constexpr uint32_t kErrImageRefused = 0x8032101F;

uint32_t THREAD_WaitForImage(void* entry);

}  // namespace gige1
