/*
 * Lays out the factory-address dialog and runs its reset sequence: the typed MAC goes into the
 * caller's camera record, the record is sent once per adapter, and repeated discovery decides
 * whether it worked. OnSetFactoryIp drives SendForceIps, Confirm and EndSequence in that order,
 * while OnBack may break in from another thread. The two meet in busy_ and cancelAsked_ under
 * lock_ and in two events, one for the cancel and one for its acknowledgement.
 */
#include "core/force_ip.h"

#include <algorithm>
#include <cstdio>

#include "core/camera_set.h"
#include "core/start.h"
#include "gige1/gvcp_wire.h"
#include "os/ui.h"
#include "os/wire.h"

namespace linkbench {

namespace gvcp = gige1::gvcp;

namespace {

constexpr uint32_t kForceIpSettleMs = 5000;
constexpr uint32_t kPassWaitMs = 1000;

}  // namespace

ForceIpLayout LayOutForceIp(int w, int h) {
  ForceIpLayout l{};
  // Percentages multiply before they divide, so little is lost to truncation: h = 230 gives base
  // 23 + 92 = 115, buttonTop 40 + 115 = 155 and dialogHeight 92 + 115 + 34 + 10 = 251.
  const int base = h * 10 / 100 + h * 40 / 100;
  l.dialogHeight = std::max(h, h * 40 / 100 + base + h * 15 / 100 + 10);
  l.backLeft = w * 3 / 100;
  l.setLeft = w * 71 / 100;
  l.buttonTop = h * 40 / 230 + base;
  l.buttonWidth = w * 25 / 100;
  l.buttonHeight = h * 15 / 100;
  // The pitch is a box plus a fixed 10: at w = 500 the boxes are 40 wide and start at 40, 90, 140,
  // and the separators fill the gaps at 80, 130.
  for (int k = 0; k < 6; ++k) l.macLeft[k] = w * 8 / 100 + (w * 8 / 100 + 10) * k;
  l.macTop = h * 77 / 230;
  l.macWidth = w * 8 / 100;
  l.macHeight = h * 15 / 100;
  for (int j = 0; j < 5; ++j) l.separatorLeft[j] = (w * 10 / 100) * j + w * 16 / 100;
  l.separatorTop = h * 87 / 230;
  l.separatorWidth = w * 2 / 100;
  return l;
}

std::string MacPartTip(int part) {
  static const char* const kOrdinals[6] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
  static const char* const kExamples[6] = {"00-xx-xx-xx-xx-xx", "xx-08-xx-xx-xx-xx", "xx-xx-5E-xx-xx-xx",
                                           "xx-xx-xx-00-xx-xx", "xx-xx-xx-xx-04-xx", "xx-xx-xx-xx-xx-90"};
  return std::string("\n") + kOrdinals[part] +
         " part of the Camera's MAC address.\n Please find the MAC-Address-Lable at the button of the camera.\n\nFor "
         "example: " +
         kExamples[part] + "\n";
}

// An empty or unreadable box still shifts in a zero byte, so later boxes keep their place. "00",
// "08", "5E", "00", "04", "90" give 0x00085E000490, and a single "5" counts as 0x05.
uint64_t MacFromParts(const std::array<std::string, 6>& parts) {
  uint64_t mac = 0;
  for (const std::string& part : parts) {
    unsigned value = 0;
    for (size_t i = 0; i < part.size() && i < 2; ++i) {
      const char c = part[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) break;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    mac = mac << 8 | value;
  }
  return mac;
}

ForceIpDialog::ForceIpDialog(const ForceIpPorts& ports, ForceIpView& view, uint8_t* record, bool oneCamera)
    : ports_(ports),
      view_(view),
      record_(record),
      oneCamera_(oneCamera),
      cancel_(os::CreateEvent(false, false, nullptr)),
      acknowledge_(os::CreateEvent(false, false, nullptr)) {
  // No camera found: the request goes out as a broadcast.
  if (!oneCamera_) os::wire::PutLe32(record_ + gvcp::kAckSubnetFlag, 0);
}

void ForceIpDialog::OnInitDialog() {
  view_.EnableSet(false);
  if (!oneCamera_) return;
  const uint64_t mac = gvcp::AckMac(record_);
  for (int k = 0; k < 6; ++k) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(mac >> (8 * (5 - k)) & 0xFF));
    view_.SetMacPart(k, text);
    complete_[k] = true;
  }
  view_.EnableMacParts(false);
  view_.SetGroupText("Set camera to factory IP 192.168.144.200:");
  view_.SetStatus("Please press 'Set' to continue");
  view_.EnableSet(true);
}

void ForceIpDialog::OnMacPartChanged(int part, const std::string& text) {
  if (part < 0 || part > 5) return;
  // Only the length is judged here; MacFromParts reads the digits, and OnSetFactoryIp refuses a
  // result of 0.
  complete_[part] = text.size() == 2;
  bool all = true;
  for (bool c : complete_) all = all && c;
  view_.EnableSet(all);
}

// The results of the single sends are dropped, because Confirm alone decides about success. If
// RefreshAdapters answers anything but 1, nothing is sent and the sequence still goes on to
// Confirm.
void ForceIpDialog::SendForceIps() {
  if (ports_.network.RefreshAdapters() != 1) return;
  const NicTable& nics = ports_.network.Nics();
  for (uint8_t i = 0; i < nics.count; ++i) {
    view_.SetProgress(2 * i);
    gvcp::PutLe16(record_ + gvcp::kAckAdapterIndex, i);
    // The sequence finds its adapter by the record's adapter address.
    os::wire::PutBe32(record_ + gvcp::kAckAdapterIp, nics.records[i].ip);
    os::wire::PutBe32(record_ + gvcp::kAckAdapterMask, nics.records[i].mask);
    (void)ports_.network.ForceIpOnAdapter(record_, 256, kFactoryIp, kFactoryMask, ForceIpGateway(kFactoryIp));
  }
}

// True means not cancelled, which covers both a found camera and 28 passes without one; succeeded_
// tells them apart.
bool ForceIpDialog::Confirm() {
  // Starting at 5 lets the bar go on from the 4 set before: 3 * i runs from 15 to 96, leaving 100
  // for success.
  for (int i = 5; i < 5 + kConfirmationPasses; ++i) {
    DiscoveryBuffer buffer;
    LibraryDiscovery(ports_.tessel, &buffer);
    uint32_t count = buffer.Count();
    ports_.clock.Sleep(kPassWaitMs);
    (void)ports_.network.DiscoverCameras(buffer.Records(), kDiscoveryRegionCapacity, &count, 300);
    if (count == 1 && gvcp::AckIp(buffer.Records()) == kFactoryIp) {
      succeeded_ = true;
      return true;
    }
    view_.SetProgress(3 * i);
    const char spinner = i % 4 == 0 ? '\\' : i % 3 == 0 ? '-' : i % 2 == 0 ? '/' : '|';
    view_.SetStatus(std::string("Force to factory IP address in progress - please wait ") + spinner + ".");
    // Polled once per pass without waiting, so a cancel raised during the settle time takes effect
    // only here, and a camera found in the same pass wins over it.
    if (os::WaitForSingleObject(cancel_.get(), 0) == os::kWaitObject0) {
      view_.SetStatus("Canceled by user!");
      view_.SetProgress(0);
      return false;
    }
  }
  return true;
}

// Clearing busy_ and answering the cancel under one lock leaves OnBack no gap: it either finds the
// sequence over or gets its acknowledgement.
void ForceIpDialog::EndSequence() {
  std::lock_guard<std::mutex> guard(lock_);
  busy_ = false;
  if (cancelAsked_) (void)os::SetEvent(acknowledge_.get());
  cancelAsked_ = false;
  view_.EnableSet(true);
}

bool ForceIpDialog::OnSetFactoryIp(const std::array<std::string, 6>& parts) {
  if (succeeded_) return true;
  view_.EnableSet(false);
  {
    // A cancel set after Confirm last looked, or an acknowledgement that OnBack gave up waiting
    // for, could otherwise still be signalled and disturb this run.
    std::lock_guard<std::mutex> guard(lock_);
    (void)os::ResetEvent(cancel_.get());
    (void)os::ResetEvent(acknowledge_.get());
    busy_ = true;
  }
  view_.SetProgress(0);
  const uint64_t mac = MacFromParts(parts);
  if (mac == 0) {
    view_.SetStatus("Invalid MAC address - please try again!");
    view_.SetProgress(0);
  } else {
    os::wire::PutBe16(record_ + gvcp::kAckMacHigh, static_cast<uint16_t>(mac >> 32));
    os::wire::PutBe32(record_ + gvcp::kAckMacLow, static_cast<uint32_t>(mac));
    SendForceIps();
    view_.SetProgress(4);
    ports_.clock.Sleep(kForceIpSettleMs);
    if (!Confirm()) {
      EndSequence();
      return false;
    }
    if (succeeded_) {
      view_.SetStatus("Force camera IP address succeeded! Press 'Quit' ");
      view_.SetProgress(100);
      (void)ports_.boxes.Show(ports_.owner,
                              "Force camera IP address succeeded! Please press 'OK' and 'Quit' to return to the "
                              "'Start' dialog.\nThe camera should be discoverered now with IP 192.168.144.200!",
                              "Succeeded: Force camera IP address succeeded!", os::kMbOk | os::kMbIconInformation);
      view_.SetSetLabel("Quit");
    } else {
      view_.SetStatus("Force camera IP address failed - please try again!");
      view_.SetProgress(0);
    }
  }
  EndSequence();
  return false;
}

// The wait stands outside the lock, since EndSequence needs the lock to acknowledge; holding it
// would stall both until the timeout.
void ForceIpDialog::OnBack() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!busy_) return;
    cancelAsked_ = true;
    (void)os::SetEvent(cancel_.get());
  }
  (void)os::WaitForSingleObject(acknowledge_.get(), kBackAcknowledgeMs);
}

}  // namespace linkbench
