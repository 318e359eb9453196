// The buffers at a camera's close: a close with buffers allocated warns,
// frees the SDK's memory and leaves the caller's; the last close empties the
// process-wide buffer list.
#include <gtest/gtest.h>

#include <vector>

#include "buffers/buffer_list.h"
#include "buffers/buffers.h"
#include "camsdk/error_code.h"
#include "config/interfaces.h"
#include "config/sdk_options.h"
#include "interface_folder.h"
#include "open/open_api.h"
#include "os/memory.h"
#include "sim/profile.h"

namespace camsdktest {
namespace {

TEST_F(Interfaces, CloseFreesTheSdkBuffersAndTheLastCloseEmptiesTheList) {
  for (int n = camsdk::kFirstInterface; n <= camsdk::kLastInterface; ++n)
    camsdk::TheOptions().interfaceEnable[n] = n == camsdk::kGigEInterface ? n : 0;
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(camsdk::OpenCameraByNumber(&first, 0), 0u) << log_.Text();
  ASSERT_EQ(camsdk::OpenCameraByNumber(&second, 1), 0u) << log_.Text();
  auto allocate = [](void* camera, uint32_t size, void* memory) {
    int16_t n = -1;
    os::Handle event = 0;
    EXPECT_EQ(camsdk::AllocateBuffer(camera, &n, size, &memory, &event), 0u);
    return memory;
  };
  std::vector<uint8_t> own(4096, 0);
  void* sdk = allocate(first, 4096, nullptr);
  ASSERT_EQ(allocate(first, 4096, own.data()), own.data());
  own[0] = 0x42;
  void* kept = allocate(second, 4096, nullptr);
  EXPECT_EQ(camsdk::CloseCameraByHandle(first), camsdk::err::kBuffersStillAllocated);
  EXPECT_TRUE(log_.Has("---OLK_CloseCamera Buffers are still allocated! Call Freebuffer!\r\n"));
  EXPECT_FALSE(camsdk::IsListedBuffer(sdk));
  EXPECT_EQ(os::CommitPagesAt(sdk, 1), nullptr);  // released
  EXPECT_FALSE(camsdk::IsListedBuffer(own.data()));
  EXPECT_EQ(own[0], 0x42);  // the caller's memory is left as it is
  EXPECT_TRUE(camsdk::IsListedBuffer(kept));
  EXPECT_EQ(camsdk::CloseCameraByHandle(second), camsdk::err::kBuffersStillAllocated);
  EXPECT_EQ(camsdk::ListedBufferCount(), 0u);
  EXPECT_EQ(os::CommitPagesAt(kept, 1), nullptr);
}

}  // namespace
}  // namespace camsdktest
