// Streaming over loopback with 9000-byte packets at the camera's full rate:
// blocks go out and arrive; the rate reached is printed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gvcp_client.h"
#include "sim/bootstrap.h"
#include "sim/camera.h"

using simtest::GvcpClient;
using simtest::Ip;

TEST(Throughput, NineThousandBytePacketsOverLoopback) {
  sim::CameraConfig cfg;
  cfg.ip = Ip("127.0.0.6");
  cfg.width = 2048;
  cfg.height = 2048;
  cfg.frameRate = 0;  // as fast as possible
  sim::Camera cam(cfg);
  std::string err;
  ASSERT_TRUE(cam.Start(&err)) << err;
  os::Socket rx = os::UdpSocket();
  os::SetReceiveBuffer(rx, 32 << 20);
  ASSERT_TRUE(os::Bind(rx, Ip("127.0.0.1"), 0));
  uint16_t port = 0;
  os::GetSockName(rx, nullptr, &port);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bytes{0};
  std::thread reader([&] {
    std::vector<uint8_t> buf(10000);
    uint64_t n = 0;
    while (!stop) {
      if (os::SelectRead(rx, 10000) <= 0) continue;
      int got = os::ReceiveFrom(rx, buf.data(), buf.size(), nullptr, nullptr);
      if (got > 20) n += static_cast<uint64_t>(got - 20);
      bytes = n;
    }
  });
  GvcpClient c(Ip("127.0.0.1"));
  c.SetTarget(cfg.ip);
  ASSERT_EQ(c.WriteReg(sim::reg::kCcp, sim::reg::kCcpControl), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kScps0, 9000), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kScda0, 0x7F000001), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kScp0, port), 0);
  ASSERT_EQ(c.WriteReg(sim::reg::kAcquisitionStart, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t b0 = bytes, f0 = cam.BlocksSent();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  uint64_t b1 = bytes, f1 = cam.BlocksSent();
  c.WriteReg(sim::reg::kAcquisitionStop, 1);
  stop = true;
  reader.join();
  os::CloseSocket(rx);
  double sent = (f1 - f0) * 2048.0 * 2048 * 2 / s / 1e9, received = (b1 - b0) / s / 1e9;
  std::printf("streamed %.2f GB/s of image data, received %.2f GB/s\n", sent, received);
  // The rate depends on the machine and its load: it is printed, and only the
  // streaming itself is checked (the benchmarks measure speed).
  EXPECT_GT(f1, f0);
  EXPECT_GT(b1, b0);
}
