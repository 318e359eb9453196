#include "gap_fakes.h"

#include "os/module.h"
#include "os/registry.h"
#include "sim/bootstrap.h"
#include "tessel.h"

namespace gige2test {

using gige2::TesselApi;
using gige2::TesselState;

GapFakes& Gaps() {
  static GapFakes g;
  return g;
}

namespace {

const TesselApi& Api() { return TesselState().api; }

// SCP0 (and for the Gen2 form SCDA0) as the library's stream channel opening
// programs them; no socket.
uint32_t OpenStream(uint8_t camera, uint32_t adapter, uint16_t* port, bool destination) {
  // Port 0 asks for a free one: the number is handed back through port and the counter moves on,
  // so the first two such calls give 50100 and 50101. A nonzero port is kept.
  if (*port == 0) *port = Gaps().nextPort++;
  if (destination) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&adapter);
    // Takes the bytes in memory order, first byte highest, so the result does not depend on the
    // host's byte order: bytes 10, 0, 0, 5 give 0x0A000005.
    const uint32_t v = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    if (uint32_t r = Api().GEVWriteRegister(camera, sim::reg::kScda0, 1, &v)) return r;
  }
  const uint32_t p = *port;
  return Api().GEVWriteRegister(camera, sim::reg::kScp0, 1, &p);
}
uint32_t FakeOpenGen1(uint8_t camera, uint32_t adapter, uint16_t* port, uint32_t) {
  return OpenStream(camera, adapter, port, false);
}
uint32_t FakeOpenGen2(uint8_t camera, uint32_t adapter, uint16_t* port, uint32_t) {
  return OpenStream(camera, adapter, port, true);
}
uint32_t FakeCloseStream(uint8_t camera) {
  const uint32_t zero = 0;
  // Port 0 in this register is what marks the channel as closed.
  return Api().GEVWriteRegister(camera, sim::reg::kScp0, 1, &zero);
}
uint32_t FakeSetPacketResend(uint8_t camera, uint8_t) {
  uint32_t caps = 0;
  if (uint32_t r = Api().GEVReadRegister(camera, sim::reg::kGvcpCapability, 1, &caps)) return r;
  // The mask is applied before the conditional. The requested setting is ignored; only the
  // camera's capability bit decides between success and 0xC020.
  return caps & sim::reg::kCapPacketResend ? 0 : 0xC020;
}
// Loads the description file, then sizes the image memory for the payload
// (the argument, or the feature "PayloadSize").
uint32_t FakeInitXml(uint8_t camera, uint32_t payloadSize) {
  if (Gaps().descriptionFile.empty()) return 0;
  auto setXml = reinterpret_cast<uint32_t (*)(uint8_t, const char*)>(TesselExport("GEVSetXmlFile"));
  if (!setXml) return gige2::kTesselUnbound;
  if (uint32_t r = setXml(camera, Gaps().descriptionFile.c_str())) return r;
  // The feature is asked for only when the argument is 0, and only after the description is
  // loaded, since that is what defines the features.
  int64_t payload = payloadSize;
  if (payload == 0)
    if (uint32_t r = Api().GEVGetFeatureInteger(camera, "PayloadSize", &payload)) return r;
  return gige2::TesselCall(Api().GEVSetMemorySize, camera, static_cast<uint32_t>(payload));
}
// Fires the test packet; reports the configured payload as received.
uint32_t FakeTestPacket(uint8_t camera, uint32_t* bytes) {
  uint32_t scps = 0;
  if (uint32_t r = Api().GEVReadRegister(camera, sim::reg::kScps0, 1, &scps)) return r;
  // Keeps the bits just read, so firing does not change the configured size. The reported count
  // comes from the low 16 bits: 1500 gives 1464.
  const uint32_t fire = scps | sim::reg::kScpsFireTestPacket | sim::reg::kScpsDoNotFragment;
  if (uint32_t r = Api().GEVWriteRegister(camera, sim::reg::kScps0, 1, &fire)) return r;
  *bytes = (scps & 0xFFFF) - 36;
  return 0;
}
uint32_t FakeStatusDriver(uint8_t, uint32_t* images, uint32_t* errors, uint32_t* missing, uint16_t* channel) {
  *images = Gaps().images;
  *errors = Gaps().imageErrors;
  *missing = Gaps().missingPackets;
  *channel = Gaps().streamChannel;
  return 0;
}

// The description's schemas and style sheets lie beside the library: that
// folder is UninstallDir of the first uninstall entry that opens (the entry a
// case made, else a new one), where the real GEVInitXml_OLK looks.
void SetDescriptionFolder() {
  // Only the address matters: it identifies the module whose folder is wanted.
  static int anchor;
  const struct {
    os::RegKey root;
    const char* key;
  } entries[] = {
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
      {os::kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Morlund.gige"},
      {os::kHkeyLocalMachine, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\olk.gige"},
  };
  // Stays 0 when no entry opens, so the value is then written under the first key.
  size_t use = 0;
  for (size_t i = 0; i < 3; ++i) {
    os::RegKey k = 0;
    if (os::RegOpenKeyEx(entries[i].root, entries[i].key, os::kKeyRead, &k) != 0) continue;
    os::RegCloseKey(k);
    use = i;
    break;
  }
  os::RegSetString(entries[use].root, entries[use].key, "UninstallDir", 0, os::ModuleFolderOf(&anchor).c_str());
}

}  // namespace

void InstallGapFakes() {
  SetDescriptionFolder();
  // The reset has to come before the FillGap calls, which append to installed; afterwards it would
  // wipe the names just noted.
  Gaps() = GapFakes{};
  TesselApi& a = TesselState().api;
  FillGap(a.GEVOpenStreamChannel_OLKGen1, &FakeOpenGen1, "GEVOpenStreamChannel_OLKGen1");
  FillGap(a.GEVOpenStreamChannel_OLKGen2, &FakeOpenGen2, "GEVOpenStreamChannel_OLKGen2");
  FillGap(a.GEVCloseStreamChannel_OLK, &FakeCloseStream, "GEVCloseStreamChannel_OLK");
  FillGap(a.GEVSetPacketResend, &FakeSetPacketResend, "GEVSetPacketResend");
  FillGap(a.GEVInitXml_OLK, &FakeInitXml, "GEVInitXml_OLK");
  FillGap(a.GEVTestPacket, &FakeTestPacket, "GEVTestPacket");
  FillGap(a.GEVGetStatusDriver_OLK, &FakeStatusDriver, "GEVGetStatusDriver_OLK");
}

void* TesselExport(const char* name) {
  const os::Handle module = TesselState().module;
  // Null when no library is loaded or the name is not exported, so callers test the result before
  // casting and calling it.
  return module ? os::GetProcAddress(module, name) : nullptr;
}

}  // namespace gige2test
