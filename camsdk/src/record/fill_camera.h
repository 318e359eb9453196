// Creation of a camera record: the defaults that let the camera functions'
// checks work before the camera has been asked, and the record's dump.
#pragma once

namespace camsdk {

struct strCamera;

// FillCamera: zeros, every wSize, the creation defaults; then, while the SDK
// log is open, the dump of the members' sizes and positions and the calling
// program's path and version.
void FillCamera(strCamera* camera);

}  // namespace camsdk
