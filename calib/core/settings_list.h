// The camera table of the "Camera Network Settings" dialog over the settings
// model: its twelve columns, the fill from the records, the parameter file
// and the cameras' configuration bytes, and the cell rules that re-read an
// edited cell, bound and recolour it and update the model. The colour of a
// cell says the state of its value (stored, default, changed, invalid, not
// accessible).
//
// The fill runs on the user-interface thread before the worker starts; the
// cell rules on the worker (every pass) and, in their edit-handler forms, in
// the editors' change handlers. The switch-letter table and the two arrays
// of last handled delays live as long as the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/camera_set.h"
#include "core/list_ctrl_ex.h"

namespace linkbench {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t kSlateGrey = Rgb(119, 136, 153);
constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kLightCoral = Rgb(240, 128, 128);
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kPaleGreen = Rgb(152, 251, 152);
constexpr uint32_t kRoyalBlue = Rgb(65, 105, 225);
constexpr uint32_t kLightSteelBlue = Rgb(176, 196, 222);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kLemonChiffon = Rgb(255, 250, 205);
constexpr uint32_t kLightGrey = Rgb(220, 220, 220);
constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);

enum SettingsColumn {
  kColDelay, kColCamIp, kColCamSubnet, kColSize, kColDhcp, kColSync,
  kColNicIp, kColNicSubnet, kColTopology, kColSerial, kColCamera, kColCamMac, kSettingsColumns
};

// The model name of a camera type, into buffer (size characters, terminated).
void CameraTypeToModelName(uint16_t type, char* buffer, size_t size);

// The editor windows of the dialog: columns 0 to 5.
struct SettingsEditors {
  EditorWindow* columns[6] = {};
};

class SettingsList : public CCameraSet {
 public:
  struct View {
    CListCtrlEx& list;
    SettingsEditors editors;
    std::function<void()> redraw = [] {};
    std::function<void(bool)> enableSet = [](bool) {};
    bool expertView = false;
    // Named on the old-firmware box's second line when not empty.
    std::string firmwareSite;
  };

  SettingsList(Ports ports, View view, const uint8_t* records, uint32_t count);

  CListCtrlEx& List() const { return view_.list; }
  void SetupListColumns();
  void FillCameraList();

  // Worker forms of the cell rules.
  void UpdatePacketDelayCell(uint32_t row);
  int UpdateCameraIpCell(uint32_t row);
  int UpdateCameraSubnetCell(uint32_t row);
  void UpdatePacketSizeCell(uint32_t row);
  int RefreshAddressCells(uint32_t row) override;

  // Edit-handler forms, for the list's edited row (user-interface thread);
  // each redraws the list. selection: the drop-down's, 0 = disabled.
  void OnPacketDelayEdited(uint32_t row);
  void OnCameraIpEdited(uint32_t row);
  void OnCameraSubnetEdited(uint32_t row);
  void OnPacketSizeEdited(uint32_t row);
  void OnDhcpEdited(uint32_t row, int selection);
  void OnSyncEdited(uint32_t row, int selection);

  // 0: alone on its adapter network; -1: outside its adapter's network;
  // else the adapter IP of a peer (wire order) and its switch letter.
  int64_t GetSwitchLetter(uint32_t ip, uint32_t mask, char* letter);
  bool FindCamerasOnSameNetwork(uint32_t ip, uint32_t mask, uint8_t* markers) const;

 private:
  void Color(uint32_t row, int column, uint32_t background, uint32_t text);
  void Box(const std::string& text, const std::string& caption, uint32_t type);
  bool InAdapterNetwork(uint32_t i) const;
  void FillDelay(uint32_t r);
  // An address cell of the fill: its text, the error box and colours when
  // invalid, else its colours; light grey for a camera without access.
  struct AddressCell {
    int column;
    uint32_t value;
    bool invalid;
    const char* box;
    const char* caption;
    uint32_t invalidBackground, invalidText, validBackground, validText;
  };
  void FillAddressCell(uint32_t r, const AddressCell& cell);
  void FillAddresses(uint32_t r);
  void FillSize(uint32_t r);
  void FillSync(uint32_t r);
  void FillDhcp(uint32_t r);
  void FillInformation(uint32_t r);
  void ShareDelay(uint32_t row, uint32_t value, uint32_t colour);
  // The rules of both forms; edit: the edit handler's.
  void DelayRule(uint32_t row, bool edit);
  void SizeRule(uint32_t row, bool edit);
  // Columns 2 alone; valid: the text parsed.
  int SubnetCell(uint32_t row, bool* valid);
  void NicSubnetCell(uint32_t row);

  View view_;
};

}  // namespace linkbench
