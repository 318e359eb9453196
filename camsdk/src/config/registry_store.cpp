// The registry store and the soft-ROI record.
#include "registry_store.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "os/registry.h"

namespace camsdk {

namespace {

constexpr char kBaseKey[] = "Software\\OLK\\";

// Types listed here count as having no recorder even when their capability bit is clear.
constexpr uint16_t kTypesWithoutRecorder[] = {0x0200, 0x0800, 0x0820, 0x0830, 0x0840,
                                              0x1200, 0x1210, 0x1220, 0x1300, 0x1310};

// On status 0 the caller owns *key and has to close it.
uint32_t WithKey(const char* subKey, uint32_t access, os::RegKey* key) {
  return os::RegCreateKeyEx(os::kHkeyCurrentUser, (std::string(kBaseKey) + subKey).c_str(), access, key);
}

// The four corners under "<prefix> X0", "<prefix> X1", "<prefix> Y0", "<prefix> Y1".
void WriteCorners(const std::string& subKey, const char* prefix, const RoiCorners& corners) {
  const struct {
    const char* suffix;
    uint16_t value;
  } values[] = {{"X0", corners.x0}, {"X1", corners.x1}, {"Y0", corners.y0}, {"Y1", corners.y1}};
  // Each corner is widened to 32 bits first, because a REG_DWORD value is four bytes and the
  // corner only two.
  for (const auto& v : values) {
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", prefix, v.suffix);
    const uint32_t dword = v.value;
    (void)RegistryWrite(subKey.c_str(), name, os::kRegDword, &dword, sizeof dword);
  }
}

}  // namespace

uint32_t RegistryWrite(const char* subKey, const char* valueName, uint32_t type, const void* data, uint32_t size) {
  os::RegKey key = 0;
  // A non-zero status leaves before there is a key to close.
  if (uint32_t status = WithKey(subKey, os::kKeyAllAccess, &key)) return status;
  const uint32_t status = os::RegSetValueEx(key, valueName, type, data, size);
  // The key is closed whether or not the value was set; the status of the set is what the caller
  // gets.
  os::RegCloseKey(key);
  return status;
}

uint32_t RegistryRead(const char* subKey, const char* valueName, void* data, uint32_t* size) {
  os::RegKey key = 0;
  if (uint32_t status = WithKey(subKey, os::kKeyQueryValue, &key)) return status;
  // The stored type is not passed on, so a caller has to know which type it expects.
  uint32_t type = 0;
  const uint32_t status = os::RegQueryValueEx(key, valueName, &type, data, size);
  os::RegCloseKey(key);
  return status;
}

bool CameraHasRecorder(uint16_t cameraType, uint32_t generalCaps1) {
  if (generalCaps1 & kGeneralCapsNoRecorder) return false;
  return std::find(std::begin(kTypesWithoutRecorder), std::end(kTypesWithoutRecorder), cameraType) ==
         std::end(kTypesWithoutRecorder);
}

std::string SoftRoiSubKey(uint32_t serialNumber, uint16_t cameraType) {
  char key[96];
  // Serial number 1234 with type 0x1300 gives "VX3_Cam\olk.camera Serial-Nr: 1234 Type: 1300". The
  // serial number is printed signed, so one above 0x7FFFFFFF appears negative; changing either
  // format would orphan the values already stored under the old key.
  std::snprintf(key, sizeof key, "VX3_Cam\\olk.camera Serial-Nr: %d Type: %x", static_cast<int>(serialNumber),
                static_cast<unsigned>(cameraType));
  return key;
}

void SaveSoftRoi(const SoftRoiFields& fields) {
  const std::string subKey = SoftRoiSubKey(fields.serialNumber, fields.cameraType);
  // Without recorder memory only the soft ROI below is written.
  if (CameraHasRecorder(fields.cameraType, fields.generalCaps1)) {
    for (int segment = 0; segment < 4; ++segment) {
      char prefix[32];
      // WriteCorners appends a blank and the corner, so segment 2 ends up as "Seg 2 ROI X0" to
      // "Seg 2 ROI Y1".
      std::snprintf(prefix, sizeof prefix, "Seg %d ROI", segment);
      WriteCorners(subKey, prefix, fields.segments[segment]);
    }
  }
  WriteCorners(subKey, "Soft ROI", fields.softRoi);
}

}  // namespace camsdk
