// Opening and closing a first-generation camera: the choice of its entry
// (by number or by IP address), the scan of the adapters, its claim in the
// shared camera list, the initial telegrams, the registration with the
// filter driver and the start of its threads; Close_Cam undoes each step.
// Beside them Check_Device_Availability and Get_Generation_Count.
//
// Open and close of one process run on one thread at a time; the threads
// they start read only the entry and record flags that open and close write.
#pragma once

#include <cstdint>

#include "common/interface_api.h"

namespace gige1 {

constexpr uint32_t kErrKernelMemory = 0x8032200E;
constexpr uint32_t kErrAccessDenied = 0x80322007;
constexpr char kImgReqBusyName[] = "ImgReqBusy";
constexpr char kDriverMissingText[] =
    "Intermediate driver not installed or deactivated. This driver/FW version does not support WIN 10!";
constexpr char kDriverMissingCaption[] = "Error: Open Driver";

// Open_Cam_Ext (params may be null; only its camera IP is read).
uint32_t OpenCamExt(uint32_t number, gige2::CameraHandle* out, const gige2::OpenParams* params);
uint32_t CloseCam(gige2::CameraHandle* handle);
uint32_t CheckDeviceAvailability(uint32_t number);
uint32_t GetGenerationCount(uint32_t* count);

}  // namespace gige1
