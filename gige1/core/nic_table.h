// The process's adapter table NicTable: up to 16 adapters with their link
// speed, address, mask and MAC, and the two UDP sockets the library keeps on
// each (camera command telegrams; GVCP). Slot i belongs to adapter index i,
// the index that discovery records, the shared camera list and the device
// entries carry.
//
// Filled once by UDP_WINSOCK_InitNICs (the open scan) and cleared by the
// final close (ClearNicTable); the sockets are opened by
// DLL_SUPPORT_InitSockets and closed by Close_Socket. No lock: the adapter
// fields change only while no camera is open.
#pragma once

#include <cstdint>

#include "gige1/gvcp_client.h"

namespace gige1 {

constexpr uint32_t kMaxNics = 16;

struct NicSocket {
  gvcp::Endpoint endpoint;  // socket, event and the adapter's address
  uint16_t localPort = 0;
  bool open = false;
};

struct NicTable {
  bool initialised = false;
  uint32_t count = 0;
  uint32_t speed[kMaxNics] = {};  // Mbit/s
  uint32_t ip[kMaxNics] = {};     // host order
  uint32_t mask[kMaxNics] = {};   // host order
  uint64_t mac[kMaxNics] = {};    // first address byte in the lowest byte
  NicSocket telegram[kMaxNics];
  NicSocket gvcp[kMaxNics];
};

NicTable& Nics();

// Fills the table once per process (later calls return 0 at once); with
// warn, a 100 Mbit/s adapter is logged. 0 or 0x80322006.
uint32_t UDP_WINSOCK_InitNICs(uint32_t warn);

// Opens the slot's socket on the adapter's address and local port (0: any,
// the port taken is stored); a socket open in the slot is closed first.
// Does nothing (0) while the table is not initialised or for an index
// beyond it. 0 or 0x80322006.
uint32_t Open_Socket(NicSocket* slot, uint8_t nic, uint16_t port);
void Close_Socket(NicSocket* slot);

enum class SocketKind { Telegram, Gvcp };
// One datagram from the adapter's socket to ip (host order) and port.
// 0 or 0x80322006.
uint32_t Send_Data_Dll(SocketKind kind, const void* data, uint32_t size, uint32_t ip, uint16_t port,
                       uint8_t nic);

// The endpoint of the adapter's GVCP socket (not usable while the table is
// not initialised or the socket not open).
gvcp::Endpoint GvcpEndpoint(uint8_t nic);

// Closes both sockets of every adapter and empties the table.
void ClearNicTable();

}  // namespace gige1
