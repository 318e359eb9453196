// Writes the fuzz targets' first inputs into DIR/<target>/: requests as the
// library builds them, the simulated camera's answers to them, events as
// the message-channel tests send them, GVSP blocks as the frame-assembly
// tests feed them, and the simulator's descriptions, also in the flat form
// the feature tests read. (The formula, INI and SDK settings seeds are the
// tests' own texts, taken by tools/run-fuzz.)
// Usage: fuzz_seeds DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera_impl.h"
#include "os/net.h"
#include "sim/bootstrap.h"
#include "sim/gvsp.h"
#include "sim/pattern.h"
#include "support/description_fixture.h"
#include "wire/gvcp.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
namespace gvcp = gev::gvcp;

// Set once in main before the first Write; each target's folder is created beneath it.
fs::path g_dir;
// Counts calls of Write, so a name written twice in one run counts twice.
int g_written = 0;

// The other two overloads forward here. An existing folder is fine, and an existing file of that
// name is replaced, so a second run into the same DIR overwrites its inputs.
void Write(const std::string& target, const std::string& name, const void* data, size_t size) {
  fs::create_directories(g_dir / target);
  std::ofstream f(g_dir / target / name, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  ++g_written;
}
void Write(const std::string& target, const std::string& name, const Bytes& b) {
  Write(target, name, b.data(), b.size());
}
void Write(const std::string& target, const std::string& name, const std::string& s) {
  Write(target, name, s.data(), s.size());
}

// Appends the low n bytes of v, lowest first, the order fuzz::Take reads back: Le(b, 300, 2) adds
// 2C 01. Higher bytes of v are dropped.
void Le(Bytes* b, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The frame-assembly input uses this form too. A datagram must be 1 to 65535 bytes long: the
// length field holds 16 bits, and fuzz_gvsp reads length 0 as a quiet wait.
Bytes Framed(const std::vector<Bytes>& datagrams) {  // fuzz_sim_gvcp's input
  Bytes b;
  for (const Bytes& d : datagrams) {
    Le(&b, d.size(), 2);
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

// A request together with what the gvcp_ack target must be told to take its answer apart. Requests
// that read nothing carry 1, 0, 0; a count of 0 makes that target skip the READMEM step.
struct Question {
  const char* name;
  gvcp::Request request;
  uint8_t registers;  // READREG count
  uint32_t address;   // READMEM
  uint16_t count;
};

// The id goes into a copy, leaving the question's own request unchanged, and only the filled part
// of the request's buffer is returned.
Bytes Of(const gvcp::Request& r, uint16_t id) {
  gvcp::Request copy = r;
  gvcp::SetRequestId(copy, id);
  return Bytes(copy.bytes, copy.bytes + copy.size);
}

const uint32_t kApp = os::HostToNet32(0x7F000001u);

// One camera answers all questions in turn, so whatever state a request leaves in it holds for the
// later ones. That is why the control write stands first, and why all requests come from the same
// address and port.
void RequestsAndAcks() {
  sim::CameraConfig cfg;
  cfg.ip = os::HostToNet32(0x7F000005u);
  sim::Camera camera(cfg);
  sim::Camera::Impl& cam = camera.Inner();
  const uint32_t values[4] = {1, 2, 3, 4};
  const uint8_t mac[6] = {0x00, 0x11, 0x1C, 0x00, 0x00, 0x05};
  const uint8_t text[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // The control question writes values[1], which is 2, and writereg writes values[3], which is 4.
  // The readmem_names question starts one byte past the name register and asks for 37 bytes, not a
  // multiple of four, to cover a read wider than the bytes wanted.
  const Question questions[] = {
      {"control", gvcp::BuildWriteReg(gvcp::kRegCcp, 1, &values[1]), 1, 0, 0},
      {"readreg_ccp", gvcp::BuildReadReg(gvcp::kRegCcp, 1), 1, 0, 0},
      {"readreg_bootstrap", gvcp::BuildReadReg(gvcp::kRegVersion, 20), 20, 0, 0},
      {"writereg", gvcp::BuildWriteReg(gvcp::kRegHeartbeatTimeout, 1, &values[3]), 1, 0, 0},
      {"readmem_url", gvcp::BuildReadMem(gvcp::kRegFirstUrl, 512), 1, gvcp::kRegFirstUrl, 512},
      {"readmem_names", gvcp::BuildReadMem(sim::reg::kManufacturerName + 1, 37), 1,
       sim::reg::kManufacturerName + 1, 37},
      {"writemem", gvcp::BuildWriteMem(sim::reg::kUserName, text, sizeof text), 1, 0, 0},
      {"action", gvcp::BuildAction(0, 1, 1, 0), 1, 0, 0},
      {"discovery", gvcp::BuildDiscovery(false), 1, 0, 0},
      {"forceip", gvcp::BuildForceIp(true, mac, os::HostToNet32(0x7F000006u), os::HostToNet32(0xFF000000u), 0),
       1, 0, 0},
  };
  std::vector<Bytes> session;
  // Zero is not a valid GVCP request id, so the ten questions are numbered 1 to 10.
  uint16_t id = 1;
  for (const Question& q : questions) {
    const Bytes request = Of(q.request, id++);
    session.push_back(request);
    Write("sim_gvcp", q.name, Framed({request}));
    // Fresh for each question, so answers never mix; a request left unanswered simply yields no
    // gvcp_ack input.
    std::vector<sim::Outgoing> out;
    cam.HandleGvcp(request.data(), request.size(), kApp, 50000, &out);
    for (size_t i = 0; i < out.size(); ++i) {
      Bytes ack;
      // Stored one lower because the target adds one after its modulo: 20 registers are written as
      // 19 and read back as 20.
      Le(&ack, q.registers - 1u, 1);
      Le(&ack, q.address, 4);
      Le(&ack, q.count, 2);
      ack.insert(ack.end(), out[i].bytes.begin(), out[i].bytes.end());
      Write("gvcp_ack", std::string(q.name) + "_" + std::to_string(i), ack);
      if (q.request.command == gvcp::kDiscovery) {
        // The bits are those fuzz/discovery.cpp takes: 0x00 is the generic variant, 0x01 the
        // maker's, and 0x0B the maker's with all subnets and an adapter that has an address.
        for (uint8_t settings : {0x00, 0x01, 0x0B}) {
          Bytes d{settings};
          d.insert(d.end(), out[i].bytes.begin(), out[i].bytes.end());
          // The target cuts its input into pieces of kDiscoveryAckSize, so this copy starts a
          // datagram of its own only if the answer has exactly that size.
          d.insert(d.end(), out[i].bytes.begin(), out[i].bytes.end());  // heard twice
          Write("discovery", "ack_" + std::to_string(settings), d);
        }
      }
    }
  }
  Write("sim_gvcp", "session", Framed(session));
}

// EVENT and EVENTDATA as the wire and message-channel tests build them.
void Events() {
  // Puts the 8-byte GVCP header before the payload: key, flags, command, payload length and
  // request id 0x0102, the numbers big-endian. The length is taken from the payload, so the two
  // agree.
  auto event = [](uint8_t flags, uint16_t command, const Bytes& payload) {
    Bytes d{gvcp::kKey, flags, 0, 0, 0, 0, 0x01, 0x02};
    os::wire::PutBe16(&d[2], command);
    os::wire::PutBe16(&d[4], static_cast<uint16_t>(payload.size()));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
  };
  // The standard form is 16 bytes of event fields and 3 of data, the extended one 24 and 16. The
  // first data byte is set to 7 and 0x55, so the data's start can be recognised.
  Bytes standard(19, 0), extended(40, 0);
  os::wire::PutBe16(&standard[2], 0x9001);
  os::wire::PutBe16(&standard[4], 2);
  os::wire::PutBe16(&standard[6], 0xBEEF);
  os::wire::PutBe32(&standard[8], 1);
  os::wire::PutBe32(&standard[12], 0x80000000u);
  standard[16] = 7;
  os::wire::PutBe16(&extended[2], 0x9002);
  os::wire::PutBe32(&extended[8], 0x12);
  os::wire::PutBe32(&extended[12], 0x34567890);
  os::wire::PutBe32(&extended[16], 0xAABBCCDD);
  os::wire::PutBe32(&extended[20], 0x11223344);
  extended[24] = 0x55;
  // Only the 16 bytes of fields go in, since a plain EVENT carries no data.
  Write("message_channel", "event", event(gvcp::kFlagAckRequired, gvcp::kEvent, Bytes(standard.begin(), standard.begin() + 16)));
  Write("message_channel", "eventdata", event(gvcp::kFlagAckRequired, gvcp::kEventData, standard));
  Write("message_channel", "eventdata_extended", event(0x11, gvcp::kEventData, extended));
}

// Blocks of a 64 x 10 Mono16 image in 100-byte packets, in both header
// forms, as the frame-assembly tests feed them: whole, with a packet lost,
// and two in a row (fuzz_gvsp's input: settings byte 0, framed datagrams).
void StreamBlocks() {
  constexpr uint32_t kWidth = 64, kHeight = 10, kBytes = kWidth * kHeight * 2, kPacket = 100;
  // Rounds up: 1280 bytes in packets of 100 give 13, the last holding 80 bytes.
  constexpr uint32_t kPackets = (kBytes + kPacket - 1) / kPacket;
  auto packet = [](bool extended, uint64_t block, uint32_t id, uint8_t format, const void* body, size_t n) {
    Bytes b;
    if (extended) {
      sim::gvsp::ExtendedHeader h{};
      // The flag shares a byte with the packet format, so it is ORed in; it marks the longer
      // header with its 64-bit block id.
      h.format = static_cast<uint8_t>(format | sim::gvsp::kExtendedIdFlag);
      h.blockIdHigh.set(static_cast<uint32_t>(block >> 32));
      h.blockIdLow.set(static_cast<uint32_t>(block));
      h.packetId.set(id);
      b.assign(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    } else {
      sim::gvsp::Header h{};
      h.format = format;
      h.blockId.set(static_cast<uint16_t>(block));
      h.packetId.set(id);
      b.assign(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof h);
    }
    b.insert(b.end(), static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + n);
    return b;
  };
  // Sends the leader as packet 0, the image as packets 1 to 13 and the trailer as 14. Image
  // packets count from 1, so lost = 0 drops nothing.
  auto block = [&](bool extended, uint64_t id, uint32_t lost, std::vector<Bytes>* out) {
    sim::gvsp::ImageLeader l{};
    l.payloadType.set(sim::gvsp::kPayloadImage);
    l.timestampLow.set(static_cast<uint32_t>(1000 * id));
    l.pixelFormat.set(sim::reg::kMono16);
    l.sizeX.set(kWidth);
    l.sizeY.set(kHeight);
    out->push_back(packet(extended, id, 0, sim::gvsp::kFormatLeader, &l, sizeof l));
    std::vector<uint8_t> image(kBytes);
    sim::FillPattern(id, image.data(), image.size());
    for (uint32_t k = 1; k <= kPackets; ++k) {
      const uint32_t off = (k - 1) * kPacket, n = std::min(kPacket, kBytes - off);
      // A dropped packet keeps its number, leaving a gap: with lost = 5, packet 6 follows packet
      // 4.
      if (k != lost) out->push_back(packet(extended, id, k, sim::gvsp::kFormatPayload, image.data() + off, n));
    }
    sim::gvsp::ImageTrailer t{};
    t.payloadType.set(sim::gvsp::kPayloadImage);
    t.sizeY.set(kHeight);
    out->push_back(packet(extended, id, kPackets + 1, sim::gvsp::kFormatTrailer, &t, sizeof t));
  };
  for (bool extended : {false, true}) {
    const std::string form = extended ? "extended" : "standard";
    std::vector<Bytes> one, lost, two;
    block(extended, 1, 0, &one);
    block(extended, 1, 5, &lost);
    block(extended, 1, 0, &two);
    block(extended, 2, 0, &two);
    for (auto [name, datagrams] : {std::pair{"block", &one}, std::pair{"lost", &lost}, std::pair{"two", &two}}) {
      // Settings 0 selects the generic variant, continuous acquisition and the first entry of
      // kPacketPayloads, 100. That entry has to match kPacket above.
      Bytes in{0};
      const Bytes framed = Framed(*datagrams);
      in.insert(in.end(), framed.begin(), framed.end());
      Write("gvsp", form + "_" + name, in);
    }
  }
}

void Descriptions() {
  for (auto [kind, name] : {std::pair{sim::DescriptionKind::Standard, "standard"},
                            std::pair{sim::DescriptionKind::Coverage, "coverage"}}) {
    sim::CameraConfig cfg;
    cfg.description = kind;
    // The camera is a temporary gone after this statement, so the text is kept in a string of its
    // own.
    const std::string xml = sim::Camera(cfg).DescriptionText();
    Write("feature_tree", std::string(name) + ".xml", xml);
    Write("feature_tree", std::string(name) + "_flat.xml", gevtest::Flatten(xml));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  g_dir = argv[1];
  RequestsAndAcks();
  Events();
  StreamBlocks();
  Descriptions();
  std::printf("fuzz_seeds: %d inputs in %s\n", g_written, argv[1]);
  return 0;
}
