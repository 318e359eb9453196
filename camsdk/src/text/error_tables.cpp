// The error texts of every layer, verbatim, and the layer and device names.
#include "error_tables.h"

#include <array>
#include <cstddef>

#include "camsdk/error_code.h"

namespace camsdk {

namespace {

// One sparse entry. The number becomes the text's index in the finished table, so a list can skip
// numbers without placeholder rows.
struct Row {
  uint32_t number;
  const char* text;
};

// The table of Count numbers with the rows' texts at their numbers, "" at the
// others; rows must come in rising order of numbers below Count (else the
// table is no constant and the build fails).
template <size_t Count, size_t Rows>
constexpr std::array<const char*, Count> Build(const Row (&rows)[Rows]) {
  // Value-initialised because a constant evaluation may not read indeterminate pointers; the
  // entries are null until the next loop replaces them.
  std::array<const char*, Count> table{};
  // Gaps hold "" instead of null, so TableText can hand an entry straight to a "%s" format.
  // Firmware error 7, for example, has no row and prints as an empty text.
  for (auto& text : table) text = "";
  for (size_t i = 0; i < Rows; ++i) {
    // The comparison with the previous number is strict, so a duplicate stops the build too
    // instead of silently replacing the earlier text. The test i > 0 keeps the first row from
    // looking at rows[-1]. A row numbered 31 in kCommonRows would fail the first test, as 31 >=
    // 31.
    if (rows[i].number >= Count || (i > 0 && rows[i].number <= rows[i - 1].number)) throw "row out of order";
    table[rows[i].number] = rows[i].text;
  }
  return table;
}

// Chosen by the common bit of a code instead of its layer. Numbers 9 to 15 and 21 to 23 have no
// row and yield "".
constexpr Row kCommonRows[] = {
    {0, "OK."},
    {1, "Function call with wrong parameter."},
    {2, "Handle is invalid."},
    {3, "No memory available."},
    {4, "A file handle could not be opened."},
    {5, "Timeout in function."},
    {6, "A buffer is to small."},
    {7, "The called module is not initialized."},
    {8, "Disk full."},
    {16, "Validation of context failed"},
    {17, "Wrong library version"},
    {18, "Wrong camera version"},
    {19, "Option is not available"},
    {20, "A camera health error occurred"},
    {24, "A file could not be opened"},
    {25, "Read file failed"},
    {26, "Write file failed"},
    {27, "File format unknown"},
    {28, "Test checksum of file failed"},
    {29, "Test of values in file failed"},
    {30, "Test version of file failed"},
};
// The argument is the highest number plus one, here 30 + 1. A row added above 30 needs it raised,
// else the build fails. Raised further than needed, it turns "Error code out of range." into an
// empty text for the extra numbers.
constexpr auto kCommon = Build<31>(kCommonRows);

// WriteErrorText copies these strings into the application's buffer, so an edit here changes what
// applications see. Numbers 60 and 62 share one text, and only the code printed in the same line
// tells them apart.
constexpr Row kFirmwareErrorsRows[] = {
    {0, "OK."},
    {1, "Timeout in telegram."},
    {2, "Wrong checksum in telegram."},
    {3, "No acknowledge."},
    {4, "Wrong size in array."},
    {5, "Data is inkonsistent."},
    {6, "Unknown command telegram."},
    {8, "FPGA init failed."},
    {9, "FPGA configuration failed."},
    {10, "High temperature."},
    {11, "Supply voltage out of range."},
    {12, "No response from I2C Device."},
    {13, "Checksum in code area is wrong."},
    {14, "An address is out of range."},
    {15, "No device is open for update."},
    {16, "The delivered buffer is to small."},
    {17, "To much data delivered to function."},
    {18, "Error while writing to camera."},
    {19, "Error while reading from camera."},
    {20, "Was not able to render graph."},
    {21, "The handle is not known."},
    {22, "Value is out of allowed range."},
    {23, "Desired function not possible."},
    {24, "SDRAM type read from SPD unknown."},
    {25, "Different SDRAM modules mounted."},
    {26, "For CMOS sensor two modules needed."},
    {27, "No SDRAM mounted."},
    {28, "Segment size is too large."},
    {29, "Segment is out of range."},
    {30, "Value is out of range."},
    {31, "Image read not possible."},
    {32, "Command/data not supported by this hardware."},
    {33, "Starting record failed due not armed."},
    {34, "Arm is not possible while record active."},
    {37, "Segment too small for image."},
    {38, "COC built is too large for internal memory."},
    {39, "COC has invalid data at fix position."},
    {40, "Correction data not valid."},
    {41, "CCD calibration not finished."},
    {42, "Image Transfer pending"},
    {48, "Camera trigger setting invalid."},
    {49, "Camera pixel rate invalid."},
    {50, "Camera powerdown setting invalid."},
    {51, "Camera sensorformat invalid."},
    {52, "Camera setting ROI to binning invalid."},
    {53, "Camera setting ROI to double invalid."},
    {54, "Camera mode setting invalid."},
    {55, "Camera delay setting invalid."},
    {56, "Camera exposure setting invalid."},
    {57, "Camera timebase setting invalid."},
    {58, "Acquire mode setting invalid."},
    {59, "Interface parameter setting invalid."},
    {60, "ROI setting is wrong"},
    {61, "ROI steps do not match"},
    {62, "ROI setting is wrong"},
    {63, "App must reload cam.descriptor as it changed."},
    {64, "COC modulate period time invalid."},
    {65, "COC modulate monitor time invalid"},
    {66, "ERROR during Power up"},
    {79, "Attempt to open unknown device for update."},
    {80, "Attempt to open device not available."},
    {81, "This or other device is already open."},
    {82, "No device opened for update command."},
    {83, "Device to open does not respond."},
    {84, "Device to open is wrong device type."},
    {85, "Erasing device flash/firmware failed."},
    {86, "Device to program is not blank."},
    {87, "Device address is out of range."},
    {88, "Programming device flash/firmware failed."},
    {89, "Programming device EEPROM failed."},
    {90, "Reading device flash/firmware failed."},
    {91, "Reading device EEPROM failed."},
    {127, "Command is invalid."},
    {128, "Camera UART not operational."},
    {129, "Access denied. Debugging? See olk_err.h!"},
    {130, "Command unknown."},
    {131, "Command group unknown."},
    {132, "Invalid command parameters."},
    {133, "Internal error."},
    {134, "Interface blocked."},
    {135, "Invalid session."},
    {136, "Bad offset."},
    {137, "NV write in progress."},
    {138, "Download block lost."},
    {139, "Flash loader block invalid."},
    {143, "Image packet lost."},
    {144, "GiGE Data bandwidth conflict."},
    {159, "External modulation frequency out of range."},
    {160, "Sync PLL not locked."},
};
// Highest number 160, so 161 entries. The unused numbers in between cost one pointer each and keep
// the lookup a plain index.
constexpr auto kFirmwareErrors = Build<161>(kFirmwareErrorsRows);

// Warnings are numbered on their own, apart from the errors: number 3 is "High temperature." here
// but "No acknowledge." among the errors. The warning bit of the code must therefore be evaluated
// before the number means anything.
constexpr Row kFirmwareWarningsRows[] = {
    {0, "OK."},
    {1, "Function is already on."},
    {2, "Function is already off."},
    {3, "High temperature."},
    {4, "Offset regulation is not locked."},
    {5, "App must reload cam.descriptor as it changed."},
};
constexpr auto kFirmwareWarnings = Build<6>(kFirmwareWarningsRows);

// The gaps 2 to 4, 10, 15, 25 to 31 and 33 give an empty text, not the out-of-range message,
// because they lie below the table's count.
constexpr Row kDriverErrorsRows[] = {
    {0, "OK."},
    {1, "Initialization failed; no camera connected."},
    {5, "Wrong driver for this OS."},
    {6, "Open driver or driver class failed."},
    {7, "I/O operation failed."},
    {8, "Error in telegram checksum."},
    {9, "Invalid Camera mode."},
    {11, "Device is hold by an other process."},
    {12, "Error in reading or writing data to board."},
    {13, "No function specified."},
    {14, "Kernel Memory allocation in driver failed."},
    {16, "Buffer was cancelled."},
    {17, "Input buffer too small for this IO-call."},
    {18, "Output buffer too small for this IO-call."},
    {19, "Driver IO-Function not supported."},
    {20, "Buffer failed because device power off."},
    {21, "Device is disconnected or power off."},
    {22, "Necessary system resource not available."},
    {23, "Busreset occured during system call."},
    {24, "Image(s) lost in transfer"},
    {32, "A call to a windows-function fails."},
    {34, "Error in reading/writing to registry."},
    {35, "Need newer called vxd or dll."},
    {36, "Error while reading from file."},
    {37, "Error while writing to file."},
    {38, "Camera and dll lut do not match."},
    {39, "Grabber does not support transfer format."},
    {40, "DMA Error not enough data transferred."},
    {41, "version verify failed wrong typ id."},
    {42, "version verify failed wrong size."},
    {43, "version verify failed wrong device id."},
    {44, "firmware is not supported from this driver."},
    {45, "board firmware verify failed."},
    {46, "camera head is not recognized correctly."},
    {47, "firmware does not support camera head."},
    {48, "camera head is not connected."},
    {49, "camera head power down."},
    {50, "camera started."},
    {51, "pending buffers in driver queue."},
};
constexpr auto kDriverErrors = Build<52>(kDriverErrorsRows);

// The single row keeps the count at 1. With a count of 0 TableText would take the layer for one
// without a table; as it stands, driver warning 1 fails 1 < 1 and yields "Error code out of
// range."
constexpr Row kDriverWarningsRows[] = {
    {0, "OK."},
};
constexpr auto kDriverWarnings = Build<1>(kDriverWarningsRows);

// Number 7 and the numbers 22 to 31 have no row. A text for one of them has to be inserted at its
// place in the rising order, not appended.
constexpr Row kSdkErrorsRows[] = {
    {0, "OK."},
    {1, "wSize of an embedded buffer is to small."},
    {2, "wSize of a buffer is to small."},
    {3, "A dialog is not available."},
    {4, "Option is not available."},
    {5, "A call to a windows-function fails."},
    {6, "Memory area is invalid."},
    {8, "Number of available buffers is exhausted."},
    {9, "Dialog is already open."},
    {10, "Error while destroying dialog."},
    {11, "A requested buffer is not available."},
    {12, "The buffer nr is out of range."},
    {13, "A DLL could not be found."},
    {14, "Buffer already assigned to another buffernr."},
    {15, "Event already assigned to another buffernr."},
    {16, "Recording must be active."},
    {17, "A DLL could not be found, due to div by zero."},
    {18, "Buffer is already queued."},
    {19, "Buffer is not queued."},
    {20, "Signature error inside the convert dll."},
    {21, "A call to dotphoton dll failed."},
    {32, "Recording of camera must be off for recorder"},
    {33, "Acquisition in Recorder must be off"},
    {34, "Camera settings changed outside of recorder"},
    {35, "No acquired images available in recorder"},
};
constexpr auto kSdkErrors = Build<36>(kSdkErrorsRows);

// Number 17 stands alone after 5, so the table needs 18 entries, of which 6 to 16 are "".
constexpr Row kSdkWarningsRows[] = {
    {0, "OK."},
    {1, "Buffers are still allocated"},
    {2, "No Images are in the board buffer"},
    {3, "value change when testing COC"},
    {4, "string buffer to short for replacement"},
    {5, "Timing signal is not selected"},
    {17, "Files already exist"},
};
constexpr auto kSdkWarnings = Build<18>(kSdkWarningsRows);

// Some texts repeat those of other tables under another number: "Disk full." is 8 here as in the
// common table, while the missing DLL is 4 here and 13 in the SDK table. A number is meaningful
// only together with its layer.
constexpr Row kApplicationErrorsRows[] = {
    {0, "OK."},
    {1, "Error while waiting for a picture."},
    {2, "Error while saving file."},
    {3, "A function inside a DLL could not be found."},
    {4, "A DLL could not be found."},
    {5, "The board number is out of range."},
    {6, "The decive does not support this function."},
    {7, "Started Math with different resolution than reference."},
    {8, "Disk full."},
    {9, "Error setting values to camera."},
    {16, "Firmware packet wrong camera type"},
    {17, "Firmware packet constraint mismatch"},
    {18, "Firmware packet variant constraint mismatch"},
    {19, "Firmware packet serialnumber mismatch"},
    {20, "Firmware packet devicecount mismatch"},
    {21, "No matching devcode found in camera."},
    {22, "Image is too bright."},
    {23, "Image is too dark."},
};
constexpr auto kApplicationErrors = Build<24>(kApplicationErrorsRows);

// The highest number is 3, hence the 4 entries built from these rows.
constexpr Row kApplicationWarningsRows[] = {
    {0, "OK."},
    {1, "Memory recorder buffer is full."},
    {2, "Settings have been adapted to valid values."},
    {3, "Memory recorder buffer is wrapped."},
};
constexpr auto kApplicationWarnings = Build<4>(kApplicationWarningsRows);
// Wraps a table without copying it: the result points into the array, which must therefore outlive
// it. The arrays passed here have static storage, so a TextTable can be returned by value and
// kept. The count comes from the array's type and cannot drift from its contents.
template <size_t Count>
constexpr TextTable Of(const std::array<const char*, Count>& table) {
  return TextTable{table.data(), static_cast<uint32_t>(Count)};
}

// A device number has a name only within its layer: 0x11 is "BOOT uP" for the firmware, "convert
// dll" for the SDK and "Programmer" for the application. The lists are sparse and searched, so
// their order has no effect.
struct Device {
  uint32_t device;
  const char* name;
};

// Numbers 0x0A to 0x0C have no entry, so DeviceName answers "Unknown device" for them in this
// layer.
constexpr Device kFirmwareDevices[] = {
    {0x01, "VX3 Power CPLD"},   {0x02, "VX3 Head uP"},    {0x03, "VX3 Main uP"},    {0x04, "VX3 Firewire uP"},
    {0x05, "VX3 Main FPGA"},    {0x06, "VX3 Head FPGA"},  {0x07, "VX3 Main board"}, {0x08, "VX3 Head CPLD"},
    {0x09, "VX3 Image sensor"}, {0x0D, "VX3 Power Unit"}, {0x0E, "VX3 GigE board"}, {0x0F, "VX3 GigE/USB board"},
    {0x10, "BOOT FPGA"},        {0x11, "BOOT uP"},
};
// Devices 0x0B, 0x20 and 0x21 (drivers of older camera families) stay unnamed.
constexpr Device kDriverDevices[] = {
    {0x30, "Firewire driver"},   {0x31, "USB 2.0 driver"}, {0x32, "GigE driver"},
    {0x33, "CameraLink driver"}, {0x34, "USB 3.0 driver"}, {0x35, "WLan driver"},
};
// Kept apart from the application's list because the numbers overlap: 0x12 is "file dll" here and
// "SDK Application" there.
constexpr Device kSdkDevices[] = {
    {0x0A, "camera sdk dll"},  {0x11, "convert dll"},        {0x12, "file dll"},
    {0x13, "java native dll"}, {0x14, "programmer library"}, {0x15, "recorder dll"},
};
constexpr Device kApplicationDevices[] = {
    {0x10, "Pixoria"},
    {0x11, "Programmer"},
    {0x12, "SDK Application"},
};

// All that is known of one layer. The text tables and the device list are references into the
// static arrays above; deviceCount travels along because the plain pointer has lost the array's
// length.
struct Layer {
  uint32_t layer;
  const char* name;
  TextTable errors, warnings;
  const Device* devices;
  size_t deviceCount;
};

// Taking the device list by array reference lets the compiler deduce N, so a device added to a
// list is counted without another edit.
template <size_t N>
constexpr Layer MakeLayer(uint32_t layer, const char* name, TextTable errors, TextTable warnings,
                          const Device (&devices)[N]) {
  return Layer{layer, name, errors, warnings, devices, N};
}

// FindLayer compares the layer value and does not index, so the order of these entries is free. A
// further layer needs an entry here with both tables and a device list that is not empty, as N
// cannot be 0.
constexpr Layer kLayers[] = {
    MakeLayer(err::kLayerFirmware, "Firmware", Of(kFirmwareErrors), Of(kFirmwareWarnings), kFirmwareDevices),
    MakeLayer(err::kLayerDriver, "Driver", Of(kDriverErrors), Of(kDriverWarnings), kDriverDevices),
    MakeLayer(err::kLayerSdk, "SDK DLL", Of(kSdkErrors), Of(kSdkWarnings), kSdkDevices),
    MakeLayer(err::kLayerApplication, "Application", Of(kApplicationErrors), Of(kApplicationWarnings),
              kApplicationDevices),
};

// Gives null for a layer that is not in kLayers; each caller turns that into its own fallback.
const Layer* FindLayer(uint32_t layer) {
  // The loop variable has to be a reference: the address returned is that of the static element,
  // whereas a copy would be gone after the return.
  for (const Layer& l : kLayers)
    if (l.layer == layer) return &l;
  return nullptr;
}

}  // namespace

// Needs no layer argument and no search, since one table serves every layer.
TextTable CommonTexts() { return Of(kCommon); }

// Finds the layer once and lets the flag pick between its two tables.
TextTable LayerTexts(uint32_t layer, bool warning) {
  const Layer* l = FindLayer(layer);
  // The count of 0 is what tells the reader of the table not to index, as the pointer beside it is
  // null.
  if (!l) return TextTable{nullptr, 0};
  return warning ? l->warnings : l->errors;
}

// The fallback is a real string, so the result can go into a "%s" format untested.
const char* LayerName(uint32_t layer) {
  const Layer* l = FindLayer(layer);
  return l ? l->name : "Undefined layer";
}

// Searches the device only in the list of its own layer: 0x31 is "USB 2.0 driver" in the driver
// layer but unknown in the SDK layer. An undefined layer and an unnamed device both end at the
// last return, so the result is not null.
const char* DeviceName(uint32_t layer, uint32_t device) {
  if (const Layer* l = FindLayer(layer))
    for (size_t i = 0; i < l->deviceCount; ++i)
      if (l->devices[i].device == device) return l->devices[i].name;
  return "Unknown device";
}

}  // namespace camsdk
