// The stream acquisition as the image path uses it: preparation, restart,
// image size reset and the fetch of one image, with the state they keep. The
// stream channel provides it; tests put in their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace gige2 {

class CGEV_STREAM_CH;

class StreamAcquisition {
 public:
  virtual ~StreamAcquisition() = default;

  // Prepares the stream for images of size bytes; a cancel mark of 1 forces
  // a restart and is cleared.
  virtual uint32_t PrepareAcquisition(uint32_t size, uint32_t timeoutMs, std::atomic<int32_t>* cancelMark) = 0;
  virtual uint32_t RestartAcquisition(uint32_t timeoutMs) = 0;
  virtual uint32_t ResetImgSize(uint32_t size) = 0;
  // One image into buffer (the prepared image size); *blockId its block id.
  virtual uint32_t GetImage(void* buffer, int64_t* blockId) = 0;

  virtual bool AcquisitionRunning() const = 0;
  virtual void SetAcquisitionRunning(bool running) = 0;
  virtual bool ImageFetchBusy() const = 0;
  // The prepared image size and the image memory the fetch has for it.
  virtual uint32_t ImageSize() const = 0;
  virtual uint32_t AllocatedImageSize() const = 0;
};

// Makes the acquisition of a session's stream channel. Replaceable for tests;
// the default serves the stream channel's own functions.
using AcquisitionFactory = std::function<std::unique_ptr<StreamAcquisition>(CGEV_STREAM_CH& stream)>;
void SetAcquisitionFactory(AcquisitionFactory factory);  // null: the default
std::unique_ptr<StreamAcquisition> MakeAcquisition(CGEV_STREAM_CH& stream);

}  // namespace gige2
