// The open-camera list: the record of every camera that is open in this
// process, newest first, from the moment the interface library opened the
// camera until its close. Nothing else holds camera records. The camera
// functions accept a handle only when CheckHandle finds it here.
//
// The list takes a lock of its own, so that a lookup on one thread and an
// open on another never see a half-linked node; the records themselves are
// not guarded.
#pragma once

#include <cstddef>
#include <vector>

namespace camsdk {

struct strCamera;

// Links camera in at the front.
void AddOpenCamera(strCamera* camera);
// Unlinks camera; false when it is not in the list.
bool RemoveOpenCamera(const strCamera* camera);
size_t OpenCameraCount();
// The newest record; null when no camera is open.
strCamera* FirstOpenCamera();
// Every open record, newest first.
std::vector<strCamera*> OpenCameras();

// The record whose address handle is, when it is in the list. Otherwise
// writes "---CheckHandle error! Handle 0x%p is invalid!\r\n" to the log with
// 0xA00A3002 and returns null. handle is only compared, never dereferenced.
strCamera* CheckHandle(const void* handle);

}  // namespace camsdk
