// Exports of the filter-driver access.
#include "exports/export_checks.h"
#include "image/filter_driver.h"

using namespace gev;

// The two numbers and the text have no names and no effect: only camera and the fixed DriverKind
// reach the driver module.
OLKTESSEL_API uint32_t GEVInitFilterDriver(uint8_t camera, uint32_t, uint32_t, const char*) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  return InitFilterDriver(Record(camera), DriverKind::Generic);
}

OLKTESSEL_API uint32_t GEVInitFilterDriver_OLK(uint8_t camera, uint32_t, uint32_t) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Differs from GEVInitFilterDriver only in the kind it passes.
  return InitFilterDriver(Record(camera), DriverKind::Maker);
}

OLKTESSEL_API uint32_t GEVCloseFilterDriver(uint8_t camera) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // No DriverKind is needed, so this one close serves both ways of opening. Once the slot test has
  // passed the answer is 0.
  CloseFilterDriverHandle(Record(camera));
  return 0;
}

// The last number is unnamed and ignored.
OLKTESSEL_API uint32_t GEVGetFilterDriverVersion(uint8_t camera, uint8_t* major, uint8_t* minor, uint32_t) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  return GetFilterDriverVersion(Record(camera), DriverKind::Generic, major, minor);
}

OLKTESSEL_API uint32_t GEVGetFilterDriverVersion_OLK(uint8_t camera, uint8_t* major, uint8_t* minor) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // major and minor are handed on as given; the kind is again all that separates the two version
  // exports.
  return GetFilterDriverVersion(Record(camera), DriverKind::Maker, major, minor);
}
