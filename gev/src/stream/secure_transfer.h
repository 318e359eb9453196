// Secure transfer: a receive mode that completes every image before it takes
// the next, asking for the lowest missing packet again, one at a time, until
// the image is whole (ThreadSecureTransfer, secure_transfer.cpp), and telling
// an optional callback whenever it is ready for the next image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device_table.h"
#include "gev/olktessel.h"
#include "image/ring_buffer.h"
#include "stream/grab_assembler.h"

namespace gev {

// GEVSetSecureTransfer: on clears the filter-driver flag (the stream comes
// to the socket from now on) and stores the callback; off forgets it. Both
// switch packet resend on.
void SetSecureTransfer(DeviceRecord& rec, bool on, SecureTransferCallback callback);

// Time the receive thread waits for the slot of the next image after one
// was completed.
constexpr uint32_t kPrepareSlotWaitMs = 1000;

// Frame assembly of ThreadSecureTransfer; the receive loop feeds it as it
// feeds GrabAssembler.
class SecureAssembler {
 public:
  SecureAssembler(DeviceRecord& rec, ResendSender sender, void* senderContext);
  ~SecureAssembler();  // Finish
  SecureAssembler(const SecureAssembler&) = delete;
  SecureAssembler& operator=(const SecureAssembler&) = delete;

  // Before each wait: asks for the lowest missing packet of an image whose
  // trailer came (or whose wait stayed quiet).
  void RequestNext();
  void OnDatagram(const uint8_t* data, size_t size);
  void OnQuiet();
  bool HasCurrent() const { return current_ != nullptr; }
  bool OversizeLatched() const { return oversize_; }
  bool Leave() const { return leave_; }
  // Hands over the current slot (an incomplete one marked
  // GEV_ERR_INCOMPLETE) and gives a prepared one back unwritten.
  void Finish();

 private:
  void Leader(const gvsp::Packet& p);
  void Payload(const gvsp::Packet& p);
  void Trailer(const gvsp::Packet& p);
  // The current image is whole: handed over, the next slot prepared.
  void Complete(bool withResendLine);
  void Prepare();
  void Call(uint32_t value);

  DeviceRecord& rec_;
  ResendSender sender_;
  void* senderContext_;
  SecureTransferCallback callback_;
  GrabSetup g_;

  RingSlot* current_ = nullptr;
  RingSlot* prepared_ = nullptr;  // taken for the next image
  uint64_t currentBlock_ = 0;
  uint64_t lastTimestamp_ = 0;
  bool resend_ = false;  // ask for missing packets one by one
  bool skip_ = false;
  bool oversize_ = false;
  bool leave_ = false;
};

}  // namespace gev
