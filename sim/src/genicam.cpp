/*
 * Turns a camera configuration into GenApi XML, packs that text as plain bytes or as a zip archive
 * built in memory, and writes bytes to disk. BuildDescription chooses one of two node sets, lets a
 * Writer collect the nodes as text, and wraps them between the root element's opening and closing
 * tags. PackDescription takes the finished text, and WriteFile takes any byte vector. Nothing is
 * shared between calls; packing and writing report failure by returning false with a message in
 * *error.
 */
#include "genicam.h"
#include "genicam_writer.h"

#include <zip.h>

#include <fstream>

namespace sim {

namespace {

// Returns only the opening tag of the root element; BuildDescription must add the closing one. The
// model name goes through CName as an identifier and through Escape as free tooltip text.
std::string Header(const CameraConfig& c) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<RegisterDescription ModelName=\"" + CName(c.model) + "\" VendorName=\"" + CName(c.manufacturer) +
         "\" ToolTip=\"" + Escape(c.model) + " simulated camera\" StandardNameSpace=\"GEV\""
         " SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\""
         " MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\""
         " ProductGuid=\"6B3E2F10-5C1A-4D2B-9E7F-0A1B2C3D4E5F\""
         " VersionGuid=\"0F1E2D3C-4B5A-4968-8776-5A4B3C2D1E0F\""
         " xmlns=\"http://www.genicam.org/GenApi/Version_1_1\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1 GenApiSchema_Version_1_1.xsd\">\n";
}

// Nodes refer to each other by name in plain strings: a category lists its features, and a feature
// names the register node behind it. The compiler checks none of these links, so a rename has to
// reach every place the name is used.
void StandardNodes(const CameraConfig& c, Writer& w) {
  using C = Writer::Common;
  // Passed to Width, Height and PixelFormat, which ties those three to TLParamsLocked; the offsets
  // go without it.
  C locked;
  locked.locked = "TLParamsLocked";
  w.Category("Root", {"DeviceControl", "ImageFormatControl", "AcquisitionControl", "AnalogControl",
                      "LUTControl", "SerialControl", "TransportLayerControl"});
  w.Category("DeviceControl", {"DeviceVendorName", "DeviceModelName", "DeviceVersion", "DeviceManufacturerInfo",
                               "DeviceID", "DeviceSerialNumber", "DeviceUserID"});
  w.StringReg("DeviceVendorName", reg::kManufacturerName, 32, "RO");
  w.StringReg("DeviceModelName", reg::kModelName, 32, "RO");
  w.StringReg("DeviceVersion", reg::kDeviceVersion, 32, "RO");
  w.StringReg("DeviceManufacturerInfo", reg::kManufacturerInfo, 48, "RO");
  // DeviceID and DeviceSerialNumber are two names for the same 16 bytes.
  w.StringReg("DeviceID", reg::kSerialNumber, 16, "RO");
  w.StringReg("DeviceSerialNumber", reg::kSerialNumber, 16, "RO");
  w.StringReg("DeviceUserID", reg::kUserName, 16, "RW");

  w.Category("ImageFormatControl", {"Width", "Height", "WidthMax", "HeightMax", "OffsetX", "OffsetY", "PixelFormat"});
  // The braces hold the minimum, the literal maximum in third place, the node that supplies the
  // maximum in fourth, then the step and the unit. Width therefore runs 4, 8, 12 and so on up to
  // whatever WidthMax reads.
  w.Integer("Width", "WidthReg", {"4", "", "", "WidthMax", "4", ""}, locked);
  w.IntReg("WidthReg", reg::kWidth, 4, "RW");
  w.Integer("Height", "HeightReg", {"1", "", "", "HeightMax", "1", ""}, locked);
  w.IntReg("HeightReg", reg::kHeight, 4, "RW");
  // WriteThrough lets a client keep the value it has read, which suits limits that hold still
  // while it is connected.
  w.IntReg("WidthMax", reg::kWidthMax, 4, "RO", "WriteThrough");
  w.IntReg("HeightMax", reg::kHeightMax, 4, "RO", "WriteThrough");
  w.IntReg("OffsetX", reg::kOffsetX, 4, "RW");
  w.IntReg("OffsetY", reg::kOffsetY, 4, "RW");
  w.Enumeration("PixelFormat",
                {{"Mono8", reg::kMono8, ""}, {"Mono12", reg::kMono12, ""}, {"Mono16", reg::kMono16, ""}},
                "PixelFormatReg", locked);
  w.IntReg("PixelFormatReg", reg::kPixelFormat, 4, "RW");

  w.Category("AcquisitionControl", {"AcquisitionMode", "AcquisitionFrameCount", "AcquisitionStart",
                                    "AcquisitionStop", "AcquisitionFrameRate", "ExposureTime",
                                    "AutoExposureControl"});
  w.Enumeration("AcquisitionMode", {{"Continuous", 0, ""}, {"SingleFrame", 1, ""}, {"MultiFrame", 2, ""}},
                "AcquisitionModeReg");
  w.IntReg("AcquisitionModeReg", reg::kAcquisitionMode, 4, "RW");
  w.Integer("AcquisitionFrameCount", "AcquisitionFrameCountReg", {"1", "", "65535", "", "1", ""});
  w.IntReg("AcquisitionFrameCountReg", reg::kAcquisitionFrameCount, 4, "RW");
  // A command node has no value of its own: executing it writes the given number, here 1, to the
  // write-only register.
  w.Command("AcquisitionStart", "AcquisitionStartReg", 1);
  w.IntReg("AcquisitionStartReg", reg::kAcquisitionStart, 4, "WO");
  w.Command("AcquisitionStop", "AcquisitionStopReg", 1);
  w.IntReg("AcquisitionStopReg", reg::kAcquisitionStop, 4, "WO");
  w.Float("AcquisitionFrameRate", "AcquisitionFrameRateReg", "0", "1000", "Hz");
  w.FloatReg("AcquisitionFrameRateReg", reg::kAcquisitionFrameRate, "RW");
  // The limits come from the register constants, so the description follows when those change.
  w.Integer("ExposureTime", "ExposureTimeReg",
            {std::to_string(reg::kExposureMin), "", std::to_string(reg::kExposureMax), "", "1", "us"});
  w.IntReg("ExposureTimeReg", reg::kExposureTime, 4, "RW");
  w.Boolean("AutoExposureControl", "AutoExposureControlReg");
  w.IntReg("AutoExposureControlReg", reg::kAutoExposureControl, 4, "RW");

  w.Category("AnalogControl", {"GlobalGain", "AutoGainControl"});
  w.Integer("GlobalGain", "GlobalGainReg", {"0", "", std::to_string(reg::kGainMax), "", "1", "dB"});
  w.IntReg("GlobalGainReg", reg::kGlobalGain, 4, "RW");
  w.Boolean("AutoGainControl", "AutoGainControlReg");
  w.IntReg("AutoGainControlReg", reg::kAutoGainControl, 4, "RW");

  w.Category("LUTControl", {"LUTIndex", "LUTEntry"});
  // The index counts entries but moves by a whole value, and its maximum is the first entry of the
  // last value. With 8 entries and 2 per value the legal indexes would be 0, 2, 4 and 6.
  w.Integer("LUTIndex", "LUTIndexReg",
            {"0", "", std::to_string(reg::kLutSize - reg::kLutEntriesPerValue), "",
             std::to_string(reg::kLutEntriesPerValue), ""});
  w.IntReg("LUTIndexReg", reg::kLutIndex, 4, "RW");
  // NoCache sends each read to the camera; a cached value could belong to an earlier LUTIndex.
  w.IntReg("LUTEntry", reg::kLutEntry, 4, "RW", "NoCache", {}, "HexNumber");

  w.Category("SerialControl", {"CLSerialBaudrate", "StatusCLSerial", "SendCLSerial", "ReceiveCLSerial"});
  w.IntReg("CLSerialBaudrate", reg::kClSerialBaudrate, 4, "RW");
  // Status and received data can change without a write from the client, so neither may be cached.
  w.IntReg("StatusCLSerial", reg::kClSerialStatus, 4, "RO", "NoCache", {}, "HexNumber");
  w.IntReg("SendCLSerial", reg::kClSerialSend, 4, "WO");
  w.IntReg("ReceiveCLSerial", reg::kClSerialReceive, 4, "RO", "NoCache", {}, "HexNumber");

  w.Category("TransportLayerControl",
             {"PayloadSize", "TLParamsLocked", "GevVersionMajor", "GevVersionMinor", "GevMACAddress",
              "GevCurrentIPAddress", "GevCurrentSubnetMask", "GevCurrentDefaultGateway", "GevLinkSpeed",
              "GevMessageChannelCount", "GevStreamChannelCount", "GevHeartbeatTimeout",
              "GevTimestampTickFrequency", "GevTimestampControlLatch", "GevTimestampControlReset",
              "GevTimestampValue", "GevCCP", "GevMCPHostPort", "GevMCDA", "GevSCPHostPort", "GevSCPSPacketSize",
              "GevSCPSDoNotFragment", "GevSCPSFireTestPacket", "GevSCPD", "GevSCDA", "GevSCSP"});
  w.IntReg("PayloadSize", reg::kPayloadSize, 4, "RO");
  w.Integer("TLParamsLocked", "TLParamsLockedReg", {"0", "", "1", "", "1", ""});
  w.IntReg("TLParamsLockedReg", reg::kTLParamsLocked, 4, "RW");
  // The two numbers are the least and the most significant bit, counted from the top of a
  // big-endian word, so 15, 0 is the upper half. A register holding 0x00010002 gives major 1 and
  // minor 2.
  w.MaskedIntReg("GevVersionMajor", reg::kVersion, 15, 0, "RO", "WriteThrough");
  w.MaskedIntReg("GevVersionMinor", reg::kVersion, 31, 16, "RO", "WriteThrough");
  // Eight bytes from the high register take in the low one after it, so the address is read as one
  // value.
  w.IntReg("GevMACAddress", reg::kMacHigh, 8, "RO", "WriteThrough", {}, "MACAddress");
  // The address can change while the camera runs, hence NoCache for it, the mask and the gateway.
  w.IntReg("GevCurrentIPAddress", reg::kCurrentIp, 4, "RO", "NoCache", {}, "IPV4Address");
  w.IntReg("GevCurrentSubnetMask", reg::kCurrentMask, 4, "RO", "NoCache", {}, "IPV4Address");
  w.IntReg("GevCurrentDefaultGateway", reg::kCurrentGateway, 4, "RO", "NoCache", {}, "IPV4Address");
  w.IntReg("GevLinkSpeed", reg::kLinkSpeed, 4, "RO", "WriteThrough");
  w.IntReg("GevMessageChannelCount", reg::kMessageChannels, 4, "RO", "WriteThrough");
  w.IntReg("GevStreamChannelCount", reg::kStreamChannels, 4, "RO", "WriteThrough");
  w.IntReg("GevHeartbeatTimeout", reg::kHeartbeatTimeout, 4, "RW");
  w.IntReg("GevTimestampTickFrequency", reg::kTickFrequencyHigh, 8, "RO", "WriteThrough");
  // Latch and reset share one write-only register and differ only in the value written.
  w.Command("GevTimestampControlLatch", "GevTimestampControl", reg::kTimestampLatch);
  w.Command("GevTimestampControlReset", "GevTimestampControl", reg::kTimestampReset);
  w.IntReg("GevTimestampControl", reg::kTimestampControl, 4, "WO");
  w.IntReg("GevTimestampValue", reg::kTimestampHigh, 8, "RO");
  w.IntReg("GevCCP", reg::kCcp, 4, "RW");
  w.MaskedIntReg("GevMCPHostPort", reg::kMcp, 31, 16, "RW");
  w.IntReg("GevMCDA", reg::kMcda, 4, "RW", "NoCache", {}, "IPV4Address");
  w.MaskedIntReg("GevSCPHostPort", reg::kScp0, 31, 16, "RW");
  // Three nodes cut up one register: the size is the low 16 bits, and bits 1 and 0 are 0x40000000
  // and 0x80000000. 0x400005DC thus means 1500 bytes, do not fragment, no test packet. Writing one
  // field has to keep the other two.
  w.MaskedIntReg("GevSCPSPacketSize", reg::kScps0, 31, 16, "RW");
  w.MaskedIntReg("GevSCPSDoNotFragment", reg::kScps0, 1, 1, "RW");
  w.MaskedIntReg("GevSCPSFireTestPacket", reg::kScps0, 0, 0, "RW");
  w.IntReg("GevSCPD", reg::kScpd0, 4, "RW");
  w.IntReg("GevSCDA", reg::kScda0, 4, "RW", "NoCache", {}, "IPV4Address");
  w.IntReg("GevSCSP", reg::kScsp0, 4, "RO");
  (void)c;
  w.Port();
}

}  // namespace

// Any kind other than Coverage gets the standard nodes.
std::string BuildDescription(const CameraConfig& c) {
  Writer w;
  if (c.description == DescriptionKind::Coverage)
    CoverageNodes(c, w);
  else
    StandardNodes(c, w);
  return Header(c) + w.text + "</RegisterDescription>\n";
}

bool PackDescription(const std::string& xml, bool zipped, std::vector<uint8_t>* out, std::string* error) {
  if (!zipped) {
    // The text is copied as it is, with no terminating zero, and this path cannot fail.
    out->assign(xml.begin(), xml.end());
    return true;
  }
  zip_error_t ze;
  zip_error_init(&ze);
  // Starts from an empty buffer source that libzip grows as the archive is written, so no
  // temporary file is needed.
  zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* z = archive ? zip_open_from_source(archive, ZIP_TRUNCATE, &ze) : nullptr;
  bool ok = z != nullptr;
  if (ok) {
    // Closing the archive drops its reference to the source. This extra one keeps the buffer alive
    // to be read back below.
    zip_source_keep(archive);
    // The last argument 0 leaves ownership with the caller: libzip reads xml in place, so it must
    // outlive the zip_close call.
    zip_source_t* entry = zip_source_buffer(z, xml.data(), xml.size(), 0);
    // Once added, the entry belongs to the archive; only a failed add leaves it to be freed here.
    ok = entry && zip_file_add(z, "olk_camera.xml", entry, ZIP_FL_ENC_UTF_8) == 0;
    if (!ok && entry) zip_source_free(entry);
    ok = zip_close(z) == 0 && ok;
    if (!ok) zip_discard(z);
  }
  if (ok && zip_source_open(archive) == 0) {
    zip_source_seek(archive, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(archive);
    zip_source_seek(archive, 0, SEEK_SET);
    // The size is negative when tell fails; taking it as 0 avoids a huge resize, and the next line
    // then reports failure.
    out->resize(static_cast<size_t>(size > 0 ? size : 0));
    ok = size > 0 && zip_source_read(archive, out->data(), static_cast<zip_uint64_t>(size)) == size;
    zip_source_close(archive);
  } else {
    ok = false;
  }
  // Drops the reference held here, also when opening the archive failed.
  if (archive) zip_source_free(archive);
  zip_error_fini(&ze);
  if (!ok) *error = "cannot zip the description";
  return ok;
}

// Replaces an existing file. If the open fails, the write does nothing and the stream stays
// failed, so the test after it catches that case too.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) *error = "cannot write " + path;
  return static_cast<bool>(f);
}

}  // namespace sim
