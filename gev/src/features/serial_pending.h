// The bytes of a camera's Camera Link serial port that this process has read
// from the camera but not yet handed to a caller: a read of
// "ReceiveCLSerial" takes up to four bytes off the port, and a caller may ask
// for fewer. Process-local and unguarded, as the feature trees: only the
// slot's owner uses the port, through feature access, one thread at a time.
// An open of the slot starts it empty.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gev {

struct SerialPending {
  // A receive reads while it holds fewer bytes than asked for (at most 255),
  // four at the most per read.
  static constexpr size_t kCapacity = 255 + 3;

  size_t size = 0;
  uint8_t bytes[kCapacity] = {};

  void Append(uint8_t b) { bytes[size++] = b; }
  // Moves the first n (at most size) bytes to out.
  void Take(uint8_t* out, size_t n);
};

SerialPending& PendingSerialBytes(uint8_t camera);  // camera 1..32
void ClearPendingSerialBytes(uint8_t camera);

}  // namespace gev
