/*
 * Holds the discovered cameras with their edited settings, tells which settings changed and
 * applies them. The constructor copies the records and starts the address cells from them; the
 * change tests compare cells with the records or with the Org arrays. ApplyIpSettings sends the
 * new addresses and probes until the cameras answer, ApplyPacketSettings writes delays and sizes
 * to the parameter file by adapter MAC, and ApplyDhcpSettings writes a flag byte into the camera's
 * configuration block over a short-lived library connection. Addresses stay in wire order here and
 * are swapped just before they go to the network class.
 */
#include "core/camera_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/transfer_parameters.h"
#include "core/param_access.h"
#include "core/shared_files.h"
#include "gige1/gvcp_wire.h"
#include "os/ui.h"
#include "os/wire.h"

namespace linkbench {

namespace gvcp = gige1::gvcp;

namespace {

constexpr uint32_t kHeartbeatTimeoutMs = 20000;
// Stays 500 ms below the timeout, so that a heartbeat is due before the camera's timeout runs out.
constexpr uint32_t kHeartbeatRateMs = 19500;
constexpr uint32_t kCommandTimeoutMs = 10000;
constexpr uint32_t kConfigRetryMs = 1000;
constexpr uint32_t kMaxPacketCap = kMaxPacketSize;  // the file's limit
constexpr int kIpPasses = 30;
constexpr char kWarningCaption[] = "linkbench: Warning!";

std::string Format(const char* format, auto... args) {
  // Longer text is cut to 511 characters by snprintf, which matters for messages that carry a file
  // path.
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// "%d.%d.%d.%d" octets of a wire-order address.
int Octet(uint32_t wire, int i) { return static_cast<int>(wire >> (8 * i) & 0xFF); }

}  // namespace

// ------------------------------------------------------------------ records

uint32_t CameraRecordView::CameraIp() const { return os::wire::GetLe32(bytes + gvcp::kAckCurrentIp); }
uint32_t CameraRecordView::CameraMask() const { return os::wire::GetLe32(bytes + gvcp::kAckSubnetMask); }
uint32_t CameraRecordView::AdapterIp() const { return os::wire::GetLe32(bytes + gvcp::kAckAdapterIp); }
uint32_t CameraRecordView::AdapterMask() const { return os::wire::GetLe32(bytes + gvcp::kAckAdapterMask); }
uint32_t CameraRecordView::SubnetFlag() const { return os::wire::GetLe32(bytes + gvcp::kAckSubnetFlag); }
uint32_t CameraRecordView::AccessFlag() const { return os::wire::GetLe32(bytes + gvcp::kAckAccessWord); }
uint16_t CameraRecordView::CameraType() const { return os::wire::GetLe16(bytes + gvcp::kAckCameraType); }
uint32_t CameraRecordView::SerialNumber() const { return os::wire::GetLe32(bytes + gvcp::kAckSerialNumber); }
std::string CameraRecordView::Model() const { return FieldText(bytes + gvcp::kAckModel, gvcp::kAckTextSize); }
std::string CameraRecordView::DeviceVersion() const {
  return FieldText(bytes + gvcp::kAckDeviceVersion, gvcp::kAckTextSize);
}

std::string FieldText(const uint8_t* field, size_t size) {
  const char* text = reinterpret_cast<const char*>(field);
  // A field filled to its last byte has no terminator, so the search for one is bounded by the
  // field's size.
  return std::string(text, strnlen(text, size));
}

// ------------------------------------------------------------------ parsing

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool ParseDecimalPart(const std::string& text, int* value) {
  // The stream alone would accept a sign, leading blanks or trailing letters. An empty text passes
  // this test but fails in the extraction, as does a number too large for int.
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  std::istringstream in(text);
  in >> *value;
  return !in.fail();
}

int32_t ParseIpAddress(const std::string& text) {
  const std::vector<std::string> parts = SplitText(text, '.');
  if (parts.size() != 4) return -1;
  uint32_t value = 0;
  for (const std::string& part : parts) {
    int octet = 0;
    if (part.empty() || !ParseDecimalPart(part, &octet) || octet < 0 || octet > 255) return -1;
    value = value << 8 | static_cast<uint32_t>(octet);
  }
  if (value == 0 || value == 0xFFFFFFFF) return -1;
  return static_cast<int32_t>(value);
}

// Its own inverse, so it serves both directions between wire and host order: 0x1401A8C0 and
// 0xC0A80114 are both 192.168.1.20.
uint32_t SwapIpByteOrder(uint32_t v) {
  return (v >> 24) | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | (v << 24);
}

uint32_t ForceIpGateway(uint32_t ip) { return ip & 0xFFFFFF01u; }

// ------------------------------------------------------------------- model

CCameraSet::CCameraSet(Ports ports, const uint8_t* records, uint32_t count) : ports_(std::move(ports)) {
  // Capped at the 48 places of the arrays; further records are ignored.
  m_DWNumCams = std::min(count, kMaxCameras);
  if (m_DWNumCams) std::memcpy(m_CamRecords, records, size_t{m_DWNumCams} * 256);
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    m_DWCamIp[i] = Record(i).CameraIp();
    m_DWCamSubnet[i] = Record(i).CameraMask();
    // The drawn copies start equal to the cells, so the first ListNeedsRedraw does not report the
    // addresses as changed.
    drawnIp_[i] = m_DWCamIp[i].load();
    drawnSubnet_[i] = m_DWCamSubnet[i].load();
  }
}

// A connection still open gets its saved heartbeat values back before it is closed.
CCameraSet::~CCameraSet() { (void)CloseGevConnection(); }

CameraClass CCameraSet::ClassOf(uint32_t index) const {
  const std::string version = Record(index).DeviceVersion();
  if (version == kGen2Usb3) return CameraClass::Gen2Usb3;
  if (version == kGen2Usb2) return CameraClass::Gen2Usb2;
  // The version must match one of the two texts exactly; any other text, an empty one included,
  // counts as old firmware.
  return CameraClass::OldFirmware;
}

AccessClass CCameraSet::AccessOf(uint32_t index) const {
  const CameraRecordView r = Record(index);
  // The subnet comes first: outside it a camera is Invalid whatever its access flag says.
  // ChangedOver skips NoAccess but not Invalid, so a camera that needs a new address still takes
  // part.
  if (r.SubnetFlag() != 1) return AccessClass::Invalid;
  return r.AccessFlag() == 1 ? AccessClass::Accessible : AccessClass::NoAccess;
}

// ------------------------------------------------------- configuration block

uint32_t CCameraSet::OpenGevConnection(uint32_t cameraIp) {
  // Finds the camera by its wire-order address, opens it, saves its heartbeat settings and sets
  // longer ones. A return of 0 leaves the connection open until CloseGevConnection; after an error
  // m_bGevCamNum is kNoGevCamera again.
  uint32_t position = 0;
  while (position < m_DWNumCams && Record(position).CameraIp() != cameraIp) ++position;
  if (position == m_DWNumCams || ClassOf(position) != CameraClass::Gen2Usb3) return kErrNotGen2Usb3;

  gev::ConnectionRecord connection{};
  connection.IP_Ovrix = Record(position).CameraIp();  // wire order is the library's network order
  connection.AdapterIP = Record(position).AdapterIp();
  uint8_t slot = 0;
  const bool known = ports_.tessel.GetIndexByIp(&slot, connection.IP_Ovrix) == 0 && slot < gev::kMaxDiscovered;
  // Library camera numbers start at 1. The library's own index for the address is preferred,
  // because its order may differ from this list: slot 2 gives camera 3. An unknown address falls
  // back to the position here.
  m_bGevCamNum = static_cast<uint8_t>(known ? slot + 1 : position + 1);
  if (ports_.tessel.Init(m_bGevCamNum, &connection, nullptr, 0, 1) != 0) {
    m_bGevCamNum = kNoGevCamera;
    return kErrGevInit;
  }
  const uint8_t camera = m_bGevCamNum;
  const uint32_t timeout = kHeartbeatTimeoutMs;
  // The order matters: each old value is read before it is overwritten, and the first failure
  // stops the chain, so nothing is replaced that was not saved.
  const bool ready = ports_.tessel.ReadRegister(camera, kHeartbeatTimeoutRegister, 1, &m_DWSavedHbTimeout) == 0 &&
                     ports_.tessel.WriteRegister(camera, kHeartbeatTimeoutRegister, 1, &timeout) == 0 &&
                     ports_.tessel.GetHeartbeatRate(camera, &m_DWSavedHbRate) == 0 &&
                     ports_.tessel.SetHeartbeatRate(camera, kHeartbeatRateMs) == 0;
  if (!ready) {
    (void)ports_.tessel.Close(camera);
    // ReadGigEConfigFlags and WriteGigEConfigFlags take any other number for an open connection
    // and would skip opening.
    m_bGevCamNum = kNoGevCamera;
    return kErrGevSetup;
  }
  gev::ChannelParameters channel{};
  (void)ports_.tessel.GetChannelParameter(camera, &channel);
  // Only the command timeout is changed; the structure is fetched first so that its other fields
  // go back as they were read.
  channel.ccTimeout = kCommandTimeoutMs;
  (void)ports_.tessel.SetChannelParameter(camera, &channel);
  m_bGevOpen = true;
  return 0;
}

uint32_t CCameraSet::CloseGevConnection() {
  // Restoring needs the connection, so it comes before Close. With nothing open the whole block is
  // skipped, which lets the read and write paths and the destructor call this repeatedly.
  if (m_bGevOpen) {
    (void)ports_.tessel.WriteRegister(m_bGevCamNum, kHeartbeatTimeoutRegister, 1, &m_DWSavedHbTimeout);
    (void)ports_.tessel.SetHeartbeatRate(m_bGevCamNum, m_DWSavedHbRate);
    (void)ports_.tessel.Close(m_bGevCamNum);
  }
  m_bGevOpen = false;
  m_bGevCamNum = kNoGevCamera;
  return 0;
}

uint32_t CCameraSet::ReadGigEConfigFlags(uint8_t* out, uint32_t index) {
  if (index >= m_DWNumCams) return kErrNotGen2Usb3;
  // Uses a connection that is already open, as when WriteGigEConfigFlags calls this, and otherwise
  // opens one. Once the memory read was tried, the connection is closed on success and on failure.
  if (m_bGevCamNum == kNoGevCamera) {
    const uint32_t opened = OpenGevConnection(Record(index).CameraIp());
    if (opened != 0) return opened;
  }
  const uint32_t read = ports_.tessel.ReadMemory(m_bGevCamNum, kConfigBlockAddress, kConfigBlockSize,
                                                 m_CfgBlock[index]);
  if (read != 0) {
    (void)CloseGevConnection();
    return read;
  }
  *out = m_CfgBlock[index][7];
  // A nonzero value here also marks the stored block as usable for WriteGigEConfigFlags.
  m_BCfg[index] = *out;
  (void)CloseGevConnection();
  return 0;
}

uint32_t CCameraSet::WriteGigEConfigFlags(uint8_t value, uint32_t index) {
  if (index >= m_DWNumCams) return kErrNotGen2Usb3;
  if (m_bGevCamNum == kNoGevCamera) {
    const uint32_t opened = OpenGevConnection(Record(index).CameraIp());
    if (opened != 0) return opened;
  }
  // The whole block is written back as last read with byte 7 replaced, so its other bytes keep
  // their values. The change is made in a local copy, and the stored block stays what the camera
  // reported.
  if (m_BCfg[index] != 0) {
    uint8_t block[kConfigBlockSize];
    std::memcpy(block, m_CfgBlock[index], sizeof block);
    block[7] = value;
    const uint32_t written = ports_.tessel.WriteMemory(m_bGevCamNum, kConfigBlockAddress, kConfigBlockSize, block);
    (void)CloseGevConnection();
    return written;
  }
  // Nothing usable read yet: read it (the read closes the connection) and
  // write nothing on this call.
  uint8_t read = 0;
  if (ReadGigEConfigFlags(&read, index) != 0) {
    // A failed read has closed the connection, so the second attempt opens a new one after the
    // pause. The box appears only if that fails as well.
    ports_.clock.Sleep(kConfigRetryMs);
    if (ReadGigEConfigFlags(&read, index) != 0)
      (void)ports_.boxes.Show(ports_.owner, "Initialize GigE Configuration Flags failed!", "Error: Write GigE EEprom",
                              os::kMbOk | os::kMbIconError);
  }
  (void)CloseGevConnection();
  return 0;
}

// -------------------------------------------------------------- adapter links

int CCameraSet::AdapterOf(uint32_t index) const {
  // Looked up anew each time, because a refill of the adapter table can move or remove the entry.
  return AdapterOfRecord(ports_.network.Nics(), m_CamRecords[index]);
}

uint64_t CCameraSet::AdapterMacOf(uint32_t index) const {
  const int adapter = AdapterOf(index);
  // 0 stands for no adapter.
  return adapter < 0 ? 0 : ports_.network.GetNicMac(static_cast<uint32_t>(adapter));
}

int CCameraSet::GetAdapterLink(uint64_t mac, uint32_t* speed, uint32_t* mtu, uint32_t* status) {
  std::vector<os::InterfaceRow> rows;
  if (!ports_.interfaces || !ports_.interfaces(&rows)) return 0;
  // Drops anything above the 48 address bits, so that the comparison below is with six bytes only.
  mac &= 0xFFFFFFFFFFFFull;
  for (const os::InterfaceRow& row : rows) {
    *status = row.operStatus;
    uint64_t address = 0;
    // Same byte order as NicRecord's mac, first byte lowest; otherwise the two numbers could not
    // be compared.
    for (int i = 5; i >= 0; --i) address = address << 8 | row.physAddr[i];
    // The match asks for status bits 0 and 2 and ignores the others. Speed is then given in MBit,
    // 1,000,000,000 bits per second becoming 1000. Without a match, speed and mtu are left
    // untouched, but status may hold that of the last row.
    if (row.type == os::kIfTypeEthernet && row.physAddrLength == 6 && address == mac && (row.operStatus & 5) == 5) {
      *speed = static_cast<uint32_t>(row.speedBitsPerSecond / 1000000);
      *mtu = row.mtu;
      return 1;
    }
  }
  return 0;
}

void CCameraSet::CheckAdapterLinks() {
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    uint32_t speed = 0, mtu = 0, status = 0;
    // With no operational adapter found, the camera gets assumed values for a ready gigabit link
    // and no warning box.
    if (!GetAdapterLink(AdapterMacOf(i), &speed, &mtu, &status)) {
      m_DWLinkSpeed[i] = 1000;
      m_DWMaxPacketSize[i] = 1460;
      m_DWNicStatus[i] = 5;
      continue;
    }
    m_DWLinkSpeed[i] = speed;
    // An ordinary Ethernet MTU such as 1500 is lowered to 1440, except for Gen2Usb2 cameras.
    // Values from 1600 up pass unchanged and meet only the cap below, so 9000 becomes 8192.
    if (ClassOf(i) != CameraClass::Gen2Usb2 && mtu > 1440 && mtu < 1600) mtu = 1440;
    m_DWMtu[i] = mtu;
    m_DWMaxPacketSize[i] = std::min(mtu, kMaxPacketCap);
    m_DWNicStatus[i] = status;
    const std::string model = Record(i).Model();
    const uint32_t ip = Record(i).CameraIp();
    if (speed < 1000)
      (void)ports_.boxes.Show(ports_.owner,
                              Format("%s %d.%d.%d.%d.\n connection only %d MBit!", model.c_str(), Octet(ip, 0),
                                     Octet(ip, 1), Octet(ip, 2), Octet(ip, 3), static_cast<int>(speed)),
                              kWarningCaption, os::kMbOk | os::kMbIconWarning);
    // Stricter than the match in GetAdapterLink: a status of 13 has bits 0 and 2 set and is found
    // there, yet still brings this warning.
    if (status != 5)
      (void)ports_.boxes.Show(ports_.owner,
                              Format("NIC connected to %s %d.%d.%d.%d.\n not ready!", model.c_str(), Octet(ip, 0),
                                     Octet(ip, 1), Octet(ip, 2), Octet(ip, 3)),
                              kWarningCaption, os::kMbOk | os::kMbIconWarning);
  }
}

// -------------------------------------------------------------- change tests

template <class Fn>
int CCameraSet::ChangedOver(uint32_t which, Fn differs) const {
  // A nonzero which is a camera number from 1, so 3 tests index 2; a number beyond the list gives
  // 0. A camera asked for by number is tested whatever its access, while 0 looks over all cameras
  // except those without access.
  if (which != 0) return (which - 1 < m_DWNumCams && differs(which - 1)) ? 1 : 0;
  for (uint32_t i = 0; i < m_DWNumCams; ++i)
    if (AccessOf(i) != AccessClass::NoAccess && differs(i)) return 1;
  return 0;
}

int CCameraSet::PacketDelayChanged(uint32_t which) const {
  return ChangedOver(which, [&](uint32_t i) { return m_DWDelay[i] != m_DWDelayOrg[i]; });
}
int CCameraSet::CameraIpChanged(uint32_t which) const {
  // Cell and record are both in wire order. Addresses and masks are compared with the record, the
  // other settings with their Org arrays.
  return ChangedOver(which, [&](uint32_t i) { return m_DWCamIp[i] != Record(i).CameraIp(); });
}
int CCameraSet::CameraSubnetChanged(uint32_t which) const {
  return ChangedOver(which, [&](uint32_t i) { return m_DWCamSubnet[i] != Record(i).CameraMask(); });
}
int CCameraSet::PacketSizeChanged(uint32_t which) const {
  return ChangedOver(which, [&](uint32_t i) { return m_DWSize[i] != m_DWSizeOrg[i]; });
}
int CCameraSet::DhcpChanged(uint32_t which) const {
  return ChangedOver(which, [&](uint32_t i) { return m_DWDhcp[i] != m_DWDhcpOrg[i]; });
}
int CCameraSet::AnySettingChanged(uint32_t which) const {
  if (which != 0)
    return PacketDelayChanged(which) || CameraIpChanged(which) || CameraSubnetChanged(which) ||
                   PacketSizeChanged(which) || DhcpChanged(which)
               ? 1
               : 0;
  // Over all cameras only delay, size and DHCP count; address and mask changes show up here only
  // when a camera is asked for by number.
  return PacketDelayChanged(0) || PacketSizeChanged(0) || DhcpChanged(0) ? 1 : 0;
}

// Stops at the first difference and records just that one as drawn. After three changed values,
// three calls return 1 and the fourth returns 0, provided nothing else changes.
int CCameraSet::ListNeedsRedraw() {
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    if (AccessOf(i) == AccessClass::NoAccess) continue;
    const std::pair<U32Array*, U32Array*> pairs[] = {{&m_DWDelay, &drawnDelay_},
                                                     {&m_DWCamIp, &drawnIp_},
                                                     {&m_DWCamSubnet, &drawnSubnet_},
                                                     {&m_DWSize, &drawnSize_},
                                                     {&m_DWDhcp, &drawnDhcp_}};
    for (const auto& [current, drawn] : pairs) {
      // Read once into a local, so the value compared is the one stored as drawn even if the cell
      // changes in between.
      const uint32_t value = (*current)[i];
      if (value != (*drawn)[i]) {
        (*drawn)[i] = value;
        return 1;
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------- apply: IP

bool CCameraSet::AddressCellsChanged(uint32_t row) const {
  const uint32_t ip = m_DWCamIp[row], mask = m_DWCamSubnet[row];
  // In wire order the low byte is the first octet, so a mask must begin with a nonzero octet.
  const bool maskValid = mask != kInvalidAddress && mask != 0 && (mask & 0xFF) != 0;
  const bool ipValid = ip != kInvalidAddress && (ip & mask) != 0 && (ip & ~mask) != 0;
  return (ipValid && ip != Record(row).CameraIp()) || (maskValid && mask != Record(row).CameraMask());
}

int CCameraSet::RefreshAddressCells(uint32_t row) { return AddressCellsChanged(row) ? 1 : 0; }

void CCameraSet::SendForceIps(std::vector<bool>* done, int* count) {
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    if (!RefreshAddressCells(i)) {
      (*done)[i] = true;
      continue;
    }
    // ForceIpOnAdapter expects host order, the cells hold wire order.
    const uint32_t ip = SwapIpByteOrder(m_DWCamIp[i]);
    (void)ports_.network.ForceIpOnAdapter(m_CamRecords[i], 256, ip, SwapIpByteOrder(m_DWCamSubnet[i]),
                                          ForceIpGateway(ip));
    // Counts attempts, whatever the send returned; whether the camera took the address is left to
    // the probes.
    ++*count;
  }
}

// One probe pass; leading: the done cameras from the list's start up to the
// first one not done. True when all are done.
bool CCameraSet::ProbePass(std::vector<bool>* done, int* leading) {
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    if (!RefreshAddressCells(i)) continue;
    // Goes by the adapter address in the record. If the table no longer has that address, the
    // camera is not probed and stays not done in this pass.
    const int adapter = AdapterOf(i);
    if (adapter >= 0 &&
        ports_.network.ProbeCameraAtIp(SwapIpByteOrder(m_DWCamIp[i]), static_cast<uint32_t>(adapter)))
      (*done)[i] = true;
  }
  *leading = 0;
  while (*leading < static_cast<int>(m_DWNumCams) && (*done)[*leading]) ++*leading;
  // Cameras done behind the first open one do not count: done, done, open, done gives a leading
  // count of 2.
  return *leading == static_cast<int>(m_DWNumCams);
}

// Returns 0 when nothing changed, when all cameras answered and also when the 30 passes are used
// up, which only the final text tells apart; -1 means canceled.
int CCameraSet::ApplyIpSettings(os::Handle cancel) {
  std::vector<bool> done(m_DWNumCams, false);
  int count = 0;
  SendForceIps(&done, &count);
  StatusView& view = ports_.status;
  view.SetProgress(StatusLine::Ip, 0);
  if (count == 0) {
    view.SetText(StatusLine::Ip, "There are no changed Ip address(es) or subnet-mask(s).");
    ports_.clock.Sleep(1000);
    view.SetProgress(StatusLine::Ip, 100);
    return 0;
  }
  view.SetText(StatusLine::Ip, Format("%d camera(s) in progress - please wait |.", count));
  bool allDone = false;
  for (int pass = 0; pass < kIpPasses; ++pass) {
    int leading = 0;
    allDone = ProbePass(&done, &leading);
    // Each leading camera counts 10, then 5, then 2 points if the sum reaches 100. Pass 3 with 2
    // cameras shows 35; pass 8 with 6 would be 100 and shows 70.
    int progress = pass * 5 + leading * 10;
    if (progress >= 100) progress = pass * 5 + leading * 5;
    if (progress >= 100) progress = pass * 5 + leading * 2;
    view.SetProgress(StatusLine::Ip, progress);
    if (allDone) {
      view.SetText(StatusLine::Ip, Format("%d camera(s) configured successfully.", count));
      view.SetProgress(StatusLine::Ip, 100);
      break;
    }
    const char* spinner = "|";
    // The later tests win, so the order sets the picture: pass 2 shows "/", pass 6 is divisible by
    // 2 and 3 and shows "-", pass 12 shows the backslash, and pass 7 keeps the bar.
    if (pass % 2 == 0) spinner = "/";
    if (pass % 3 == 0) spinner = "-";
    if (pass % 4 == 0) spinner = "\\";
    view.SetText(StatusLine::Ip, Format("%d camera(s) in progress - please wait %s.", count, spinner));
    // A wait of 0 only polls the handle, once per pass, so a cancel takes effect after the running
    // probes. Addresses already sent are not taken back; a null handle means no cancel.
    if (cancel && os::WaitForSingleObject(cancel, 0) == os::kWaitObject0) {
      view.SetText(StatusLine::Ip, "Canceled by user!");
      view.SetProgress(StatusLine::Ip, 0);
      ports_.clock.Sleep(1000);
      return -1;
    }
  }
  view.SetText(StatusLine::Ip, allDone ? "Camera(s) configured successfully."
                                       : "Camera(s) configured successfully - please set NIC IP(s).");
  view.SetProgress(StatusLine::Ip, 100);
  return 0;
}

// ------------------------------------------------- apply: delays and sizes

int CCameraSet::ApplyPacketSettings() {
  StatusView& view = ports_.status;
  view.SetProgress(StatusLine::PacketDelay, 0);
  std::string path;
  // Captures path by reference, so the message shows the path as it stands at the time of the
  // failure.
  auto fail = [&] {
    const std::string text = Format("Error: Cannot access file %s!", path.c_str());
    view.SetText(StatusLine::PacketDelay, text);
    (void)ports_.boxes.Show(ports_.owner, text, "FILE Access Error", os::kMbOk | os::kMbIconError);
    return -1;
  };
  if (CreateParamFileIfMissing(&path) != 0) {
    std::string folder;
    (void)ParamPaths(&folder, &path);  // the message names the file all the same
    return fail();
  }
  view.SetProgress(StatusLine::PacketDelay, 2);
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    // The tests take camera numbers from 1, as 0 would ask about all cameras.
    const bool delayChanged = PacketDelayChanged(i + 1), sizeChanged = PacketSizeChanged(i + 1);
    if (!delayChanged && !sizeChanged) continue;
    const uint64_t mac = AdapterMacOf(i);
    gige2::TransferParametersGigE record{};
    const uint32_t read = ReadParamFile(mac, &record);
    // An incomplete section is replaced by a full default record, on which the changed cells are
    // then laid. Any other read error ends the whole call.
    if (read == kIniSectionIncomplete) {
      record = {};
      record.packetDelay = 4000;
      record.resendPercent = 30;
      record.flags = 1;
      record.pixelFormat = 0x01100007;
      record.cameraAddress = Record(i).CameraIp();
      record.packetSize = kDefaultPacketSize;
      record.adapterMac = mac;
    } else if (read != 0) {
      return fail();
    }
    if (delayChanged) {
      // The file takes at most 200 list units, whatever a cell held.
      const uint32_t cap = std::min<uint32_t>(m_DWMaxPacketSize[i], kMaxPacketDelay / 100);
      // The cell itself is lowered, so the list shows what the file gets. With a maximum packet
      // size of 1460, a cell of 250 becomes 200 and is stored as 20000, since one list unit is 100
      // in the file.
      if (m_DWDelay[i] > cap) m_DWDelay[i] = cap;
      record.packetDelay = m_DWDelay[i] * 100;
      record.resendPercent = 30;
      // Sets bit 0 and keeps the other flags read from the file.
      record.flags |= 1;
    }
    if (sizeChanged) {
      // Between 576 and the adapter's maximum (8192 at most).
      const uint32_t largest = m_DWMaxPacketSize[i] ? std::min(m_DWMaxPacketSize[i].load(), kMaxPacketCap) : kMaxPacketCap;
      // The inner maximum keeps the upper bound from falling below 576, for which std::clamp is
      // undefined. With a maximum of 1440, a cell of 9000 becomes 1440 and one of 100 becomes 576.
      m_DWSize[i] = std::clamp<uint32_t>(m_DWSize[i], kMinPacketSize, std::max<uint32_t>(largest, kMinPacketSize));
      record.packetSize = m_DWSize[i];
      record.resendPercent = 30;
      record.flags |= 1;
    }
    // A failure here ends the call; the sections of earlier cameras are already written and stay
    // so.
    if (WriteEthernetParams(mac, record, path) != 0) return fail();
    view.SetProgress(StatusLine::PacketDelay, static_cast<int>((i + 1) * 100 / m_DWNumCams) - 10);
  }
  view.SetText(StatusLine::PacketDelay, Format("Set Packet Delay(s) and Size(s) to %s succeeded!", path.c_str()));
  view.SetProgress(StatusLine::PacketDelay, 100);
  return 0;
}

// ------------------------------------------------------------- apply: DHCP

int CCameraSet::ApplyDhcpSettings() {
  StatusView& view = ports_.status;
  view.SetProgress(StatusLine::Configuration, 0);
  view.SetProgress(StatusLine::Configuration, 2);
  for (uint32_t i = 0; i < m_DWNumCams; ++i) {
    if (!DhcpChanged(i + 1)) continue;
    // Only a cell of 1 switches DHCP on, any other value switches it off. The first error ends the
    // loop, and cameras handled before it keep their new setting.
    if (WriteGigEConfigFlags(m_DWDhcp[i] == 1 ? kCfgDhcpOn : kCfgDhcpOff, i) != 0) {
      (void)ports_.boxes.Show(ports_.owner, "Write to GigE EEProm Failed", "Error: GigE Access",
                              os::kMbOk | os::kMbIconError);
      return -1;
    }
    // The last camera brings the bar to 90; 100 is shown only after the loop has ended without an
    // error.
    view.SetProgress(StatusLine::Configuration, static_cast<int>((i + 1) * 100 / m_DWNumCams) - 10);
  }
  view.SetText(StatusLine::Configuration, "Set GigE Configuration(s) succeeded!");
  view.SetProgress(StatusLine::Configuration, 100);
  return 0;
}

}  // namespace linkbench
