// The stream channel's acquisition behind the image path's seam.
#include "session/acquisition.h"

#include <mutex>

#include "stream/stream_ch.h"

namespace gige2 {

namespace {

// Supplies the acquisition object for a stream channel. MakeAcquisition asks the installed
// factory, or without one builds this adapter, which forwards each call to the channel. A factory
// set later affects only objects made after that.
class StreamChannelAcquisition : public StreamAcquisition {
 public:
  explicit StreamChannelAcquisition(CGEV_STREAM_CH& stream) : stream_(stream) {}
  uint32_t PrepareAcquisition(uint32_t size, uint32_t timeoutMs, std::atomic<int32_t>* cancelMark) override {
    return stream_.PrepareAcquisition(size, timeoutMs, cancelMark);
  }
  uint32_t RestartAcquisition(uint32_t timeoutMs) override { return stream_.RestartAcquisition(timeoutMs); }
  uint32_t ResetImgSize(uint32_t size) override { return stream_.ResetImgSize(size); }
  uint32_t GetImage(void* buffer, int64_t* blockId) override { return stream_.GetImage(buffer, blockId); }
  bool AcquisitionRunning() const override { return stream_.AcquisitionRunning(); }
  void SetAcquisitionRunning(bool running) override { stream_.SetAcquisitionRunning(running); }
  bool ImageFetchBusy() const override { return stream_.ImageFetchBusy(); }
  uint32_t ImageSize() const override { return stream_.ImageSize(); }
  uint32_t AllocatedImageSize() const override { return stream_.DriverBufferSize(); }

 private:
  // Not owned: the channel must outlive this adapter.
  CGEV_STREAM_CH& stream_;
};

std::mutex g_factoryLock;
AcquisitionFactory g_factory;

}  // namespace

void SetAcquisitionFactory(AcquisitionFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryLock);
  // An empty factory brings the default adapter back.
  g_factory = std::move(factory);
}

std::unique_ptr<StreamAcquisition> MakeAcquisition(CGEV_STREAM_CH& stream) {
  AcquisitionFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    // Copied under the lock but called outside it, so a factory may itself call
    // SetAcquisitionFactory without deadlock.
    factory = g_factory;
  }
  if (factory) return factory(stream);
  return std::make_unique<StreamChannelAcquisition>(stream);
}

}  // namespace gige2
