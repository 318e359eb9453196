// Byte order of the wire field types, whatever the host's.
#include <gtest/gtest.h>

#include <vector>

#include "os/wire.h"

namespace {

using namespace os::wire;

// Sets a field through its own setter and returns its raw bytes in storage order, so the
// comparisons don't depend on the host. The cast narrows the value to the type the field's getter
// returns.
template <class Field>
std::vector<uint8_t> BytesOf(uint32_t value) {
  Field f{};
  f.set(static_cast<decltype(f.get())>(value));
  return std::vector<uint8_t>(f.b, f.b + sizeof f.b);
}

TEST(Wire, FieldsHoldTheirBytesInWireOrder) {
  EXPECT_EQ(BytesOf<Be16>(0x1234), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(BytesOf<Be24>(0xAB123456), (std::vector<uint8_t>{0x12, 0x34, 0x56}));  // 24 bits kept
  EXPECT_EQ(BytesOf<Be32>(0x12345678), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(BytesOf<Le16>(0x1234), (std::vector<uint8_t>{0x34, 0x12}));
  EXPECT_EQ(BytesOf<Le32>(0x12345678), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));

  const uint8_t high[] = {0xFE, 0xDC, 0xBA, 0x98};  // every top bit set: no sign spills over
  EXPECT_EQ(GetBe16(high), 0xFEDCu);
  EXPECT_EQ(GetBe32(high), 0xFEDCBA98u);
  // The same first two bytes, FE and DC, now count from the low end and give 0xDCFE.
  EXPECT_EQ(GetLe16(high), 0xDCFEu);
  EXPECT_EQ(GetLe32(high), 0x98BADCFEu);
  EXPECT_EQ(Load<Be24>(high).get(), 0xFEDCBAu);
}

struct Mixed {
  uint8_t key;
  Be16 command;
  Le32 value;
  Be24 id;
};
// 1 + 2 + 4 + 3 bytes with no padding: the record matches its wire layout only while each field
// has alignment 1.
static_assert(sizeof(Mixed) == 10 && alignof(Mixed) == 1);

TEST(Wire, RecordsLoadAndStoreAtAnyOffset) {
  Mixed m{};
  m.key = 0x42;
  m.command.set(0x0040);
  m.value.set(0x01020304);
  m.id.set(0x00ABCDEF);
  // The spare byte in front puts the record at offset 1 and must still be zero after the store.
  uint8_t datagram[1 + sizeof m] = {};
  Store(datagram + 1, m);  // an odd offset: no aligned access is made
  EXPECT_EQ(std::vector<uint8_t>(datagram, datagram + sizeof datagram),
            (std::vector<uint8_t>{0x00, 0x42, 0x00, 0x40, 0x04, 0x03, 0x02, 0x01, 0xAB, 0xCD, 0xEF}));
  const Mixed back = Load<Mixed>(datagram + 1);
  EXPECT_EQ(back.key, 0x42);
  EXPECT_EQ(back.command.get(), 0x0040);
  EXPECT_EQ(back.value.get(), 0x01020304u);
  EXPECT_EQ(back.id.get(), 0x00ABCDEFu);
}

}  // namespace
