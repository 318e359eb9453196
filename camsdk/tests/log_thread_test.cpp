// The SDK log in thread mode: the first entry direct, the others through the
// writer thread's buffer, which reaches the file when it is full, on a flush
// request and when the writer stops; a second process with the same log name
// stays direct.
#include <gtest/gtest.h>

#include <string>

#include "helper.h"
#include "log/sdk_log.h"
#include "os/module.h"
#include "os/testing.h"

namespace {

using camsdk::SdkLog;
using namespace camsdktest;

// Upper limit for a wait on the writer thread, not a fixed delay.
constexpr uint32_t kWaitMs = 20000;

// Uses the append log on purpose of the second process: its Setup adds a start block to that file,
// whereas the fresh log would be replaced under the running writer.
class LogThread : public ::testing::Test {
 protected:
  void SetUp() override {
    // Setup reads the thread setting, so the ini has to be there first. Thread mode is on after
    // Setup, but the writer starts only with the first entry.
    Write(Olk() / "vx3_cam.ini", "usethread=1\r\n");
    Write(Olk() / "vx3_cam_a.log", "");
    log_.Setup("vx3_cam");
    ASSERT_TRUE(log_.IsOpen());
    ASSERT_TRUE(log_.ThreadMode());
  }
  void TearDown() override { log_.Close(); }

  static std::string File() { return Read(Olk() / "vx3_cam_a.log"); }
  static bool Has(const std::string& text) { return File().find(text) != std::string::npos; }
  // The first entry starts the writer and goes into the file.
  void StartWriter() {
    log_.Write(-1, "first");
    EXPECT_TRUE(Has("first\r\n"));
    // Until the writer is ready, entries go straight to the file; without this wait the checks for
    // held-back text could fail. A failed ASSERT here leaves only this helper, not the calling
    // test.
    ASSERT_TRUE(os::WaitUntil([&] { return log_.WriterReady(); }, kWaitMs));
  }

  SdkLog log_;
};

TEST_F(LogThread, EntriesThroughTheWriterReachTheFileOnAFlush) {
  EXPECT_TRUE(Has("Logging runs in a thread!\r\nolk AG | vx3_cam dll V"));
  StartWriter();
  log_.Write(-1, "second");
  log_.Write(0x12, "third");
  // The entry is still in the writer's buffer. Later checks must wait, because RequestFlush
  // returns before the file is written.
  EXPECT_FALSE(Has("second"));
  log_.RequestFlush();
  EXPECT_TRUE(os::WaitUntil([] { return Has("first\r\nsecond\r\n"); }, kWaitMs));
  EXPECT_TRUE(os::WaitUntil([] { return Has("ERROR 12:\r\nthird\r\n"); }, kWaitMs));
  log_.Write(-1, "fourth");
  log_.Close();
  EXPECT_TRUE(File().ends_with("third\r\nfourth\r\n"));
}

TEST_F(LogThread, AFullBufferReachesTheFileWithoutAFlush) {
  StartWriter();
  // With its CRLF each entry takes 3002 bytes. The test relies on a buffer that holds one of them
  // but not both, 6004 bytes: the second entry pushes the first out and stays behind itself.
  const std::string a(3000, 'a'), b(3000, 'b');
  log_.Write(-1, a.c_str());
  log_.Write(-1, b.c_str());
  EXPECT_TRUE(os::WaitUntil([&] { return Has("first\r\n" + a + "\r\n"); }, kWaitMs));
  EXPECT_FALSE(Has(b));
}

TEST_F(LogThread, AStoppedWriterLosesNothingAndTheLogGoesOn) {
  StartWriter();
  log_.Write(-1, "before the stop");
  // The buffer is in the file when StopWriter returns, so the next check needs no wait. The
  // following entry goes direct and starts a new writer, just as the first one did.
  log_.StopWriter();
  EXPECT_TRUE(Has("first\r\nbefore the stop\r\n"));
  EXPECT_FALSE(log_.WriterReady());
  log_.Write(-1, "after the stop");
  EXPECT_TRUE(Has("before the stop\r\nafter the stop\r\n"));
  ASSERT_TRUE(os::WaitUntil([&] { return log_.WriterReady(); }, kWaitMs));
  log_.Write(-1, "through the new writer");
  log_.Close();
  EXPECT_TRUE(File().ends_with("after the stop\r\nthrough the new writer\r\n"));
}

TEST_F(LogThread, ASecondProcessWithTheSameNameStaysDirect) {
  StartWriter();
  log_.Write(-1, "held by the writer");
  // Its address lies in this module and so leads to the folder of the test program, where
  // camsdk_log_peer must be found.
  static int anchor;
  const os::Handle peer = os::StartTestProgram(os::ModuleFolderOf(&anchor) + "/camsdk_log_peer",
                                               {"vx3_cam", "peer one", "peer two"});
  ASSERT_NE(peer, 0u);
  ASSERT_EQ(os::WaitForSingleObject(peer, 60000), os::kWaitObject0);
  // The start value is none of the peer's exit codes 0, 2 and 3, so a failed query cannot look
  // like success.
  uint32_t code = 0xFF;
  os::GetExitCodeProcess(peer, &code);
  os::CloseHandle(peer);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(Has("peer one\r\npeer two\r\n"));
  EXPECT_FALSE(Has("held by the writer"));
  log_.RequestFlush();
  // The file's order is the order of writing out: the held entry was logged before the peer ran
  // but lands behind its lines.
  EXPECT_TRUE(os::WaitUntil([] { return Has("peer two\r\nheld by the writer\r\n"); }, kWaitMs));
}

}  // namespace
