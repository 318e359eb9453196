// Byte order of wire records: big-endian fields for GigE Vision, little-endian
// ones for the maker's command telegrams and the camera's native words.
//
// A record is a struct of these field types and single bytes: alignment 1, no
// padding, the same layout on both widths, read and written byte by byte
// whatever the host's order. Records are copied from and to datagrams with
// Load and Store, never by casting a byte pointer. The free functions serve
// where a datagram holds a run of words rather than a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace os::wire {

inline uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  PutBe16(p, static_cast<uint16_t>(v >> 16));
  PutBe16(p + 2, static_cast<uint16_t>(v));
}
// The low 24 bits.
inline uint32_t GetBe24(const uint8_t* p) { return uint32_t{p[0]} << 16 | GetBe16(p + 1); }
inline void PutBe24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  PutBe16(p + 1, static_cast<uint16_t>(v));
}

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }
inline uint32_t GetLe32(const uint8_t* p) { return uint32_t{GetLe16(p + 2)} << 16 | GetLe16(p); }
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v));
  PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A field of N bytes in the order Get and Put read and write it.
template <class T, size_t N, T (*Get)(const uint8_t*), void (*Put)(uint8_t*, T)>
struct Field {
  uint8_t b[N];
  T get() const { return Get(b); }
  void set(T v) { Put(b, v); }
};

using Be16 = Field<uint16_t, 2, GetBe16, PutBe16>;
using Be24 = Field<uint32_t, 3, GetBe24, PutBe24>;  // the 24-bit packet id of the standard GVSP header
using Be32 = Field<uint32_t, 4, GetBe32, PutBe32>;
using Le16 = Field<uint16_t, 2, GetLe16, PutLe16>;
using Le32 = Field<uint32_t, 4, GetLe32, PutLe32>;

static_assert(sizeof(Be16) == 2 && alignof(Be16) == 1);
static_assert(sizeof(Be24) == 3 && alignof(Be24) == 1);
static_assert(sizeof(Be32) == 4 && alignof(Be32) == 1);
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);

// A record: byte-wise copyable, no padding to fill or skip.
template <class T>
concept Record = std::is_trivially_copyable_v<T> && alignof(T) == 1;

// The record at p (sizeof(T) bytes must be readable there).
template <Record T>
T Load(const uint8_t* p) {
  T record;
  std::memcpy(&record, p, sizeof record);
  return record;
}

// Writes the record's sizeof(T) bytes at p.
template <Record T>
void Store(uint8_t* p, const T& record) {
  std::memcpy(p, &record, sizeof record);
}

}  // namespace os::wire
