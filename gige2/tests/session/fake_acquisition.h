// An acquisition for the image path's tests: the camera's transfers are
// real (telegrams to the simulated camera), the fetch is a stand-in that
// waits until the camera reports a transfer done and then delivers a
// numbered pattern. Results to give first, and a gate that keeps every
// fetch waiting, let the tests steer it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "session/acquisition.h"

namespace gige2test {

struct FakeAcquisitionState {
  std::mutex lock;                 // guards results
  std::deque<uint32_t> results;    // fetch results to give before any image
  std::atomic<bool> gateClosed{false};
  std::atomic<int> prepares{0}, restarts{0}, resets{0}, fetches{0}, delivered{0};
  std::atomic<uint32_t> preparedSize{0};
  // The camera's transfers so far: begun and completed.
  std::function<std::pair<size_t, size_t>()> transfers;
};
FakeAcquisitionState& Acq();
void ResetFakeAcquisition(std::function<std::pair<size_t, size_t>()> transfers);
// The transfers of a simulated camera, for ResetFakeAcquisition.
template <class Camera>
std::function<std::pair<size_t, size_t>()> TransfersOf(Camera* camera) {
  return [camera] {
    std::pair<size_t, size_t> n{0, 0};
    for (const auto& w : camera->TransferWindows()) {
      ++n.first;
      if (w.endUs != 0) ++n.second;
    }
    return n;
  };
}

// Sessions opened from now on use the fake.
void UseFakeAcquisition();

// The first 16-bit word of image n of the pattern (word i is this plus i).
inline uint16_t PatternWord(int n, int i = 0) { return static_cast<uint16_t>(n * 1000 + 7 + i); }

}  // namespace gige2test
