/*
 * Stands in for the image fetch: GetImage waits until the camera has completed more transfers than
 * images were delivered, then writes the next numbered pattern. Tests and fakes meet in the single
 * state behind Acq(), so counters and queued results outlast a session until ResetFakeAcquisition
 * clears them. That reset also supplies the transfers function, which GetImage calls unchecked, so
 * it must run before the first fetch.
 */
#include "fake_acquisition.h"

#include "common/interface_api.h"
#include "os/time.h"

namespace gige2test {

namespace {

constexpr uint32_t kFetchWaitMs = 1000;

class FakeAcquisition : public gige2::StreamAcquisition {
 public:
  uint32_t PrepareAcquisition(uint32_t size, uint32_t, std::atomic<int32_t>* cancelMark) override {
    ++Acq().prepares;
    if (cancelMark->load() == 1) *cancelMark = 0;
    size_ = size;
    Acq().preparedSize = size;
    running_ = true;
    return 0;
  }
  uint32_t RestartAcquisition(uint32_t) override {
    ++Acq().restarts;
    running_ = true;
    return 0;
  }
  uint32_t ResetImgSize(uint32_t) override {
    ++Acq().resets;
    return 0;
  }
  uint32_t GetImage(void* buffer, int64_t* blockId) override {
    FakeAcquisitionState& a = Acq();
    ++a.fetches;
    *blockId = 0;
    uint32_t injected = 0;
    {
      std::lock_guard<std::mutex> lock(a.lock);
      if (!a.results.empty()) {
        // A queued 0 is used up but counts as no injection: the fetch goes on to the gate and the
        // image.
        injected = a.results.front();
        a.results.pop_front();
      }
    }
    if (injected) {
      // A fetch fails once the camera's transfer is over, as a real one does.
      const uint64_t until = os::GetTickCount64() + kFetchWaitMs;
      // Begun 3, completed 2 keeps waiting; 3 and 3 ends it, as does the time limit.
      for (auto n = a.transfers(); n.second < n.first && os::GetTickCount64() < until; n = a.transfers()) os::Sleep(2);
      return injected;
    }
    if (a.gateClosed) {
      os::Sleep(100);
      return gige2::kErrTimeout;
    }
    const uint64_t until = os::GetTickCount64() + kFetchWaitMs;
    // With 2 images delivered, a third completed transfer is needed before this fetch gets one.
    while (a.transfers().second <= static_cast<size_t>(a.delivered.load())) {
      if (os::GetTickCount64() >= until) return gige2::kErrTimeout;
      os::Sleep(2);
    }
    // The old count numbers the image: the first has n = 0, words from 7 upwards and block ID 1.
    const int n = a.delivered++;
    auto* words = static_cast<uint16_t*>(buffer);
    for (uint32_t i = 0; i < size_ / 2; ++i) words[i] = PatternWord(n, static_cast<int>(i));
    *blockId = n + 1;
    return 0;
  }
  bool AcquisitionRunning() const override { return running_; }
  void SetAcquisitionRunning(bool running) override { running_ = running; }
  bool ImageFetchBusy() const override { return false; }
  uint32_t ImageSize() const override { return size_; }
  uint32_t AllocatedImageSize() const override { return size_; }

 private:
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> size_{0};
};

}  // namespace

FakeAcquisitionState& Acq() {
  static FakeAcquisitionState s;
  return s;
}

void ResetFakeAcquisition(std::function<std::pair<size_t, size_t>()> transfers) {
  FakeAcquisitionState& a = Acq();
  {
    std::lock_guard<std::mutex> lock(a.lock);
    a.results.clear();
  }
  a.gateClosed = false;
  a.prepares = a.restarts = a.resets = a.fetches = a.delivered = 0;
  a.preparedSize = 0;
  // Neither atomic nor under the lock, so no fetch may be running during a reset.
  a.transfers = std::move(transfers);
}

void UseFakeAcquisition() {
  gige2::SetAcquisitionFactory(
      [](gige2::CGEV_STREAM_CH&) { return std::make_unique<FakeAcquisition>(); });
}

}  // namespace gige2test
