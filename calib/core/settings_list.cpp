/*
 * Fills the camera table and afterwards keeps table and model in step. The fill stores for each
 * delay and size the value read (Ini) and the starting value (Org), with kNotRead where nothing
 * usable was found, then copies the starting values into the edited and drawn sets. The cell rules
 * later parse a cell's text, store the result in the model and choose a colour by comparing it
 * with Ini, Org or the camera's record. Worker and edit-handler forms share the rule bodies.
 * Addresses stay in wire order in records and model; only parsing needs a byte swap.
 */
#include "core/settings_list.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/param_access.h"
#include "os/ui.h"

namespace linkbench {

namespace {

constexpr uint32_t kMaxDelayUnits = 200;
constexpr uint32_t kMinSize = 576;
constexpr uint32_t kFixedSize = 1460;
constexpr uint32_t kDefaultDelayUnits = 40;
// Marks a value that could not be read. An entered delay is capped at 200, so it can never equal
// this mark and pass for a stored value.
constexpr uint32_t kNotRead = 0xFFFFFFFF;
constexpr char kWarning[] = "linkbench: Warning!";

// The first octet sits in the low byte: 0x0100A8C0 gives 192.168.0.1. The longest result has 15
// characters, which with the terminator fills the buffer exactly.
std::string Dotted(uint32_t wire) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(wire & 0xFF), static_cast<int>(wire >> 8 & 0xFF),
                static_cast<int>(wire >> 16 & 0xFF), static_cast<int>(wire >> 24));
  return text;
}

// The program's switch letters: adapter IPs in the order first met.
struct SwitchLetters {
  // Held across both the search and the insertion, so that two callers cannot enter the same
  // adapter twice and give it two letters.
  std::mutex lock;
  uint32_t adapters[12] = {};
  size_t count = 0;
};
SwitchLetters& Letters() {
  static SwitchLetters table;
  return table;
}
// One letter for each slot of SwitchLetters::adapters, picked by the slot's index. Changing the
// number of slots means changing this string and the limit in GetSwitchLetter too.
constexpr char kLetters[] = "ABCDEFGHIJKL";

// The last handled delays of the worker's and of the edit handler's rule,
// each filled at its first use.
struct LastDelays {
  // Worker and edit handler hold separate copies because a rule returns early on a value it has
  // already handled; with one copy, whichever form ran first would make the other skip the edit.
  std::once_flag filled;
  std::atomic<uint32_t> values[kMaxCameras];
};
LastDelays& WorkerDelays() {
  static LastDelays delays;
  return delays;
}
LastDelays& EditDelays() {
  static LastDelays delays;
  return delays;
}

// Text without leading digits, or empty text, gives 0. A negative number wraps: "-1" becomes
// 4294967295, which the callers' upper limits then cut down.
uint32_t ParseNumber(const std::string& text) {
  return static_cast<uint32_t>(std::strtol(text.substr(0, 50).c_str(), nullptr, 10));
}

struct ModelRow {
  uint16_t type;
  const char* name;
};
constexpr ModelRow kModels[] = {
    {0x0100, "olk.alder"}, {0x0220, "olk.cedar"}, {0x0240, "olk.larch"}, {0x0260, "olk.spruce"},
    {0x1000, "Raven"},     {0x1010, "Raven"},     {0x1020, "Raven"},     {0x1400, "Flim"},
};

}  // namespace

// A type not in the table gets the generic name. A name longer than the buffer is cut but still
// terminated, and a size of 0 leaves the buffer untouched.
void CameraTypeToModelName(uint16_t type, char* buffer, size_t size) {
  if (!size) return;
  const char* name = "olk.camera";
  for (const ModelRow& row : kModels)
    if (row.type == type) name = row.name;
  std::snprintf(buffer, size, "%s", name);
}

SettingsList::SettingsList(Ports ports, View view, const uint8_t* records, uint32_t count)
    : CCameraSet(std::move(ports), records, count), view_(std::move(view)) {}

void SettingsList::Color(uint32_t row, int column, uint32_t background, uint32_t text) {
  view_.list.SetCellColors(static_cast<int>(row), column, background, text);
}

void SettingsList::Box(const std::string& text, const std::string& caption, uint32_t type) {
  (void)ports_.boxes.Show(ports_.owner, text, caption, os::kMbOk | type);
}

bool SettingsList::InAdapterNetwork(uint32_t i) const {
  const CameraRecordView r = Record(i);
  return (r.CameraIp() & r.CameraMask()) == (r.AdapterIp() & r.AdapterMask());
}

// ------------------------------------------------------------------ columns

void SettingsList::SetupListColumns() {
  struct Col {
    const char* heading;
    int width, expertWidth;
  };
  // The rows must follow the order of SettingsColumn, since the index is the column number.
  // Outside the expert view the packet size and DHCP columns shrink to width 1 instead of being
  // left out, which keeps the later column numbers valid.
  static constexpr Col kColumns[kSettingsColumns] = {
      {"PktDelay", 55, 55}, {"Cam Ip", 110, 110},    {"Cam Subnet", 100, 100}, {"PktSize", 1, 50},
      {"DHCP", 1, 60},      {"Sync Cameras", 60, 60}, {"NIC Ip", 110, 110},     {"NIC Subnet", 100, 100},
      {"Topology", 60, 60}, {"S/N", 50, 50},          {"Camera", 70, 70},       {"Cam Mac", 130, 130},
  };
  CListCtrlEx& list = view_.list;
  for (int c = 0; c < kSettingsColumns; ++c)
    list.InsertColumn(c, kColumns[c].heading, view_.expertView ? kColumns[c].expertWidth : kColumns[c].width);
  for (int c = kColNicIp; c < kSettingsColumns; ++c) list.SetColumnReadOnly(c, 1);
  for (int c = kColDelay; c <= kColSync; ++c) list.SetColumnEditor(c, view_.editors.columns[c]);
  if (!view_.expertView) {
    list.SetColumnReadOnly(kColSize, 1);
    list.SetColumnReadOnly(kColDhcp, 1);
  }
}

// --------------------------------------------------------------------- fill

void SettingsList::FillDelay(uint32_t r) {
  // This is the step that inserts the row; the other Fill steps only set cells in it, so it has to
  // run first for each camera. They also read the record after the change made below for old
  // firmware.
  CListCtrlEx& list = view_.list;
  const int row = static_cast<int>(r);
  if (ClassOf(r) == CameraClass::OldFirmware) {
    // Old firmware counts as outside its subnet everywhere after this.
    std::memset(MutableRecord(r) + 32, 0, 4);
    list.InsertItem(row, "OLD FW");
    Color(r, kColDelay, kLightCoral, kSlateGrey);
    list.SetCellReadOnly(row, kColDelay, 1);
    std::string text = "Please update FW of the GiGE/USB Interface Card of camera " + Dotted(Record(r).CameraIp()) + ".";
    if (!view_.firmwareSite.empty()) text += "\n" + view_.firmwareSite;
    Box(text, kWarning, os::kMbIconWarning);
    m_DWDelayOrg[r] = m_DWDelayIni[r] = kNotRead;
    return;
  }
  if (AccessOf(r) == AccessClass::Accessible) {
    uint32_t delay = 0;
    // A stored delay above the limit counts as not read. With 250 in the file the cell shows the
    // default 40 in yellow and Ini holds kNotRead; with 60 it shows 60 in green.
    const bool read = ReadPacketDelayUnitsFromIni(AdapterMacOf(r), &delay) == 0 && delay <= kMaxDelayUnits;
    m_DWDelayIni[r] = read ? delay : kNotRead;
    m_DWDelayOrg[r] = read ? delay : kDefaultDelayUnits;
    list.InsertItem(row, std::to_string(m_DWDelayOrg[r].load()));
    Color(r, kColDelay, read ? kGreen : kYellow, kBlack);
    return;
  }
  m_DWDelayOrg[r] = m_DWDelayIni[r] = kNotRead;
  if (AccessOf(r) == AccessClass::Invalid) {
    list.InsertItem(row, "INVALID");
    Color(r, kColDelay, kLightCoral, kSlateGrey);
    list.SetCellReadOnly(row, kColDelay, 1);
  } else {
    list.InsertItem(row, "NO ACCESS");
    Color(r, kColDelay, kLightGrey, kSlateGrey);
    list.SetRowReadOnly(row, 1);
  }
}

void SettingsList::FillAddressCell(uint32_t r, const AddressCell& cell) {
  view_.list.SetItemText(static_cast<int>(r), cell.column, Dotted(cell.value));
  if (cell.invalid) {
    Box(cell.box, cell.caption, os::kMbIconError);
    Color(r, cell.column, cell.invalidBackground, cell.invalidText);
  } else {
    Color(r, cell.column, cell.validBackground, cell.validText);
  }
  // Comes last so that grey replaces either colour chosen above. An invalid address still raises
  // its box for a camera without access.
  if (AccessOf(r) == AccessClass::NoAccess) Color(r, cell.column, kLightGrey, kSlateGrey);
}

void SettingsList::FillAddresses(uint32_t r) {
  const CameraRecordView rec = Record(r);
  const uint32_t valid = InAdapterNetwork(r) ? kGreen : kRed;
  const bool badMask = rec.CameraMask() == 0 || rec.CameraMask() == kInvalidAddress;
  FillAddressCell(r, {kColCamIp, rec.CameraIp(), (rec.CameraIp() & rec.CameraMask()) == 0,
                      "Camera's IP Address invalid!", "linkbench: Error Ip Address", kRed, kBlack, valid, kBlack});
  m_DWCamIp[r] = rec.CameraIp();
  FillAddressCell(r, {kColCamSubnet, rec.CameraMask(), badMask, "Camera's Subnet Mask invalid!",
                      "linkbench: Error Subnet Mask", kRed, kBlack, valid, kBlack});
  m_DWCamSubnet[r] = rec.CameraMask();
}

void SettingsList::FillSize(uint32_t r) {
  CListCtrlEx& list = view_.list;
  const int row = static_cast<int>(r);
  if (ClassOf(r) != CameraClass::Gen2Usb3) {
    list.SetCellReadOnly(row, kColSize, 1);
    // The text has to agree with kFixedSize, because SizeRule parses the cell again and compares
    // the number with Ini.
    list.SetItemText(row, kColSize, "1460");
    const bool usb2 = ClassOf(r) == CameraClass::Gen2Usb2;
    m_DWSizeOrg[r] = m_DWSizeIni[r] = usb2 ? kFixedSize : kNotRead;
    Color(r, kColSize, usb2 ? kPaleGreen : kLightCoral, kSlateGrey);
    return;
  }
  if (AccessOf(r) == AccessClass::Accessible) {
    uint32_t size = 0;
    // Unlike the delay, a size is taken from the file without a range check here; SizeRule applies
    // the limits when it handles the cell.
    const bool read = ReadPacketSizeFromIni(AdapterMacOf(r), &size) == 0;
    m_DWSizeIni[r] = read ? size : kNotRead;
    m_DWSizeOrg[r] = read ? size : kDefaultPacketSize;
    list.SetItemText(row, kColSize, std::to_string(m_DWSizeOrg[r].load()));
    Color(r, kColSize, read ? kGreen : kYellow, kBlack);
    return;
  }
  m_DWSizeOrg[r] = m_DWSizeIni[r] = kNotRead;
  list.SetItemText(row, kColSize, "1280");
  if (AccessOf(r) == AccessClass::Invalid) {
    Color(r, kColSize, kLightCoral, kSlateGrey);
    list.SetCellReadOnly(row, kColSize, 1);
  } else {
    Color(r, kColSize, kLightGrey, kSlateGrey);
  }
}

void SettingsList::FillSync(uint32_t r) {
  CListCtrlEx& list = view_.list;
  const int row = static_cast<int>(r);
  uint32_t enabled = 0;
  if (ReadCameraSyncFromIni(&enabled) == 0) {
    // The setting is a single value for the whole list, although each row reads it and shows it in
    // its own cell.
    m_DWSync = enabled;
    m_DWSyncOrg = enabled;
    Color(r, kColSync, kWhite, kBlack);
    list.SetItemText(row, kColSync, enabled == 1 ? "enabled" : "disabled");
    return;
  }
  m_DWSync = 0;
  m_DWSyncOrg = 0;
  // When the setting cannot be read it is put into the file as 0, so that file and model agree on
  // disabled. Only if this write fails too does the cell become a locked ERROR.
  if (WriteCamSyncToIniFile(ports_.boxes, ports_.owner, 0) != 0) {
    Box("Cannot write to vx3_gige_param.ini!", "Error: WriteCamSyncToIniFile", os::kMbIconError);
    list.SetItemText(row, kColSync, "ERROR");
    Color(r, kColSync, kLightCoral, kSlateGrey);
    list.SetCellReadOnly(row, kColSync, 1);
  } else {
    list.SetItemText(row, kColSync, "disabled");
  }
}

void SettingsList::FillDhcp(uint32_t r) {
  CListCtrlEx& list = view_.list;
  const int row = static_cast<int>(r);
  // Becomes 1 only when the camera's flags read as enabled, so every failed or skipped read below
  // leaves 0 as the value that later edits are compared with.
  m_DWDhcpOrg[r] = 0;
  if (ClassOf(r) != CameraClass::Gen2Usb3) {
    m_BCfg[r] = kCfgDhcpOn;
    list.SetCellReadOnly(row, kColDhcp, 1);
    list.SetItemText(row, kColDhcp, "    [x]");
    Color(r, kColDhcp, ClassOf(r) == CameraClass::Gen2Usb2 ? kPaleGreen : kLightCoral, kSlateGrey);
    return;
  }
  if (AccessOf(r) != AccessClass::Accessible) {
    list.SetCellReadOnly(row, kColDhcp, 1);
    m_BCfg[r] = 255;
    list.SetItemText(row, kColDhcp, "-");
    Color(r, kColDhcp, AccessOf(r) == AccessClass::Invalid ? kLightCoral : kLightGrey, kSlateGrey);
    return;
  }
  uint8_t cfg = 0;
  bool failed = false;
  if (ReadGigEConfigFlags(&cfg, r) != 0) {
    // One retry after a second's pause; the box appears only when the second read fails as well.
    ports_.clock.Sleep(1000);
    if (ReadGigEConfigFlags(&cfg, r) != 0) {
      Box("Initialize GigE Configuration Flags failed!", "Error: Read GigE EEprom", os::kMbIconError);
      failed = true;
    }
  }
  if (!failed) {
    Color(r, kColDhcp, kGreen, kBlack);
    if (cfg == kCfgDhcpOn) {
      m_DWDhcpOrg[r] = 1;
      list.SetItemText(row, kColDhcp, "enabled");
    } else if (cfg == kCfgDhcpOff || WriteGigEConfigFlags(kCfgDhcpOff, r) == 0) {
      list.SetItemText(row, kColDhcp, "disabled");
    } else {
      Box("Initialize GigE Configuration Flags failed!", "Error: Write GigE EEprom", os::kMbIconError);
      failed = true;
    }
  }
  if (failed) {
    list.SetItemText(row, kColDhcp, "ERROR");
    Color(r, kColDhcp, kLightCoral, kSlateGrey);
    list.SetCellReadOnly(row, kColDhcp, 1);
  }
}

void SettingsList::FillInformation(uint32_t r) {
  CListCtrlEx& list = view_.list;
  const int row = static_cast<int>(r);
  const CameraRecordView rec = Record(r);
  const bool badMask = rec.AdapterMask() == 0 || rec.AdapterMask() == kInvalidAddress;
  FillAddressCell(r, {kColNicIp, rec.AdapterIp(), (rec.AdapterIp() & rec.AdapterMask()) == 0,
                      "NIC's IP Address invalid!", "linkbench: Error Ip Address", kLightCoral, kSlateGrey,
                      InAdapterNetwork(r) ? kPaleGreen : kLightCoral, kSlateGrey});
  FillAddressCell(r, {kColNicSubnet, rec.AdapterMask(), badMask, "NIC's Subnet Mask invalid!",
                      "linkbench: Error Subnet Mask", kLightCoral, kBlack, kPaleGreen, kSlateGrey});

  // Stays '?' when GetSwitchLetter assigns none, for instance once all twelve letters are taken.
  char letter = '?';
  if (GetSwitchLetter(rec.CameraIp(), rec.CameraMask(), &letter) == 0) {
    list.SetItemText(row, kColTopology, "P2P");
    Color(r, kColTopology, kPaleGreen, kSlateGrey);
  } else {
    list.SetItemText(row, kColTopology, std::string("Switch") + letter);
    Color(r, kColTopology, kLemonChiffon, kSlateGrey);
  }

  char text[64];
  // Pads short serial numbers to four digits: 42 is shown as 0042.
  std::snprintf(text, sizeof text, "%04d", static_cast<int>(rec.SerialNumber()));
  list.SetItemText(row, kColSerial, text);
  Color(r, kColSerial, kLightGrey, kSlateGrey);
  char model[50];
  CameraTypeToModelName(rec.CameraType(), model, sizeof model);
  list.SetItemText(row, kColCamera, model);
  Color(r, kColCamera, kLightGrey, kSlateGrey);
  // The camera's MAC address is the six record bytes from offset 18 on.
  const uint8_t* mac = rec.bytes + 18;
  std::snprintf(text, sizeof text, "0x%2.2x-%2.2x-%2.2x-%2.2x-%2.2x-%2.2x", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  list.SetItemText(row, kColCamMac, text);
  Color(r, kColCamMac, kLightGrey, kSlateGrey);
}

void SettingsList::FillCameraList() {
  view_.list.Reset();
  SetupListColumns();
  view_.list.DeleteAllItems();
  for (uint32_t r = 0; r < NumCams(); ++r) {
    // The order within a row is fixed at its start: FillDelay inserts the row and may alter the
    // record that the address and information steps read.
    FillDelay(r);
    FillAddresses(r);
    FillSize(r);
    FillSync(r);
    FillDhcp(r);
    FillInformation(r);
  }
  view_.redraw();
  // Edited and drawn values start out equal to the originals. This has to follow the fill, which
  // sets the Org values and the model's addresses, and precede the worker, which changes the
  // edited ones.
  for (uint32_t r = 0; r < NumCams(); ++r) {
    m_DWDelay[r] = m_DWDelayOrg[r].load();
    m_DWSize[r] = m_DWSizeOrg[r].load();
    m_DWDhcp[r] = m_DWDhcpOrg[r].load();
    drawnDelay_[r] = m_DWDelay[r].load();
    drawnIp_[r] = m_DWCamIp[r].load();
    drawnSubnet_[r] = m_DWCamSubnet[r].load();
    drawnSize_[r] = m_DWSize[r].load();
    drawnDhcp_[r] = m_DWDhcp[r].load();
  }
}

// ---------------------------------------------------------------- topology

int64_t SettingsList::GetSwitchLetter(uint32_t ip, uint32_t mask, char* letter) {
  // Cleared when a listed camera with this address lies in its adapter's network. It decides
  // between -1 and 0 only if the loop below finds no peer.
  bool outside = true;
  for (uint32_t i = 0; i < NumCams(); ++i)
    if (InAdapterNetwork(i) && Record(i).CameraIp() == ip) outside = false;
  for (uint32_t i = 0; i < NumCams(); ++i) {
    const CameraRecordView rec = Record(i);
    // A peer is a different camera address in the same masked network whose own record fits its
    // adapter. The first one in list order decides the result.
    if (!InAdapterNetwork(i) || rec.CameraIp() == ip || (rec.CameraIp() & rec.CameraMask()) != (ip & mask)) continue;
    SwitchLetters& table = Letters();
    std::lock_guard<std::mutex> hold(table.lock);
    size_t at = 0;
    while (at < table.count && table.adapters[at] != rec.AdapterIp()) ++at;
    // A new adapter takes the next free slot, and the raised count makes the test below succeed.
    // In a full table both at and count are 12, so nothing is added and the caller's letter is
    // left as it was.
    if (at == table.count && table.count < 12) table.adapters[table.count++] = rec.AdapterIp();
    if (at < table.count) *letter = kLetters[at];
    return rec.AdapterIp();
  }
  return outside ? -1 : 0;
}

// markers needs room for NumCams() entries. Each ends as the camera's own index or as 255 for no
// match, so indices must stay below 255. The camera asking is left out by its address, not by its
// row.
bool SettingsList::FindCamerasOnSameNetwork(uint32_t ip, uint32_t mask, uint8_t* markers) const {
  bool any = false;
  for (uint32_t i = 0; i < NumCams(); ++i) {
    markers[i] = 255;
    const CameraRecordView rec = Record(i);
    if ((rec.CameraIp() & rec.CameraMask()) == (ip & mask) && InAdapterNetwork(i) && rec.CameraIp() != ip) {
      markers[i] = static_cast<uint8_t>(i);
      any = true;
    }
  }
  return any;
}

// -------------------------------------------------------------- cell rules

void SettingsList::ShareDelay(uint32_t row, uint32_t value, uint32_t colour) {
  uint8_t markers[kMaxCameras];
  // The lookup uses the row's address and mask from the model, so an edit not yet stored in the
  // camera already decides who its peers are; the peers are judged by their records.
  if (!FindCamerasOnSameNetwork(m_DWCamIp[row], m_DWCamSubnet[row], markers)) return;
  for (uint32_t i = 0; i < NumCams(); ++i) {
    if (markers[i] == 255) continue;
    Color(i, kColDelay, colour, kBlack);
    // The peer's last handled value is not touched. The worker therefore sees the new text as a
    // change on that row, handles it once by the peer's own Ini and Org, and then falls quiet.
    m_DWDelay[i] = value;
    view_.list.SetItemText(static_cast<int>(i), kColDelay, std::to_string(value));
  }
}

void SettingsList::DelayRule(uint32_t row, bool edit) {
  if (row >= NumCams()) return;
  // The edit form also accepts cameras classed as invalid; the worker form requires an access flag
  // of exactly 1.
  if (edit ? AccessOf(row) == AccessClass::NoAccess : Record(row).AccessFlag() != 1) return;
  LastDelays& last = edit ? EditDelays() : WorkerDelays();
  // Starting from the original delays makes the first pass over untouched cells return early, so
  // the colours of the fill stay. Rows beyond the cameras present get 0.
  std::call_once(last.filled, [&] {
    for (uint32_t i = 0; i < kMaxCameras; ++i) last.values[i] = i < NumCams() ? m_DWDelayOrg[i].load() : 0;
  });
  uint32_t value = ParseNumber(view_.list.GetItemText(static_cast<int>(row), kColDelay));
  m_DWDelay[row] = value;
  if (value == last.values[row]) return;
  // The number is remembered before the cap. Entering 300 stores 300 here and puts "200" in the
  // cell; the next pass reads 200, finds it different from 300, handles it once more and then
  // settles.
  last.values[row] = value;
  if (value > kMaxDelayUnits) {
    value = kMaxDelayUnits;
    m_DWDelay[row] = value;
    // This text must match kMaxDelayUnits, since the next pass parses it again.
    view_.list.SetItemText(static_cast<int>(row), kColDelay, "200");
  }
  uint32_t colour = kRoyalBlue;
  if (value == m_DWDelayIni[row] && AccessOf(row) != AccessClass::Accessible) {
    Color(row, kColDelay, AccessOf(row) == AccessClass::Invalid ? kLightCoral : kLightGrey, kSlateGrey);
  } else {
    // Ini is tested before Org because both are equal after a successful read. With 60 in the
    // file, 60 is green and 80 blue; with nothing read, Ini matches no delay and the default 40 is
    // yellow.
    if (value == m_DWDelayIni[row])
      colour = kGreen;
    else if (value == m_DWDelayOrg[row])
      colour = kYellow;
    Color(row, kColDelay, colour, kBlack);
    ShareDelay(row, value, colour);
  }
  if (edit) view_.redraw();
}

void SettingsList::UpdatePacketDelayCell(uint32_t row) { DelayRule(row, false); }
void SettingsList::OnPacketDelayEdited(uint32_t row) { DelayRule(row, true); }

// Returns 1 only for a usable address that differs from the camera's record. Unusable text or an
// unusable address returns 0 but still goes into the model, the former as kInvalidAddress.
int SettingsList::UpdateCameraIpCell(uint32_t row) {
  if (row >= NumCams() || AccessOf(row) == AccessClass::NoAccess) return 0;
  const int32_t parsed = ParseIpAddress(view_.list.GetItemText(static_cast<int>(row), kColCamIp));
  if (parsed == -1) {
    m_DWCamIp[row] = kInvalidAddress;
    Color(row, kColCamIp, kRed, kBlack);
    return 0;
  }
  const uint32_t value = SwapIpByteOrder(static_cast<uint32_t>(parsed));
  m_DWCamIp[row] = value;
  const uint32_t mask = m_DWCamSubnet[row];
  if ((value & mask) != 0 && (value & ~mask) != 0) {
    if (value != Record(row).CameraIp()) {
      Color(row, kColCamIp, kRoyalBlue, kBlack);
      return 1;
    }
    Color(row, kColCamIp, InAdapterNetwork(row) ? kGreen : kRed, kBlack);
    return 0;
  }
  Color(row, kColCamIp, kRed, kBlack);
  return 0;
}

// valid reports only whether the text parsed. A mask that parses but is rejected below sets it to
// true and still returns 0.
int SettingsList::SubnetCell(uint32_t row, bool* valid) {
  const int32_t parsed = ParseIpAddress(view_.list.GetItemText(static_cast<int>(row), kColCamSubnet));
  *valid = parsed != -1;
  if (!*valid) {
    m_DWCamSubnet[row] = kInvalidAddress;
    Color(row, kColCamSubnet, kRed, kBlack);
    return 0;
  }
  const uint32_t value = SwapIpByteOrder(static_cast<uint32_t>(parsed));
  // Stored before the checks, so that NicSubnetCell, which runs after this, compares against the
  // mask as entered.
  m_DWCamSubnet[row] = value;
  if (value == kInvalidAddress || value == 0 || (value & 0xFF) == 0) {
    Color(row, kColCamSubnet, kRed, kBlack);
    return 0;
  }
  if (value != Record(row).CameraMask()) {
    Color(row, kColCamSubnet, kRoyalBlue, kBlack);
    return 1;
  }
  Color(row, kColCamSubnet, InAdapterNetwork(row) ? kGreen : kRed, kBlack);
  return 0;
}

// Compares with the mask in the model, not the one in the camera's record, so the adapter's cell
// changes colour as soon as the camera's mask is edited.
void SettingsList::NicSubnetCell(uint32_t row) {
  Color(row, kColNicSubnet, Record(row).AdapterMask() == m_DWCamSubnet[row] ? kPaleGreen : kLightSteelBlue,
        kSlateGrey);
}

int SettingsList::UpdateCameraSubnetCell(uint32_t row) {
  if (row >= NumCams() || AccessOf(row) == AccessClass::NoAccess) return 0;
  bool valid = false;
  const int result = SubnetCell(row, &valid);
  // Also runs after unreadable text, when the model holds kInvalidAddress; the edit handler leaves
  // the adapter's cell alone in that case.
  NicSubnetCell(row);
  return result;
}

void SettingsList::OnCameraSubnetEdited(uint32_t row) {
  if (row >= NumCams() || AccessOf(row) == AccessClass::NoAccess) return;
  bool valid = false;
  const int changed = SubnetCell(row, &valid);
  if (valid) {
    const uint32_t value = m_DWCamSubnet[row];
    const bool unchangedValid = !changed && value == Record(row).CameraMask();
    if (!unchangedValid) view_.enableSet(false);
    NicSubnetCell(row);
    view_.enableSet(Record(row).AdapterMask() != value);
  } else {
    view_.enableSet(false);
  }
  view_.redraw();
}

void SettingsList::OnCameraIpEdited(uint32_t row) {
  if (row >= NumCams() || AccessOf(row) == AccessClass::NoAccess) return;
  (void)UpdateCameraIpCell(row);
  // Unreadable text counts as a difference as well, since the model then holds kInvalidAddress.
  // This handler only ever switches enableSet off; it never switches it back on.
  if (m_DWCamIp[row] != Record(row).CameraIp()) view_.enableSet(false);
  view_.redraw();
}

void SettingsList::SizeRule(uint32_t row, bool edit) {
  if (row >= NumCams()) return;
  if (edit ? AccessOf(row) == AccessClass::NoAccess : Record(row).AccessFlag() != 1) return;
  CListCtrlEx& list = view_.list;
  uint32_t value = ParseNumber(list.GetItemText(static_cast<int>(row), kColSize));
  // The upper limit is applied first and the minimum second, so the minimum wins if a camera's
  // maximum lies below 576. Empty text parses as 0 and ends as 576.
  if (value > m_DWMaxPacketSize[row]) {
    value = m_DWMaxPacketSize[row];
    list.SetItemText(static_cast<int>(row), kColSize, std::to_string(value));
  }
  if (value < kMinSize) {
    value = kMinSize;
    list.SetItemText(static_cast<int>(row), kColSize, std::to_string(value));
  }
  m_DWSize[row] = value;
  if (value == m_DWSizeIni[row]) {
    if (AccessOf(row) == AccessClass::Accessible) {
      // The worker recolours only the class with an adjustable size. A fixed 1460 cell also equals
      // its Ini value and would otherwise lose the pale green given by FillSize.
      if (edit || ClassOf(row) == CameraClass::Gen2Usb3) Color(row, kColSize, kGreen, kBlack);
    } else {
      Color(row, kColSize, AccessOf(row) == AccessClass::Invalid ? kLightCoral : kLightGrey, kSlateGrey);
    }
  } else {
    Color(row, kColSize, value == m_DWSizeOrg[row] ? kYellow : kRoyalBlue, kBlack);
  }
  if (edit) view_.redraw();
}

void SettingsList::UpdatePacketSizeCell(uint32_t row) { SizeRule(row, false); }
void SettingsList::OnPacketSizeEdited(uint32_t row) { SizeRule(row, true); }

void SettingsList::OnDhcpEdited(uint32_t row, int selection) {
  if (row >= NumCams() || AccessOf(row) == AccessClass::NoAccess) return;
  m_DWDhcp[row] = selection != 0 ? 1 : 0;
  if (AccessOf(row) == AccessClass::Invalid) {
    Color(row, kColDhcp, kLightCoral, kSlateGrey);
  } else {
    // The comparison is with the state found at the fill, so choosing the original entry again
    // turns the cell green and switches enableSet off.
    const bool changed = m_DWDhcp[row] != m_DWDhcpOrg[row];
    Color(row, kColDhcp, changed ? kRoyalBlue : kGreen, kBlack);
    view_.enableSet(changed);
  }
  view_.redraw();
}

void SettingsList::OnSyncEdited(uint32_t row, int selection) {
  if (row >= kMaxCameras) return;
  m_DWSync = selection != 0 ? 1 : 0;
  // The setting is common to all cameras, so an edit in one row is written to the cell of every
  // row.
  for (int r = 0; r < view_.list.GetItemCount(); ++r)
    view_.list.SetItemText(r, kColSync, m_DWSync == 1 ? "enabled" : "disabled");
  view_.redraw();
}

// Both updates run before the results are combined; calling them inside the || would skip the mask
// whenever the address had changed. The address is checked first, against the mask already in the
// model, so a mask first read in this pass affects the address cell on the next.
int SettingsList::RefreshAddressCells(uint32_t row) {
  const int ip = UpdateCameraIpCell(row);
  const int subnet = UpdateCameraSubnetCell(row);
  return ip || subnet;
}

}  // namespace linkbench
