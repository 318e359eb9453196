// The settings model of the "Camera Network Settings" dialog (CCameraSet):
// the discovered cameras' records, the per-camera arrays of current, filled,
// file and drawn values, the short OLKTesselLib connection to a camera's GigE
// configuration block, the adapters' link check, address parsing, the change
// tests and the three apply procedures (FORCEIP with the wait for the
// cameras' answers, packet delays and sizes into the parameter file, DHCP
// choices into the cameras).
//
// Threads: the list fill and CheckAdapterLinks run on the user-interface
// thread before the worker starts; the apply procedures and change tests on
// the dialog's worker; the cell rules on both. The arrays they share hold
// atomics, each value one 32-bit load or store; there is no lock. Views and
// message boxes are interfaces that the window layer marshals to the
// user-interface thread. Only the cancel event crosses threads as a kernel
// object. The fixed waits go to the Clock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/camera_discovery.h"
#include "core/ports.h"
#include "core/tessel_port.h"
#include "os/kernel.h"
#include "os/net.h"

namespace linkbench {

constexpr uint32_t kErrNotGen2Usb3 = 0x80322006;  // no "GigE Gen2 / USB 3.0" camera at that address
constexpr uint32_t kErrGevInit = 0x80322001;
constexpr uint32_t kErrGevSetup = 0x80322007;  // a heartbeat or register step of the open failed
constexpr uint8_t kNoGevCamera = 255;
constexpr uint32_t kHeartbeatTimeoutRegister = 0x0938;
constexpr uint32_t kConfigBlockAddress = 0xFBFF0000;
constexpr uint32_t kConfigBlockSize = 8;
constexpr uint8_t kCfgDhcpOn = 6, kCfgDhcpOff = 7;
constexpr uint32_t kInvalidAddress = 0xFFFFFFFF;
constexpr char kGen2Usb3[] = "GigE Gen2 / USB 3.0";
constexpr char kGen2Usb2[] = "GigE Gen2 / USB 2.0";

enum class CameraClass { Gen2Usb3, Gen2Usb2, OldFirmware };
enum class AccessClass { Accessible, NoAccess, Invalid };

// The status lines of the apply steps: a text and a progress bar each.
enum class StatusLine { Ip, PacketDelay, Configuration };
class StatusView {
 public:
  virtual ~StatusView() = default;
  virtual void SetText(StatusLine line, const std::string& text) = 0;
  virtual void SetProgress(StatusLine line, int percent) = 0;
};

using InterfaceTableSource = std::function<bool(std::vector<os::InterfaceRow>*)>;

// One camera record (256 bytes, as discovery filled it) by its fields.
// Addresses and masks in wire order: the first octet in the lowest byte.
struct CameraRecordView {
  const uint8_t* bytes;
  uint32_t CameraIp() const;
  uint32_t CameraMask() const;
  uint32_t AdapterIp() const;
  uint32_t AdapterMask() const;
  uint32_t SubnetFlag() const;
  uint32_t AccessFlag() const;
  uint16_t CameraType() const;
  uint32_t SerialNumber() const;
  std::string Model() const;
  std::string DeviceVersion() const;
};

// Text of a fixed field, up to its first zero or its end.
std::string FieldText(const uint8_t* field, size_t size);

int32_t ParseIpAddress(const std::string& text);  // host order, or -1
uint32_t SwapIpByteOrder(uint32_t value);
bool ParseDecimalPart(const std::string& text, int* value);
std::vector<std::string> SplitText(const std::string& text, char separator);
// The FORCEIP gateway of a new address (host order): the first three octets
// and the lowest bit of the last.
uint32_t ForceIpGateway(uint32_t ip);

class CCameraSet {
 public:
  struct Ports {
    Tessel& tessel;
    CameraNetwork& network;  // adapter table, FORCEIP, probe
    Clock& clock;
    MessageBoxes& boxes;
    StatusView& status;
    InterfaceTableSource interfaces = os::GetInterfaceTable;
    uintptr_t owner = 0;  // owner window of the boxes
  };

  // records: count records of 256 bytes (at most 48 are kept).
  CCameraSet(Ports ports, const uint8_t* records, uint32_t count);
  virtual ~CCameraSet();
  CCameraSet(const CCameraSet&) = delete;
  CCameraSet& operator=(const CCameraSet&) = delete;

  uint32_t NumCams() const { return m_DWNumCams; }
  // The message boxes and their owner window, for the dialog's own boxes.
  MessageBoxes& Boxes() const { return ports_.boxes; }
  uintptr_t Owner() const { return ports_.owner; }
  int ShowBox(const std::string& text, const std::string& caption, uint32_t type) const {
    return ports_.boxes.Show(ports_.owner, text, caption, type);
  }
  CameraRecordView Record(uint32_t index) const { return {m_CamRecords[index]}; }
  uint8_t* MutableRecord(uint32_t index) { return m_CamRecords[index]; }
  CameraClass ClassOf(uint32_t index) const;
  AccessClass AccessOf(uint32_t index) const;

  // The configuration connection.
  uint32_t OpenGevConnection(uint32_t cameraIp);
  uint32_t CloseGevConnection();
  uint32_t ReadGigEConfigFlags(uint8_t* out, uint32_t index);
  uint32_t WriteGigEConfigFlags(uint8_t value, uint32_t index);
  uint8_t GevCamNum() const { return m_bGevCamNum; }
  bool GevOpen() const { return m_bGevOpen; }

  // Adapter links.
  int GetAdapterLink(uint64_t mac, uint32_t* speed, uint32_t* mtu, uint32_t* status);
  void CheckAdapterLinks();
  uint64_t AdapterMacOf(uint32_t index) const;

  // Change tests: 0 over all cameras, k for camera k - 1 alone.
  int PacketDelayChanged(uint32_t which) const;
  int CameraIpChanged(uint32_t which) const;
  int CameraSubnetChanged(uint32_t which) const;
  int PacketSizeChanged(uint32_t which) const;
  int DhcpChanged(uint32_t which) const;
  int AnySettingChanged(uint32_t which) const;
  int ListNeedsRedraw();

  // Worker thread. cancel: the dialog's cancel event (manual reset).
  int ApplyIpSettings(os::Handle cancel);
  int ApplyPacketSettings();
  int ApplyDhcpSettings();

  // 1 when the row's IP or subnet cell holds a valid value that differs from
  // the record. Here from the model's current values; the list's cell rules
  // replace it, re-reading and recolouring the cells.
  virtual int RefreshAddressCells(uint32_t row);

  using U32Array = std::array<std::atomic<uint32_t>, kMaxCameras>;
  U32Array m_DWMtu{}, m_DWMaxPacketSize{}, m_DWLinkSpeed{}, m_DWNicStatus{};
  U32Array m_DWDelayOrg{}, m_DWSizeOrg{}, m_DWDhcpOrg{};
  U32Array m_DWDelay{}, m_DWSize{}, m_DWDhcp{};
  U32Array m_DWCamIp{}, m_DWCamSubnet{};
  U32Array m_DWDelayIni{}, m_DWSizeIni{};
  // The last drawn copies (ListNeedsRedraw).
  U32Array drawnDelay_{}, drawnIp_{}, drawnSubnet_{}, drawnSize_{}, drawnDhcp_{};
  std::array<std::atomic<uint8_t>, kMaxCameras> m_BCfg{};
  std::atomic<uint32_t> m_DWSync{0}, m_DWSyncOrg{0};

 protected:
  Ports ports_;

 private:
  template <class Fn>
  int ChangedOver(uint32_t which, Fn differs) const;
  bool AddressCellsChanged(uint32_t row) const;
  int AdapterOf(uint32_t index) const;
  void SendForceIps(std::vector<bool>* done, int* count);
  bool ProbePass(std::vector<bool>* done, int* leading);

  uint8_t m_CamRecords[kMaxCameras][256] = {};
  uint32_t m_DWNumCams = 0;
  uint8_t m_CfgBlock[kMaxCameras][kConfigBlockSize] = {};
  uint8_t m_bGevCamNum = kNoGevCamera;
  uint32_t m_DWSavedHbTimeout = 0, m_DWSavedHbRate = 0;
  bool m_bGevOpen = false;
};

}  // namespace linkbench
