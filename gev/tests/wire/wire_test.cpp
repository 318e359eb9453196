// GVCP command building and acknowledge parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wire/gvcp.h"

namespace {

using namespace gev::gvcp;

std::vector<uint8_t> Bytes(const Request& r) { return {r.bytes, r.bytes + r.size}; }

// An acknowledge as a camera sends it.
std::vector<uint8_t> Ack(uint16_t status, uint16_t answer, uint16_t id, std::vector<uint8_t> payload) {
  // The length field follows the real payload size; tests that need a mismatch patch the bytes or
  // pass a smaller size.
  std::vector<uint8_t> a(8 + payload.size());
  os::wire::PutBe16(&a[0], status);
  os::wire::PutBe16(&a[2], answer);
  os::wire::PutBe16(&a[4], static_cast<uint16_t>(payload.size()));
  os::wire::PutBe16(&a[6], id);
  std::copy(payload.begin(), payload.end(), a.begin() + 8);
  return a;
}

TEST(GvcpWire, ReadRegListsEachAddressAfterTheHeader) {
  // The second register lies four bytes after the first, 0x0940, and two addresses make a length
  // of 8.
  Request r = BuildReadReg(0x093C, 2);
  SetRequestId(r, 0x1234);
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x42, 0x01, 0x00, 0x80, 0x00, 0x08, 0x12, 0x34,  //
                                            0x00, 0x00, 0x09, 0x3C, 0x00, 0x00, 0x09, 0x40}));
  EXPECT_EQ(r.command, kReadReg);
}

TEST(GvcpWire, WriteRegPairsAddressesWithValues) {
  const uint32_t values[2] = {0x11223344, 2};
  // An address and its value take 8 bytes, so two registers give the length 0x10.
  Request r = BuildWriteReg(0x0A00, 2, values);
  SetRequestId(r, 0xFFFF);
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x42, 0x01, 0x00, 0x82, 0x00, 0x10, 0xFF, 0xFF,  //
                                            0x00, 0x00, 0x0A, 0x00, 0x11, 0x22, 0x33, 0x44,  //
                                            0x00, 0x00, 0x0A, 0x04, 0x00, 0x00, 0x00, 0x02}));
  // The largest allowed count must still fit the request. The temporary vector lives until the end
  // of the full expression, so its pointer holds during the call.
  EXPECT_EQ(BuildWriteReg(0, kMaxRegisters, std::vector<uint32_t>(kMaxRegisters).data()).size,
            8u + 8u * kMaxRegisters);
}

TEST(GvcpWire, ReadMemWidensTheSpanToWholeWords) {
  // The start is rounded down and the end up to a multiple of four. For 10 bytes at 0x0202 the end
  // is 0x020C, so 12 bytes are read from 0x0200; 2 bytes at 0x0203 cross a word boundary and need
  // 8.
  struct Case {
    uint32_t address, count, requestedAt, requested;
  } cases[] = {{0x0202, 10, 0x0200, 12}, {0x0200, 512, 0x0200, 512}, {0x0201, 1, 0x0200, 4},
               {0x0203, 2, 0x0200, 8},   {0x0202, 12, 0x0200, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Request r = BuildReadMem(c.address, c.count);
    ASSERT_EQ(r.size, 16u);
    EXPECT_EQ(os::wire::GetBe16(r.bytes + 2), kReadMem);
    EXPECT_EQ(os::wire::GetBe16(r.bytes + 4), 8u);
    EXPECT_EQ(os::wire::GetBe32(r.bytes + 8), c.requestedAt);
    EXPECT_EQ(os::wire::GetBe16(r.bytes + 12), 0u);
    // The count is the low half of the second payload word; the half before it stays zero.
    EXPECT_EQ(os::wire::GetBe16(r.bytes + 14), c.requested);
    EXPECT_EQ(ReadMemSpan(c.address, c.count), c.requested);
  }
  // The offset 3 plus 0xFFFFFFFF is 0x100000002, rounded up to 0x100000004. In 32 bits this would
  // come out as 4 and look like a small read.
  EXPECT_EQ(ReadMemSpan(0x0203, 0xFFFFFFFF), 0x100000004ull) << "no 32-bit wrap before the range check";
}

TEST(GvcpWire, ReadMemDataIsTakenFromTheRequestedAddressAndOnlyWhenReceived) {
  std::vector<uint8_t> payload{0x00, 0x00, 0x02, 0x00};  // echoed address 0x0200
  for (uint8_t i = 0; i < 12; ++i) payload.push_back(static_cast<uint8_t>(0xA0 + i));
  const std::vector<uint8_t> ack = Ack(0, 0x0085, 7, payload);
  uint8_t out[10] = {};
  ASSERT_TRUE(ParseReadMemData(ack.data(), ack.size(), 0x0202, 10, out));
  // The data starts at 0x0200, so the parser skips two bytes: out runs from 0xA2 to 0xAB, the last
  // byte received.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0xA2 + i) << i;

  // Two bytes short of what was asked: nothing is copied.
  uint8_t untouched[10];
  std::memset(untouched, 0x55, sizeof untouched);
  // Ten data bytes are left, up to 0x0209, while the read needs them up to 0x020B.
  EXPECT_FALSE(ParseReadMemData(ack.data(), ack.size() - 2, 0x0202, 10, untouched));
  // Eleven bytes from 0x0202 need 13 from the echoed address, one more than the 12 that came.
  EXPECT_FALSE(ParseReadMemData(ack.data(), ack.size(), 0x0202, 11, untouched));
  for (uint8_t b : untouched) EXPECT_EQ(b, 0x55);
  // A length field below what the datagram carries counts, not the datagram.
  std::vector<uint8_t> lying = ack;
  // Of these 8 bytes the echoed address takes four, leaving only two data bytes at or after
  // 0x0202.
  os::wire::PutBe16(&lying[4], 8);
  EXPECT_FALSE(ParseReadMemData(lying.data(), lying.size(), 0x0202, 10, untouched));
}

TEST(GvcpWire, WriteMemPadsWithZerosToWholeWords) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes are padded to eight, and with the address the length is 0x0C. The id stays zero
  // until SetRequestId sets it.
  Request r = BuildWriteMem(0x1000, data, sizeof data);
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x42, 0x01, 0x00, 0x86, 0x00, 0x0C, 0x00, 0x00,  //
                                            0x00, 0x00, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 0, 0}));
  std::vector<uint8_t> big(kMaxWriteMemory, 0xEE);
  // The size has no room for padding, so the limit itself must be a multiple of four.
  EXPECT_EQ(BuildWriteMem(0, big.data(), kMaxWriteMemory).size, 8u + 4u + kMaxWriteMemory);
}

TEST(GvcpWire, ActionCarriesTheActionTimeOnlyWhenScheduled) {
  // An action time of 0 means unscheduled: the payload is just three words, 12 bytes.
  Request now = BuildAction(0x01020304, 0x11, 0xFFFFFFFF, 0);
  EXPECT_EQ(Bytes(now), (std::vector<uint8_t>{0x42, 0x01, 0x01, 0x00, 0x00, 0x0C, 0x00, 0x00,  //
                                              0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x11,  //
                                              0xFF, 0xFF, 0xFF, 0xFF}));
  Request later = BuildAction(1, 2, 3, 0x0000000A00000001ull);
  ASSERT_EQ(later.size, 28u);
  // Flag 0x80 marks the scheduled form, whose 64-bit time adds 8 bytes: 20 of payload, 28 in all,
  // high word first.
  EXPECT_EQ(later.bytes[1], 0x81);
  EXPECT_EQ(os::wire::GetBe16(later.bytes + 4), 20u);
  EXPECT_EQ(os::wire::GetBe32(later.bytes + 20), 0x0Au);
  EXPECT_EQ(os::wire::GetBe32(later.bytes + 24), 1u);
}

TEST(GvcpWire, PacketResendNamesTheChannelAndTheBlockInEitherIdWidth) {
  // The flags are 0 because a resend request asks for no acknowledge.
  Request standard = BuildPacketResend(false, 1, 0x1234BEEF, 0x00ABCDEF, 0x00ABCDF3);
  SetRequestId(standard, 0x0102);
  EXPECT_EQ(Bytes(standard), (std::vector<uint8_t>{0x42, 0x00, 0x00, 0x40, 0x00, 0x0C, 0x01, 0x02,  //
                                                   0x00, 0x01, 0xBE, 0xEF, 0x00, 0xAB, 0xCD, 0xEF,  //
                                                   0x00, 0xAB, 0xCD, 0xF3}))
      << "16-bit block id: the low half";
  // With flag 0x10 the 16-bit block field is zero and the full 64-bit id follows the packet range,
  // raising the length from 12 to 20.
  Request extended = BuildPacketResend(true, 0, 0x0000001234567890ull, 0x01020304, 0x01020305);
  SetRequestId(extended, 0xFFFF);
  EXPECT_EQ(Bytes(extended), (std::vector<uint8_t>{0x42, 0x10, 0x00, 0x40, 0x00, 0x14, 0xFF, 0xFF,  //
                                                   0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04,  //
                                                   0x01, 0x02, 0x03, 0x05, 0x00, 0x00, 0x00, 0x12,  //
                                                   0x34, 0x56, 0x78, 0x90}));
  EXPECT_EQ(extended.command, kPacketResend);
}

TEST(GvcpWire, ReadRegValuesStopAtWhatArrived) {
  // Ten payload bytes hold two whole registers and half of a third, which must not be counted.
  const std::vector<uint8_t> ack =
      Ack(0, 0x0081, 1, {0x00, 0x02, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00});
  // The filler 7 shows that an entry without a received value is left as it was.
  uint32_t v[3] = {7, 7, 7};
  EXPECT_EQ(ParseReadRegValues(ack.data(), ack.size(), 3, v), 2u);
  EXPECT_EQ(v[0], 0x00020000u);
  EXPECT_EQ(v[1], 0xDEADBEEFu);
  EXPECT_EQ(v[2], 7u);
  EXPECT_EQ(ParseReadRegValues(ack.data(), ack.size(), 1, v), 1u) << "never more than asked for";

  AckHeader h{};
  // Seven bytes are one short of a header.
  EXPECT_FALSE(ParseAckHeader(ack.data(), 7, &h));
  ASSERT_TRUE(ParseAckHeader(ack.data(), ack.size(), &h));
  EXPECT_EQ(h.answer.get(), 0x0081);
  EXPECT_EQ(h.length.get(), 10);
  EXPECT_EQ(h.ackId.get(), 1);
  // The smaller of the two sizes counts: the length field says 10, but 12 received bytes leave
  // only 4 after the header.
  EXPECT_EQ(AckPayloadSize(h, 12), 4u);
}

}  // namespace
