/*
 * Runs the settings dialog on two threads. The user-interface thread fills and places the
 * controls, then starts a worker that wakes every 200 ms and queues a pass back to it; the pass
 * runs the cell rules and switches the Set button. Pressing Set runs those rules once more and
 * signals the worker, which applies the changed groups and ends; the next press closes the dialog.
 * The worker uses the model and the window, so StopWorker has to join it before either goes. The
 * tool tip texts come from fixed tables and the model's current values.
 */
#include "core/camera_set_dialog.h"

#include <algorithm>
#include <cstdio>

#include "core/param_access.h"
#include "core/start.h"
#include "os/ui.h"

namespace linkbench {

// Sizes are percentages in whole-number arithmetic, rounded down. With w = 500, h = 200 and 3
// cameras the list is 20 * 3 + 80 = 140 high, the buttons start at 34 + 140 = 174, and the dialog
// is max(200, 80 + 140 + 30 + 10) = 260 high. Above kMaxListRows cameras the window grows no
// further.
CameraSetLayout LayOutCameraSet(int w, int h, uint32_t cameras) {
  CameraSetLayout l{};
  const int rows = static_cast<int>(std::min<uint32_t>(cameras, kMaxListRows));
  const int listHeight = (h * 10 / 100) * rows + h * 40 / 100;
  l.list = {w * 3 / 100, h * 7 / 100, w * 93 / 100, listHeight};
  l.dialog = {l.list.left, l.list.top, w, std::max(h, h * 40 / 100 + listHeight + h * 15 / 100 + 10)};
  const int top = h * 40 / 230 + listHeight, height = h * 15 / 100;
  l.resetIp = {w * 49 / 100, top, w * 20 / 100, height};
  l.back = {w * 3 / 100, top, w * 25 / 100, height};
  l.set = {w * 71 / 100, top, w * 25 / 100, height};
  l.expertView = {w * 30 / 100, top, w * 18 / 100, height};
  // Also enabled with no camera listed, since the reset may reach a camera that discovery did not
  // find.
  l.resetEnabled = cameras < 2;
  return l;
}

// Apply and cancel are manual-reset events, stop is auto-reset. Cancel stays signalled once set,
// so a wait that begins after StopWorker set it still ends at once.
CameraSetDialog::CameraSetDialog(SettingsList& model, CameraSetWindow& window)
    : model_(model),
      window_(window),
      applyEvent_(os::CreateEvent(true, false, nullptr)),
      cancelEvent_(os::CreateEvent(true, false, nullptr)),
      stopEvent_(os::CreateEvent(false, false, nullptr)) {}

CameraSetDialog::~CameraSetDialog() { StopWorker(); }

void CameraSetDialog::OnInitDialog() {
  window_.Enable(SetControl::Set, false);
  if (model_.NumCams() == 0)
    (void)model_.ShowBox("Please make sure a camera is connected and ready!", "linkbench: No OLK GigE Camera discovered",
                         os::kMbOk | os::kMbIconWarning);
  // Both calls must finish before the worker starts below: the model has no lock.
  model_.CheckAdapterLinks();
  model_.FillCameraList();
  const CameraSetLayout l = LayOutCameraSet(g_iDlgWidth, g_iDlgHeight, model_.NumCams());
  window_.Place(SetControl::List, l.list);
  window_.Place(SetControl::Dialog, l.dialog);
  window_.Place(SetControl::ResetIp, l.resetIp);
  window_.Enable(SetControl::ResetIp, l.resetEnabled);
  window_.Place(SetControl::Back, l.back);
  window_.Place(SetControl::Set, l.set);
  window_.Place(SetControl::ExpertView, l.expertView);
  expertView_ = g_bExpertView == 1;
  ApplyExpertView();
  // Must precede the thread's start, because WorkerLoop tests run_ first and would end at once on
  // false.
  run_ = true;
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
}

void CameraSetDialog::ApplyExpertView() {
  for (int column : {kColSize, kColDhcp}) {
    // The list's model is the user-interface thread's.
    model_.List().SetColumnReadOnly(column, expertView_ ? 0 : 1);
    window_.SetColumnWidth(column, expertView_ ? (column == kColSize ? 50 : 60) : 1);
  }
}

void CameraSetDialog::OnExpertView(bool checked) {
  expertView_ = checked;
  ApplyExpertView();
}

// Returns false while it starts the apply and true once done_ is set, so the same button first
// applies and then closes.
bool CameraSetDialog::OnSet() {
  if (done_) return true;
  window_.Show(SetControl::ResetIp, false);
  // The last cell rules run here, where the list's editors live; the worker
  // then applies what they left in the model.
  CellRules();
  (void)os::SetEvent(applyEvent_.get());
  return false;
}

// Must not run on the worker, which cannot join itself. Cancel ends a wait inside the IP apply,
// stop ends the 200 ms wait, and a false run_ turns a pass that is still queued into nothing. A
// repeated call, such as the destructor's after Back, finds no joinable thread and skips the join.
void CameraSetDialog::StopWorker() {
  if (worker_.joinable()) {
    (void)os::SetEvent(cancelEvent_.get());
    (void)os::SetEvent(stopEvent_.get());
    run_ = false;
    worker_.join();
  }
  run_ = false;
}

bool CameraSetDialog::OnResetIp(const std::function<bool()>& forceIp) {
  window_.Enable(SetControl::Dialog, false);
  // On success the dialog stays disabled, because the caller is about to close it; otherwise it
  // comes back with its worker still running.
  if (forceIp()) {
    StopWorker();
    return true;
  }
  window_.Enable(SetControl::Dialog, true);
  return false;
}

void CameraSetDialog::CellRules() {
  for (uint32_t i = 0; i < model_.NumCams(); ++i) {
    model_.UpdatePacketDelayCell(i);
    // The two flags are set here and never cleared, so typing the old address back leaves Set
    // enabled.
    if (model_.UpdateCameraIpCell(i) == 1) ipChanged_ = true;
    if (model_.UpdateCameraSubnetCell(i) == 1) maskChanged_ = true;
    model_.UpdatePacketSizeCell(i);
  }
}

void CameraSetDialog::Pass() {
  CellRules();
  // Sync is one choice for the whole dialog, not a value per camera, so it is compared separately.
  window_.Enable(SetControl::Set, model_.AnySettingChanged(0) || ipChanged_ || maskChanged_ ||
                                       model_.m_DWSync != model_.m_DWSyncOrg);
  if (model_.ListNeedsRedraw()) window_.RedrawList();
}

void CameraSetDialog::WorkerLoop() {
  const os::Handle events[] = {applyEvent_.get(), stopEvent_.get()};
  while (run_) {
    // If apply and stop are both signalled, the wait reports the lower index, which is apply. The
    // run_ test that follows still prevents the apply when StopWorker has already cleared the
    // flag.
    const uint32_t woke = os::WaitForMultipleObjects(2, events, 200);
    if (!run_) break;
    if (woke == os::kWaitTimeout) {
      if (!window_.Exists()) break;
      // One pass at a time waits on the user-interface thread.
      if (!passQueued_.exchange(true))
        window_.OnUiThread([this] {
          // Cleared before the pass so that the next timeout can queue another. If the
          // user-interface thread is blocked for a second, the exchange above still lets only one
          // pass queue up instead of about five. StopWorker may have run since the queueing, hence
          // the second test of run_.
          passQueued_ = false;
          if (run_) Pass();
        });
      continue;
    }
    if (woke == os::kWaitObject0) Apply();
    // Reached after an apply as well as after a stop, so a worker applies at most once.
    break;
  }
  run_ = false;
}

void CameraSetDialog::ShowApplyStatus(bool ipChanged, bool delayChanged, bool configChanged) {
  window_.Show(SetControl::List, false);
  window_.Show(SetControl::ExpertView, false);
  const struct {
    SetControl text, bar;
    StatusLine line;
    bool changed;
    const char *yes, *no;
  } lines[] = {
      {SetControl::IpText, SetControl::IpBar, StatusLine::Ip, ipChanged, ApplyTexts::kIpChanged,
       ApplyTexts::kIpUnchanged},
      {SetControl::DelayText, SetControl::DelayBar, StatusLine::PacketDelay, delayChanged, ApplyTexts::kDelayChanged,
       ApplyTexts::kDelayUnchanged},
      {SetControl::ConfigText, SetControl::ConfigBar, StatusLine::Configuration, configChanged,
       ApplyTexts::kConfigChanged, ApplyTexts::kConfigUnchanged},
  };
  for (const auto& l : lines) {
    window_.Show(l.text, true);
    window_.Enable(l.text, true);
    window_.SetText(l.line, l.changed ? l.yes : l.no);
  }
  // The configuration bar starts at 0 only for a DHCP change.
  const bool barChanged[] = {ipChanged, delayChanged, model_.DhcpChanged(0) != 0};
  // The entries of barChanged follow the order of lines. A changed delay alone starts the bars at
  // 100, 0, 100; a changed sync choice alone starts all three at 100, although the configuration
  // text reports a change.
  for (size_t i = 0; i < 3; ++i) {
    window_.Show(lines[i].bar, true);
    window_.Enable(lines[i].bar, true);
    window_.SetProgress(lines[i].line, barChanged[i] ? 0 : 100);
  }
  window_.Show(SetControl::StatusGroup, true);
  for (SetControl button : {SetControl::Back, SetControl::Set}) {
    window_.Move(button, g_iDlgWidth * (button == SetControl::Back ? 4 : 73) / 100, g_iDlgHeight * 65 / 100);
    window_.Show(button, true);
    window_.Enable(button, false);
  }
}

// Returns the result of the sync write alone. An adapter whose record cannot be read gets a
// message box and is skipped, and the loop goes on to the next camera.
int CameraSetDialog::ApplySync() {
  const int result = static_cast<int>(WriteCamSyncToIniFile(model_.Boxes(), model_.Owner(), model_.m_DWSync));
  // Cameras on one adapter share its record, which is then rewritten with the same result: flags
  // 0x03 become 0x13 with sync on, and 0x13 goes back to 0x03 with it off. The other bits are
  // kept.
  for (uint32_t i = 0; i < model_.NumCams(); ++i) {
    const uint64_t mac = model_.AdapterMacOf(i);
    gige2::TransferParametersGigE record;
    if (ReadParamFile(mac, &record) != 0) {
      (void)model_.ShowBox("Error while setting Camera Sync Mode!", "Error: linkbench", os::kMbOk | os::kMbIconError);
      continue;
    }
    // Bit 4 of EthernetFlags: multi-camera sync for the adapter's cameras.
    const uint32_t flags = model_.m_DWSync == 1 ? record.flags | 0x10 : record.flags & ~0x10u;
    (void)WriteEthernetFlagsToIniFile(model_.Boxes(), model_.Owner(), flags, mac);
  }
  return result;
}

void CameraSetDialog::Apply() {
  (void)os::ResetEvent(applyEvent_.get());
  // All four decisions are made before the first step, so nothing a step changes in the model can
  // affect which later steps run.
  const bool ip = model_.CameraIpChanged(0) || model_.CameraSubnetChanged(0);
  const bool delay = model_.PacketDelayChanged(0) || model_.PacketSizeChanged(0);
  const bool dhcp = model_.DhcpChanged(0) != 0;
  const bool sync = model_.m_DWSync != model_.m_DWSyncOrg;
  ShowApplyStatus(ip, delay, dhcp || sync);
  int result = 0;
  if (ip) result = model_.ApplyIpSettings(cancelEvent_.get());
  if (delay) result = model_.ApplyPacketSettings();
  if (dhcp) result = model_.ApplyDhcpSettings();
  if (sync) result = ApplySync();
  // On 0 the button reads Done and its next press closes the dialog. Otherwise it stays disabled
  // and Back, enabled below, is the way out.
  window_.SetLabel(SetControl::Set, result == 0 ? "Done" : "Set");
  window_.Enable(SetControl::Set, result == 0);
  done_ = true;
  run_ = false;
  window_.Enable(SetControl::Back, true);
}

// ------------------------------------------------------------------ tool tips

namespace {

constexpr char kListTip[] =
    "\nDouble-Click into table to manipulate 'Pkt Delay', 'Cam IP', 'Cam Subnet', 'Pkt Size' or 'DHCP' and to get "
    "further information.\n\nIMPORTANT!:\n\t'Pkt Delay', 'Pkt Size' and 'DHCP' are saved to \"VX3_GigE_param.ini\" "
    "and\n\texist for PC's ethernet port connected to camera shown in this list!\n\tSo values are valid for each "
    "camera connected to this ethernet port.";

// Reads exactly five values from the pointer, so the caller must pass the start of a full half
// row.
std::string Row(const char* head, const int* values) {
  std::string text = head;
  for (int i = 0; i < 5; ++i) text += (i ? "\t" : "") + std::to_string(values[i]);
  return text + "\n";
}

}  // namespace

// The ten columns are printed as two halves of five, and both rate rows must stay aligned with
// kDelays. The second half starts at index 5, where a delay of 100 pairs with 15 MByte/sec in the
// first table and 13 in the second.
std::string PacketDelayTip() {
  static constexpr int kDelays[10] = {0, 20, 40, 60, 80, 100, 120, 140, 160, 180};
  static constexpr int kRates[2][10] = {{97, 58, 28, 23, 18, 15, 12, 11, 9, 8}, {66, 43, 23, 19, 15, 13, 11, 9, 8, 7}};
  std::string text =
      "\n'Pkt Delay':\nIndicates the delay (in \xC2\xB5s) inserted between each ethernet packet for this stream "
      "channel.This can be used as a crude flow-control mechanism, if the application or the network "
      "infrastructure cannot keep up with the ethernet packets coming from the device.\nRecommended values: "
      "0,...,180\nCalculation table*: \n";
  const char* heads[2] = {"\tRAVEN-CS:\n", "\tRAVEN S/HD/HS, olk.camera:\n"};
  for (int b = 0; b < 2; ++b) {
    text += heads[b];
    for (int half = 0; half < 2; ++half) {
      text += Row("\t\tPacket Delay:\t", kDelays + 5 * half);
      text += Row("\t\tMByte/sec**:   \t", kRates[b] + 5 * half);
      text += "\t\t" + std::string(71, half == 0 ? '-' : '_') + "\n";
    }
  }
  return text +
         "*if a switch is used with more than one camera, make sure the sum of all individual datarates is less "
         "than 100MByte/sec!\n**estimated values (Depending on the PC's HW);";
}

// Covers at most 24 cameras in blocks of eight: ten cameras give a block of eight and one of two.
// The text is a snapshot and does not follow later changes of the model.
std::string PacketSizeTip(const CCameraSet& model) {
  std::string text =
      "\n'PktSize':\nSet Ethernet Packet Size. Enable 'Expert View' and use Jumbo Frames of your NIC to increase "
      "Maximum Transmission Unit (MTU).Please not that a larger Packet Size Value increases the datarate of the "
      "camera. If the datarate should not be changed, use a larger packet delay to decrease the datarate again.\n";
  const uint32_t n = model.NumCams();
  for (uint32_t first = 0; first < std::min<uint32_t>(n, 24); first += 8) {
    const uint32_t end = std::min(n, first + 8);
    std::string block = first == 0 ? "\t" : "\n\t";
    auto each = [&](const char* head, auto cell) {
      block += head;
      for (uint32_t i = first; i < end; ++i) block += cell(i);
    };
    // Caps a value by camera class: 9000 becomes 8192 for a USB 3.0 camera and 576 for a USB 2.0
    // one, while 1500 stays 1500 for the former. Old firmware gets no number.
    auto maxOf = [&](uint32_t i, uint32_t value) -> std::string {
      const CameraClass c = model.ClassOf(i);
      if (c == CameraClass::OldFirmware) return "";
      return std::to_string(c == CameraClass::Gen2Usb2 ? std::min(value, 576u) : std::min(value, 8192u)) + "\t";
    };
    each("", [](uint32_t i) { return "Cam" + std::to_string(i + 1) + ":\t"; });
    each("\n  (Min):\t", [](uint32_t) { return std::string("576\t"); });
    each("\n  (Max):\t", [&](uint32_t i) { return maxOf(i, 8192); });
    each("\n  (NIC):\t", [&](uint32_t i) { return std::to_string(model.m_DWMtu[i].load()) + "\t"; });
    each("\n  ________\t", [](uint32_t) { return std::string("_________\t"); });
    each("\n  (Total):\t", [&](uint32_t i) { return maxOf(i, model.m_DWMaxPacketSize[i]); });
    text += block;
  }
  return text +
         "\n\n  (Min)\tMinimum Ethernet Packet Size supported by OLK GigE interface.\n  (Max)\tMaximum Ethernet "
         "Packet Size supported by OLK GigE interface.\n  (NIC)\tMaximum Transmission Unit (MTU) supported by "
         "NIC.\n  (Total)\tResulting Maximum Ethernet Packet Size.";
}

std::vector<ToolTip> CameraSetDialog::ToolTips() const {
  return {
      {TipControl::List, kListTip, true, true},
      {TipControl::Delay, PacketDelayTip(), true, true},
      {TipControl::CamIp,
       "\n'Cam IP':\nChange camera IP Address. If highlighted red, IP Address does not fit to NIC's IP Address or is "
       "invalid!",
       true, true},
      {TipControl::CamSubnet, "\n'Cam Subnet:\nChange camera Subnet Mask. If highlighted red, Subnet Mask is invalid!",
       true, true},
      {TipControl::PacketSize, PacketSizeTip(model_), true, true},
      {TipControl::Dhcp,
       "\n'DHCP':\nEnable DHCP to set camera IP using a DHCP Server.\nDisable DHCP to use 'Cam Ip' as static IP "
       "Address (For default DHCP is disabled)!",
       true, true},
      {TipControl::Sync,
       "\n'Sync Cameras':\nEnable to synchronize all OLK GigEcameras opened.\nThen images are requested sequentially "
       "between cameras and PC!",
       true, true},
      {TipControl::ExpertView, "Uncheck/Check to disable/enable 'PktSize' and 'DHCP' settings.", false, false},
      {TipControl::ResetIp,
       "Resets camera to factory Ip address 192.168.144.200.\nMake sure only one GigE camera is connected to your "
       "PC!\nThis may work even if no camera is listed here!",
       false, true},
      {TipControl::Back, "Return to Start-Up Dialog.", false, false},
  };
}

}  // namespace linkbench
