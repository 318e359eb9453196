// Exports of the stream channel: opening and closing it, the generic
// acquisition start and stop, PACKETRESEND and its switch.
#include <exception>

#include "export_checks.h"
#include "packet_resend.h"
#include "stream_acquisition.h"
#include "stream_channel.h"

using namespace gev;

namespace {

// Feature access inside start and stop may run out of memory: no exception
// crosses the export.
template <class Fn>
uint32_t Guarded(Fn&& fn) {
  // fn runs inside the try and its status is returned unchanged; only an exception takes the other
  // way out.
  try {
    return fn();
  } catch (const std::exception&) {
    // The handler catches by the base class, so every exception derived from std::exception gets
    // this one code, not just std::bad_alloc.
    return GEV_ERR_MEMORY;
  }
}

}  // namespace

OLKTESSEL_API uint32_t GEVOpenStreamChannel(uint8_t camera, uint32_t adapterIp, uint16_t dataPort, uint32_t group) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // &dataPort points to the local copy of the argument, so the caller does not see a port that is
  // written back.
  return OpenStreamChannel(Record(camera), adapterIp, &dataPort, group, true);
}

OLKTESSEL_API uint32_t GEVCloseStreamChannel(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // No text is given for the close, hence nullptr.
  return CloseStreamChannel(Record(camera), nullptr);
}

OLKTESSEL_API uint32_t GEVAcquisitionStart(uint8_t camera, uint32_t expectedFrames) {
  // Has to come before Guarded, which knows nothing of the camera and would run Record(camera)
  // unchecked.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  return Guarded([&] { return AcquisitionStart(Record(camera), expectedFrames); });
}

OLKTESSEL_API uint32_t GEVAcquisitionStop(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The lambda captures camera by reference, which holds because Guarded calls it before this
  // function returns.
  return Guarded([&] { return AcquisitionStop(Record(camera)); });
}

OLKTESSEL_API uint32_t GEVPacketResend(uint8_t camera, uint16_t, uint64_t blockId, uint32_t first, uint32_t last) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The 16-bit argument has no name and is not passed on; the block and the packet range first to
  // last go through as given, without a test of their order.
  return SendPacketResend(Record(camera), blockId, first, last);
}

OLKTESSEL_API uint32_t GEVSetPacketResend(uint8_t camera, uint8_t on) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // The 8-bit switch becomes a bool here: 2 counts as on just as 1 does.
  return SetPacketResend(Record(camera), on != 0);
}

OLKTESSEL_API uint32_t GEVGetPacketResend(uint8_t camera, uint8_t* on) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Tested after the slot, so a closed slot is reported first.
  if (!on) return GEV_STATUS_INVALID_PARAMETER;
  return GetPacketResend(Record(camera), on);
}
