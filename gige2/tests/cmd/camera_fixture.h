// A simulated camera behind the command channel: the camera list's camera,
// answering telegrams on 127.0.0.1:1111 and logging what it received.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "sim/camera.h"

namespace gige2test {

using Bytes = std::vector<uint8_t>;

class CameraTest : public ChannelTest {
 protected:
  // A "GigE Gen2 / USB 2.0" camera that knows every telegram the library
  // sends.
  static sim::CameraConfig Usb2() {
    sim::CameraConfig cfg;
    cfg.kind = sim::CameraKind::Gen2Usb2;
    cfg.manufacturerInfo = "olk.edge";
    cfg.ip = os::AddressFromString(kCameraIp);
    cfg.width = 64;
    cfg.height = 40;
    cfg.frameRate = 100;
    return cfg;
  }
  void SetUp() override {
    ChannelTest::SetUp();
    StartCamera(Usb2());
    ch = Channel();
  }
  void TearDown() override {
    ch.reset();
    cam.reset();
    ChannelTest::TearDown();
  }
  void StartCamera(const sim::CameraConfig& cfg) {
    cam.reset();
    cam = std::make_unique<sim::Camera>(cfg);
    std::string error;
    ASSERT_TRUE(cam->Start(&error)) << error;
  }

  // The telegrams the camera received since the last Clear, in order.
  std::vector<Bytes> Received() const {
    std::vector<Bytes> out;
    for (const sim::LogEntry& e : cam->Log().Snapshot())
      if (e.kind == sim::LogKind::Telegram) out.push_back(e.data);
    return out;
  }
  // Waits until the datagram a delay fault held back has gone out.
  bool DelayedDatagramSent() const {
    return cam->Log().WaitFor(
        [](const sim::LogEntry& e) { return e.kind == sim::LogKind::Note && e.note == sim::kDelayedSentNote; },
        10000);
  }
  // code, size and parameters with the check byte the channel must add.
  static Bytes Framed(Bytes t) {
    uint8_t sum = 0;
    for (uint8_t b : t) sum = static_cast<uint8_t>(sum + b);
    t.push_back(sum);
    return t;
  }
  // One telegram through the channel into a 512-byte answer buffer.
  uint32_t Send(uint16_t code, const Bytes& params = {}, uint32_t attempts = 10, Bytes* answer = nullptr) {
    Bytes t = Telegram(code, params);
    Bytes a(gige2::tel::kBufferSize, 0);
    uint32_t r = ch->Control_Command(t.data(), static_cast<uint32_t>(t.size()), a.data(),
                                     static_cast<uint32_t>(a.size()), attempts);
    if (answer) {
      a.resize(r == 0 ? os::wire::GetLe16(a.data() + 2) : gige2::tel::kErrorAnswerSize);
      *answer = a;
    }
    return r;
  }

  std::unique_ptr<sim::Camera> cam;
  std::shared_ptr<gige2::COLK_CMD_CH> ch;
};

}  // namespace gige2test
