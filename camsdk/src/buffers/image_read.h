// Synchronous image reads into an SDK buffer (Get_Image_Queued), the
// metadata block that the camera appends to an image, and the read-out of a
// camera's management data.
//
// Decisions: the request size is compared with the buffer's size for one
// image as for several (their product in 64 bits); the metadata block must
// lie inside its buffer; a management structure is written only as far as
// its wSize reaches.
#pragma once

#include <cstdint>

#include "camsdk/camera_structs.h"

namespace camsdk {

uint32_t GetImage(const void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number);
uint32_t GetImageEx(const void* handle, uint16_t segment, uint32_t first, uint32_t last, int16_t number,
                    uint16_t xRes, uint16_t yRes, uint16_t bitPerPixel);
// metaData: the caller's structure, its u16 wSize first.
uint32_t GetMetaData(const void* handle, int16_t number, void* metaData);
uint32_t GetMetaDataExtern(const void* handle, void* block, void* metaData);
uint32_t GetAPIManagement(const void* handle, uint16_t* flags, strAPIManager* manager);

}  // namespace camsdk
