// The exports that change or read a camera's settings, behind the export
// layer's argument and handle checks: timeouts (with the heartbeat rule of
// the "olk.raven CS"), stream transfer parameters, image parameters and the
// image transfer mode.
#pragma once

#include <cstdint>

#include "common/interface_api.h"
#include "core/session.h"

namespace gige2 {

// record holds the bytes that size covers, the rest zero.
uint32_t SetTimeouts(Session& session, const TimeoutRecord& record, uint32_t size);
// Copies min(size, 32) bytes, or 36 with the missing packets for size 36.
uint32_t GetTransferParameters(Session& session, void* record, uint32_t size);
uint32_t SetTransferParameters(Session& session, const TransferParametersGigE& record, uint32_t size);
uint32_t SetImageParameters(Session& session, const ImageParameters& record, uint32_t size);
uint32_t GetImageTransferMode(Session& session, ImageTransferMode* mode);

}  // namespace gige2
