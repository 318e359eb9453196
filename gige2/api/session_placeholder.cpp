// Camera sessions as this build has them: none yet. Every open fails at the
// creation of its session (Open_Cam_Ext answers 0x80322001); the camera
// session replaces this file.
#include "session.h"

namespace gige2 {

std::unique_ptr<Session> CreateSession(uint32_t, uint32_t, uint32_t* error) {
  *error = kErrInvalidCameraNumber;
  return nullptr;
}

}  // namespace gige2
