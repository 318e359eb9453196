// The library's whole contact with the first-generation filter driver
// "\\.\OLKGigEDrv" (os/gen1_driver_records.h): the process's driver handle,
// the twelve control codes, the registration of a camera with its events and
// frame buffers, and the driver's trace behind Set_Protocol, Get_Protocol and
// Save_Protocol.
//
// Every request is synchronous on the calling thread; the handle is shared
// by all threads and cameras of the process without a lock. The driver
// handle is null before the first open and kInvalidDriverHandle after a
// failed one; the per-camera requests treat only kInvalidDriverHandle as the
// absence of the driver. Whatever the driver returns is bounded by the
// buffer it fills: a byte count other than the record's, an image larger
// than the frames or outside them, a packet range longer than a frame's
// packets are failures.
#pragma once

#include <cstdint>

#include "common/interface_api.h"
#include "drv_entry.h"
#include "os/gen1_driver_records.h"
#include "os/kernel.h"

namespace gige1 {

constexpr os::Handle kInvalidDriverHandle = ~os::Handle{0};
constexpr uint32_t kUserStreamPort = 9499;
// Image bytes per stream packet of a first-generation camera; bounds the
// packet ids of a frame.
constexpr uint32_t kStreamPacketPayload = 1460;

constexpr uint32_t kErrInvalidArgument = 0x8032200C;
constexpr uint32_t kErrTraceMemory = 0xA0322003;
constexpr uint32_t kErrTraceFile = 0xA0322004;
constexpr uint32_t kErrTraceWrite = 0x80322025;

// Opens the device and stores the handle (kInvalidDriverHandle when it
// failed; the caller tests it). Always 0.
uint32_t DRIVER_OpenKernelDriver(os::Handle* handle);
void DRIVER_CloseKernelDriver(os::Handle handle);

uint32_t DRIVER_GetNumOpens(const os::Handle* handle, uint32_t* count);
uint32_t DRIVER_SetUserStreamPort(uint32_t port, os::Handle handle);
// In bandwidth mode all-to-maximum the camera's resend percentage stands in
// for percent; 10..90 are sent.
uint32_t DRIVER_SetMaxSpeedPercent(uint32_t percent, uint32_t cameraAddress, os::Handle handle, uint32_t camera);
// Phase 1 then phase 0 for one camera; phase 1 with waitAfter 1 sleeps
// 300 ms after the request.
uint32_t DRIVER_CancelImage(uint32_t phase, uint32_t cameraAddress, uint32_t waitAfter);

// Per-camera requests: the entry, the driver and the record's bDrvInit are
// checked first (0x80322006 without a request).
uint32_t DRIVER_GetCurBlockID(DrvEntry* entry, uint16_t* blockId, uint32_t camera);
uint32_t DRIVER_GetImageInfo(DrvEntry* entry, os::gen1_driver::ImageInfoRecord* info, uint32_t camera);
uint32_t DRIVER_PopImage(DrvEntry* entry, uint32_t camera, uint32_t infoId);
uint32_t DRIVER_GetLostPacketIds(DrvEntry* entry, uint32_t camera, os::gen1_driver::LostSummary* summary);
uint32_t DRIVER_GetLostPacketBuffer(DrvEntry* entry, uint32_t camera, uint8_t* map, uint32_t mapSize);

// Registers the camera with its five driver events and frame buffers (the
// frames zeroed, their addresses kept in the entry), then checks that the
// driver raised each event, resetting it. 0 or 0x80322006.
uint32_t DRIVER_InitDevice(DrvEntry* entry, uint32_t camera);
uint32_t DRIVER_ExitDevice(DrvEntry* entry);

// The protocol exports; handle serves only as the log identity.
uint32_t SetProtocol(gige2::CameraHandle handle, uint32_t mask, const uint32_t* length);
uint32_t GetProtocol(gige2::CameraHandle handle, uint32_t* mask, uint32_t* length);
uint32_t SaveProtocol(gige2::CameraHandle handle, uint32_t* length);

}  // namespace gige1
