// GVCP building and parsing of discovery, FORCEIP and the message channel.
#include <gtest/gtest.h>

#include <vector>

#include "wire/gvcp.h"

namespace {

using namespace gev::gvcp;

// The braces pick the iterator-range constructor, since pointers do not convert to uint8_t. Only
// the first size bytes are compared, so a wrong size fails too.
std::vector<uint8_t> Bytes(const Request& r) { return {r.bytes, r.bytes + r.size}; }

TEST(GvcpWire, DiscoveryAsksForBroadcastAcknowledgesOnRequest) {
  // Flag 0x01 asks for an acknowledge and 0x10 allows it to be broadcast; nothing else differs.
  // The builder sets request id 1 itself.
  EXPECT_EQ(Bytes(BuildDiscovery(false)), (std::vector<uint8_t>{0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Bytes(BuildDiscovery(true)), (std::vector<uint8_t>{0x42, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}));
}

TEST(GvcpWire, ForceIpCarriesMacAndAddressesBigEndian) {
  const uint8_t mac[6] = {0x00, 0x0B, 0x4F, 0x12, 0x34, 0x56};
  const Request r = BuildForceIp(true, mac, 0xC0A80114, 0xFFFFFF00, 0xC0A80101);
  // The 8-byte header is followed by a payload of 56 bytes, the 0x38 in the length field.
  ASSERT_EQ(r.size, 64u);
  std::vector<uint8_t> want(64, 0);
  const uint8_t head[] = {0x42, 0x01, 0x00, 0x04, 0x00, 0x38, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x4F, 0x12, 0x34, 0x56};
  std::copy(head, head + sizeof head, want.begin());
  const uint8_t ip[] = {0xC0, 0xA8, 0x01, 0x14}, mask[] = {0xFF, 0xFF, 0xFF, 0x00}, gw[] = {0xC0, 0xA8, 0x01, 0x01};
  // Each address fills the last four bytes of a 16-byte field, which puts them at 28, 44 and 60.
  // The bytes before them must stay zero.
  std::copy(ip, ip + 4, want.begin() + 28);
  std::copy(mask, mask + 4, want.begin() + 44);
  std::copy(gw, gw + 4, want.begin() + 60);
  EXPECT_EQ(Bytes(r), want);
  EXPECT_EQ(BuildForceIp(false, mac, 0, 0, 0).bytes[1], 0x00) << "no acknowledge for a restart";
}

// An event command as a camera sends it: header, then the payload bytes.
std::vector<uint8_t> Command(uint8_t flags, uint16_t command, uint16_t length, std::vector<uint8_t> payload) {
  // The length field is passed apart from the payload, so that a test can make the two disagree.
  std::vector<uint8_t> d(8 + payload.size());
  d[0] = 0x42;
  d[1] = flags;
  os::wire::PutBe16(&d[2], command);
  os::wire::PutBe16(&d[4], length);
  os::wire::PutBe16(&d[6], 0x0102);
  std::copy(payload.begin(), payload.end(), d.begin() + 8);
  return d;
}

TEST(GvcpWire, EventsAreReadWithStandardOrExtendedIds) {
  std::vector<uint8_t> standard(16 + 3);
  os::wire::PutBe16(&standard[2], 0x9001);          // event id
  os::wire::PutBe16(&standard[4], 2);               // stream channel
  os::wire::PutBe16(&standard[6], 0xBEEF);          // block id
  os::wire::PutBe32(&standard[8], 0x00000001);      // timestamp high
  os::wire::PutBe32(&standard[12], 0x80000000);     // and low
  standard[16] = 7;
  std::vector<uint8_t> extended(24 + 16);
  os::wire::PutBe16(&extended[2], 0x9002);
  os::wire::PutBe32(&extended[8], 0x00000012);      // block id high
  os::wire::PutBe32(&extended[12], 0x34567890);
  os::wire::PutBe32(&extended[16], 0xAABBCCDD);     // timestamp
  os::wire::PutBe32(&extended[20], 0x11223344);
  extended[24] = 0x55;

  Event e{};
  const auto withData = Command(0x01, 0x00C2, 19, standard);  // e.data points into it
  // The header's 8 bytes and the length field's 19 make 27. Taking off the 16 bytes of a standard
  // event leaves 3 bytes of data.
  ASSERT_TRUE(ParseEvent(withData.data(), 27, &e));
  EXPECT_EQ(e.eventId, 0x9001);
  EXPECT_EQ(e.streamChannel, 2);
  EXPECT_EQ(e.blockId, 0xBEEFu);
  // The low word has its top bit set, so a sign-extended join of the two halves would show here.
  EXPECT_EQ(e.timestamp, 0x0000000180000000ull);
  ASSERT_EQ(e.dataLength, 3);
  EXPECT_EQ(e.data[0], 7);
  EXPECT_EQ(e.requestId, 0x0102);

  // Bit 0x10 of the flags selects the extended layout, where the block id is the 64-bit value at
  // offset 8.
  const auto x = Command(0x11, 0x00C2, 40, extended);
  ASSERT_TRUE(ParseEvent(x.data(), x.size(), &e));
  EXPECT_EQ(e.blockId, 0x0000001234567890ull);
  EXPECT_EQ(e.timestamp, 0xAABBCCDD11223344ull);
  EXPECT_EQ(e.dataLength, 16) << "length field 40 less 24";
  // Data starts after the 8-byte header and the 24-byte extended event, and is not copied, so the
  // datagram must outlive e.
  EXPECT_EQ(e.data, x.data() + 32);

  const auto plain = Command(0x00, 0x00C0, 16, std::vector<uint8_t>(standard.begin(), standard.begin() + 16));
  // e still holds the pointer and length of the extended event, so the parser has to reset both
  // for a command without data.
  ASSERT_TRUE(ParseEvent(plain.data(), plain.size(), &e));
  EXPECT_EQ(e.data, nullptr);
  EXPECT_EQ(e.dataLength, 0);
  uint8_t ack[kEventAckSize];
  BuildEventAck(e, ack);
  // Status 0, answer 0x00C1 (the event command plus one), no payload, and the request id the event
  // came with.
  EXPECT_EQ(std::vector<uint8_t>(ack, ack + 8), (std::vector<uint8_t>{0, 0, 0x00, 0xC1, 0, 0, 0x01, 0x02}));

  // Each datagram breaks one rule. A length of 17, for example, needs 25 bytes where only 24 are
  // there, and 16 is enough for a standard event but not for the 24 bytes of an extended one.
  struct Bad {
    const char* why;
    std::vector<uint8_t> datagram;
  } bad[] = {
      {"key", [&] { auto d = plain; d[0] = 0x41; return d; }()},
      {"command", Command(0x00, 0x0080, 16, std::vector<uint8_t>(16))},
      {"length beyond the datagram", Command(0x00, 0x00C0, 17, std::vector<uint8_t>(16))},
      {"shorter than an event", Command(0x00, 0x00C2, 12, std::vector<uint8_t>(12))},
      {"shorter than an extended event", Command(0x11, 0x00C2, 16, std::vector<uint8_t>(16))},
      {"no header", {0x42, 0x01, 0x00, 0xC0}},
  };
  for (const Bad& b : bad) EXPECT_FALSE(ParseEvent(b.datagram.data(), b.datagram.size(), &e)) << b.why;
}

}  // namespace
