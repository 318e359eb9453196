/*
 * Turns raw memory into a camera record with plausible contents before a camera has answered.
 * FillCamera zeroes the block, then stamps the wSize fields, then writes the defaults; the zeroing
 * must come first because it would erase the rest. The sensor and timing defaults are copied from
 * the description's, so the description is filled before them. The dump comes last and reads back
 * the sizes just written.
 */
#include "record/fill_camera.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "interface/module_version.h"
#include "log/sdk_log.h"
#include "os/kernel.h"
#include "record/camera_record.h"

namespace camsdk {

namespace {

// Member is deduced from the argument, so the size follows the structure when it changes. The cast
// loses nothing: the record as a whole is asserted to fit 16 bits, so its members do too.
template <class Member>
void SetSize(Member& member) {
  member.wSize = static_cast<uint16_t>(sizeof(Member));
}

void SetSizes(strCamera& c) {
  SetSize(c);
  SetSize(c.general);
  SetSize(c.general.camType);
  strSensor& s = c.sensor;
  SetSize(s);
  SetSize(s.description);
  SetSize(s.description2);
  SetSize(s.descriptionIntensified);
  SetSize(s.description3);
  SetSize(s.signalDesc);
  // Array elements carry a wSize of their own, so each needs its stamp here and in the loops
  // below.
  for (strSingleSignalDesc& d : s.signalDesc.singleSignalDesc) SetSize(d);
  SetSize(c.timing);
  for (strSignal& signal : c.timing.signal) SetSize(signal);
  SetSize(c.storage);
  SetSize(c.recording);
  SetSize(c.image);
  for (strSegment& segment : c.image.segment) SetSize(segment);
  SetSize(c.image.colorSet);
  SetSize(c.apiManager);
  for (strOLKBuf& buffer : c.apiManager.olkBuf) SetSize(buffer);
}

// Fields not set here stay 0 from the zeroing.
void SetDescriptionDefaults(strDescription& d) {
  d.wMaxHorzResStdDESC = 4000;
  d.wMaxVertResStdDESC = 2600;
  d.wMaxHorzResExtDESC = 4032;
  d.wMaxVertResExtDESC = 2688;
  d.wDynResDESC = 14;
  d.wMaxBinHorzDESC = 8;
  d.wMaxBinVertDESC = 16;
  d.wRoiHorzStepDESC = 1;
  d.wRoiVertStepDESC = 1;
  d.wNumADCsDESC = 1;
  const uint32_t rates[4] = {5000000, 10000000, 20000000, 40000000};
  const uint16_t factors[4] = {255, 455, 655, 855};
  // Copies 16 and 8 bytes, so the local arrays must match the fields' element types. Entry 0 of
  // each becomes the current setting in SetSensorDefaults.
  std::memcpy(d.dwPixelRateDESC, rates, sizeof rates);
  std::memcpy(d.wConvFactDESC, factors, sizeof factors);
  d.dwMinDelayDESC = 0;
  d.dwMaxDelayDESC = 0xFFFFFFFF;
  d.dwMinDelayStepDESC = 100;
  d.dwMinExposureDESC = 1000;
  d.dwMaxExposureDESC = 0x0FFFFFFF;
  d.dwMinExposureStepDESC = 100;
  d.dwMinDelayIRDESC = 0;
  d.dwMaxDelayIRDESC = 0x00FFFF00;
  d.dwMinExposureIRDESC = 1000;
  d.dwMaxExposureIRDESC = 0x00FFFF00;
  d.wOpaqueA = 1;
  d.sMinCoolSetDESC = -15;
  d.sMaxCoolSetDESC = 5;
  // Must lie between the two limits above, as it also becomes the sensor's current sCoolSet.
  d.sDefaultCoolSetDESC = -12;
}

// Derives the current settings from the description, so they agree with its limits: the region
// runs to 4000 by 2600, the pixel rate is 5000000 and the conversion factor 255.
void SetSensorDefaults(strSensor& s) {
  const strDescription& d = s.description;
  s.wRoiX0 = 0;
  s.wRoiY0 = 0;
  s.wRoiX1 = d.wMaxHorzResStdDESC;
  s.wRoiY1 = d.wMaxVertResStdDESC;
  s.wBinHorz = 1;
  s.wBinVert = 1;
  s.dwPixelRate = d.dwPixelRateDESC[0];
  s.wConvFact = d.wConvFactDESC[0];
  s.wADCOperation = d.wNumADCsDESC;
  s.sCoolSet = d.sDefaultCoolSetDESC;
}

// Needs d filled in: the first exposure entry and the FPS exposure time both take its minimum,
// 1000. The further table entries stay 0.
void SetTimingDefaults(strTiming& t, const strDescription& d) {
  t.wTimeBaseDelay = 1;
  t.wTimeBaseExposure = 1;
  t.dwExposureTable[0] = d.dwMinExposureDESC;
  t.wFPSExposureMode = 1;
  t.dwFPSExposureTime = d.dwMinExposureDESC;
  t.dwFrameRate = 1000;
  t.dwFrameRateExposure = 1000000;
}

void SetDefaults(strCamera& c) {
  c.wReserved = kCameraRecordMark;
  strCamType& type = c.general.camType;
  type.wCamType = 0x0260;
  type.dwSerialNumber = 1;
  // StoreValue writes four bytes for a width other than 1 or 2, so the field has to be 1, 2 or 4
  // bytes wide.
  StoreValue(type.ucFixedWord, sizeof type.ucFixedWord, kCamTypeFixedWord);
  c.general.sCCDTemperature = -5;
  c.general.sCamTemperature = 21;
  c.general.sPowerSupplyTemperature = 40;
  SetDescriptionDefaults(c.sensor.description);
  SetSensorDefaults(c.sensor);
  SetTimingDefaults(c.timing, c.sensor.description);
  c.storage.dwRamSize = 0x40000000;
  c.storage.wPageSize = 1280;
  // Equals a quarter of dwRamSize / wPageSize, rounded down: 1073741824 / 1280 is 838860 whole
  // pages, and 838860 / 4 is 209715.
  for (uint32_t& size : c.storage.dwRamSegSize) size = 209715;
  c.storage.wActiveRamSegment = 1;
}

// Continuation lines (no time stamp) of the dump, each formatted into 500
// characters.
void DumpLine(const char* format, unsigned size, size_t position) {
  // format must take a %d and then a %08X. The cast of position to unsigned makes it match %08X
  // where size_t is 64 bits wide.
  char line[500];
  std::snprintf(line, sizeof line, format, size, static_cast<unsigned>(position));
  TheLog().Write(-1, line);
}

void Dump(const strCamera& c) {
  SdkLog& log = TheLog();
  log.Write(-1, "FillCamera");
  char line[500];
  std::snprintf(line, sizeof line, "strCamera       %d", c.wSize);
  log.Write(-1, line);
  const strSensor& s = c.sensor;
  DumpLine("  strGeneral     %d (%08X)", c.general.wSize, offsetof(strCamera, general));
  DumpLine("    strCamType   %d (%08X)", c.general.camType.wSize, offsetof(strCamera, general.camType));
  // The sensor's offset, 1464, prints as 000005B8.
  DumpLine("  strSensor      %d (%08X)", s.wSize, offsetof(strCamera, sensor));
  DumpLine("    strDesc.      %d (%08X)", s.description.wSize, offsetof(strCamera, sensor.description));
  DumpLine("    strDesc.2     %d (%08X)", s.description2.wSize, offsetof(strCamera, sensor.description2));
  DumpLine("    strDesc.Int.  %d (%08X)", s.descriptionIntensified.wSize,
           offsetof(strCamera, sensor.descriptionIntensified));
  DumpLine("    strDesc.3     %d (%08X)", s.description3.wSize, offsetof(strCamera, sensor.description3));
  DumpLine("  strTiming      %d (%08X)", c.timing.wSize, offsetof(strCamera, timing));
  DumpLine("  strStorage      %d (%08X)", c.storage.wSize, offsetof(strCamera, storage));
  DumpLine("  strRecording    %d (%08X)", c.recording.wSize, offsetof(strCamera, recording));
  DumpLine("  strImage       %d (%08X)", c.image.wSize, offsetof(strCamera, image));
  // The first element stands for the array, as its elements have the same size.
  DumpLine("    strSegment    %d (%08X)", c.image.segment[0].wSize, offsetof(strCamera, image.segment));
  DumpLine("    strColorSet   %d (%08X)", c.image.colorSet.wSize, offsetof(strCamera, image.colorSet));
  DumpLine("  strAPIManager  %d (%08X)", c.apiManager.wSize, offsetof(strCamera, apiManager));
  DumpLine("    strOLKBuf     %d (%08X)\r\n", c.apiManager.olkBuf[0].wSize, offsetof(strCamera, apiManager.olkBuf));

  char program[261] = {};
  // Cuts the path to nothing on failure, so that no partial content is printed.
  if (!os::GetModuleFileNameOfProcess(program, sizeof program)) program[0] = '\0';
  // Not initialised, so it may be printed only after ReadModuleVersion has returned 0.
  char version[100];
  if (ReadModuleVersion(program, nullptr, version, sizeof version) == 0)
    std::snprintf(line, sizeof line, "Called by application:\r\n  %s Version %s", program, version);
  else
    std::snprintf(line, sizeof line, "Called by application:\r\n  %s\r\n", program);
  // The longest text fits the 500 characters: 26 of heading, 260 of path, 9 for " Version " and 99
  // of version make 394.
  log.Write(-1, line);
}

}  // namespace

void FillCamera(strCamera* camera) {
  // Only for a record not yet in use: on an open one this would wipe the interface handle and the
  // bound functions.
  std::memset(camera, 0, sizeof *camera);
  SetSizes(*camera);
  SetDefaults(*camera);
  if (TheLog().IsOpen()) Dump(*camera);
}

}  // namespace camsdk
