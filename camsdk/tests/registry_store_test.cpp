// The registry store: the soft-ROI record of cameras with and without
// recorder memory, and reads of a camera never stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/registry_store.h"
#include "os/kernel.h"
#include "os/registry.h"

namespace {

using camsdk::SoftRoiFields;

// The order is the one in which the store writes. The tests rely on the index: 0 to 15 are the
// segments, four names each, and 16 to 19 the soft ROI.
const char* const kValueNames[] = {
    "Seg 0 ROI X0", "Seg 0 ROI X1", "Seg 0 ROI Y0", "Seg 0 ROI Y1", "Seg 1 ROI X0", "Seg 1 ROI X1", "Seg 1 ROI Y0",
    "Seg 1 ROI Y1", "Seg 2 ROI X0", "Seg 2 ROI X1", "Seg 2 ROI Y0", "Seg 2 ROI Y1", "Seg 3 ROI X0", "Seg 3 ROI X1",
    "Seg 3 ROI Y0", "Seg 3 ROI Y1", "Soft ROI X0",  "Soft ROI X1",  "Soft ROI Y0",  "Soft ROI Y1",
};

// Corner values that tell every field apart: segment s, corner k -> 100 * s + k.
SoftRoiFields Fields(uint32_t serial, uint16_t type, uint32_t caps) {
  SoftRoiFields f{serial, type, caps, {}, {}};
  for (uint16_t s = 0; s < 4; ++s) f.segments[s] = {uint16_t(100 * s + 1), uint16_t(100 * s + 2), uint16_t(100 * s + 3), uint16_t(100 * s + 4)};
  // Values with the top bit set: widened with their sign, the first would come back as 0xFFFFFFF1.
  f.softRoi = {0xFFF1, 0xFFF2, 0xFFF3, 0xFFF4};
  return f;
}

// Computes what Fields put at a name's index. Index 6, Seg 1 ROI Y0, gives 100 * 1 + 2 + 1 = 103,
// the third corner of segment 1.
uint32_t Expected(int index) {
  return index < 16 ? 100u * (index / 4) + index % 4 + 1 : 0xFFF1u + index - 16;
}

// RegistryRead takes the sub key without the leading Software and OLK parts, while the direct
// registry calls need them.
std::string Key(uint32_t serial, uint16_t type) { return "Software\\OLK\\" + camsdk::SoftRoiSubKey(serial, type); }

// The names of a key's values, as enumerated.
std::vector<std::string> ValueNames(const std::string& key) {
  std::vector<std::string> names;
  os::RegKey k = 0;
  if (os::RegOpenKeyEx(os::kHkeyCurrentUser, key.c_str(), os::kKeyRead, &k) != 0) return names;
  for (uint32_t i = 0;; ++i) {
    char name[64];
    // Set anew in each round, because the call replaces it with the length of the name.
    uint32_t size = sizeof name;
    if (os::RegEnumValue(k, i, name, &size, nullptr, nullptr, nullptr) != 0) break;
    names.emplace_back(name);
  }
  os::RegCloseKey(k);
  return names;
}

TEST(SoftRoiStore, SubKeyOfTheCamera) {
  EXPECT_EQ(camsdk::SoftRoiSubKey(12345, 0x1A2B), "VX3_Cam\\olk.camera Serial-Nr: 12345 Type: 1a2b");
}

// Type and capability bit decide together: 0x1340 has a recorder until the bit takes it away. For
// the cameras without one the 16 segment names must be absent, which needs distinct serial
// numbers, since serial and type make up the key.
TEST(SoftRoiStore, RecorderCamerasKeepTheirSegmentsToo) {
  struct Camera {
    uint32_t serial;
    uint16_t type;
    uint32_t caps;
    bool recorder;
  } cameras[] = {
      {1, 0x1340, 0, true},
      {2, 0x0800, 0, false},
      {3, 0x1310, 0, false},
      {4, 0x1340, camsdk::kGeneralCapsNoRecorder, false},
  };
  for (const Camera& c : cameras) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(camsdk::CameraHasRecorder(c.type, c.caps), c.recorder);
    camsdk::SaveSoftRoi(Fields(c.serial, c.type, c.caps));
    for (int i = 0; i < 20; ++i) {
      uint32_t value = 0, size = sizeof value;
      const uint32_t status = camsdk::RegistryRead(camsdk::SoftRoiSubKey(c.serial, c.type).c_str(), kValueNames[i],
                                                   &value, &size);
      if (i < 16 && !c.recorder) {
        EXPECT_EQ(status, os::kErrorFileNotFound) << kValueNames[i];
        continue;
      }
      EXPECT_EQ(status, 0u) << kValueNames[i];
      EXPECT_EQ(value, Expected(i)) << kValueNames[i];
      EXPECT_EQ(size, 4u);
    }
  }
}

TEST(SoftRoiStore, ValuesAreWrittenSegmentsFirstEachX0X1Y0Y1) {
  camsdk::SaveSoftRoi(Fields(7, 0x1340, 0));
  // The enumeration is expected to give the names in the order they were written, so the
  // comparison checks the order of writing.
  EXPECT_EQ(ValueNames(Key(7, 0x1340)), std::vector<std::string>(std::begin(kValueNames), std::end(kValueNames)));
  camsdk::SaveSoftRoi(Fields(8, 0x0200, 0));
  EXPECT_EQ(ValueNames(Key(8, 0x0200)), std::vector<std::string>(kValueNames + 16, kValueNames + 20));
}

TEST(SoftRoiStore, ReadingACameraNeverStoredCreatesItsKey) {
  uint32_t value = 0, size = sizeof value;
  EXPECT_EQ(camsdk::RegistryRead(camsdk::SoftRoiSubKey(99, 0x1234).c_str(), "Soft ROI X0", &value, &size),
            os::kErrorFileNotFound);
  os::RegKey k = 0;
  // ValueNames is empty for an absent key as well, so opening the key first proves that the failed
  // read created it.
  ASSERT_EQ(os::RegOpenKeyEx(os::kHkeyCurrentUser, Key(99, 0x1234).c_str(), os::kKeyRead, &k), 0u);
  os::RegCloseKey(k);
  EXPECT_TRUE(ValueNames(Key(99, 0x1234)).empty());
}

}  // namespace
