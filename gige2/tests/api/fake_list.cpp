// The camera list of the tests: cameras as discovery reports them.
#include <cstring>

#include "fakes.h"
#include "os/net.h"
#include "os/wire.h"

namespace gige2test {

using namespace gige2;

FakeCamera StandardCamera(int n) {
  FakeCamera c;
  c.ip = "192.168.1." + std::to_string(19 + n);
  c.macLow = 0x34560000u + static_cast<uint32_t>(n);
  c.serial = 1000u + static_cast<uint32_t>(n);
  return c;
}

namespace {

// Copies at most size bytes and adds no terminator or padding, so the rest of the field keeps what
// the block held before.
void PutText(uint8_t* field, size_t size, const std::string& text) {
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

}  // namespace

void WriteDiscoveryBlock(uint8_t* block, const std::vector<FakeCamera>& cameras) {
  block[0] = static_cast<uint8_t>(cameras.size());
  for (size_t j = 0; j < cameras.size() && j < kMaxCameras; ++j) {
    const FakeCamera& c = cameras[j];
    // Camera j uses the same index in two separate arrays, the acknowledgements and the adapter
    // records, so both must advance together.
    uint8_t* ack = block + kDiscoveryAcksOffset + j * kAckSize;
    uint8_t* record = block + kDiscoveryRecordsOffset + j * kRecordSize;
    const uint32_t ip = os::AddressFromString(c.ip.c_str());
    const uint32_t nic = os::AddressFromString(c.adapterIp.c_str());
    ack[3] = 0x03;
    os::wire::PutLe16(ack + kAckMacHigh, c.macHigh);
    os::wire::PutLe32(ack + kAckMacLow, c.macLow);
    os::wire::PutLe32(ack + kAckAvailable, c.available);
    // Addresses are copied in the byte order AddressFromString returns, while the numeric fields
    // around them are written explicitly as little-endian.
    std::memcpy(ack + kAckCurrentIp, &ip, 4);
    os::wire::PutLe32(ack + kAckCameraType, c.type);
    os::wire::PutLe32(ack + kAckSerialNumber, c.serial);
    PutText(ack + kAckModel, 32, c.model);
    PutText(ack + kAckDeviceVersion, 32, c.deviceVersion);
    PutText(ack + kAckManufacturerInfo, 48, c.info);
    std::memcpy(record, &ip, 4);
    std::memcpy(record + kRecAdapterIp, &nic, 4);
    std::memcpy(record + kRecAdapterMac, &c.adapterMac, 8);
    PutText(record + kRecAdapterName, 260, "eth-test");
    record[kRecAccessStatus] = c.access;
  }
}

}  // namespace gige2test
