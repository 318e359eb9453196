// CCMD_CH: what every command channel of a camera holds (the camera's
// numbers, the addresses, the command mutex and the timeout). The camera
// command channel COLK_CMD_CH and the GigE Vision control channel derive
// from it.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/kernel.h"

namespace gige2 {

// Creation arguments of a command channel.
struct CommandChannelSetup {
  uint32_t discoveryNr = 0;     // 1-based position in the shared camera list
  uint32_t boardNr = 0;         // the session's m_DWBoard_Nr
  uint8_t gevCameraNr = 0;      // OLKTesselLib's camera number 1..32
  uint32_t adapterAddress = 0;  // network order; the socket is bound to it
  uint16_t localPort = 0;       // 0: a free port
  uint16_t cameraPort = 0;      // 1111 for the camera command channel
  uint32_t timeoutMs = 300;
};

class CCMD_CH {
 public:
  explicit CCMD_CH(const CommandChannelSetup& setup);
  ~CCMD_CH();
  CCMD_CH(const CCMD_CH&) = delete;
  CCMD_CH& operator=(const CCMD_CH&) = delete;

  bool HasCommandMutex() const { return static_cast<bool>(m_hCmdMutex); }
  // The camera's current address (network order) from its list entry; 0
  // when the list has no such entry.
  uint32_t CameraAddress() const;
  // The log id of the camera's lines: the handle of its list entry.
  uintptr_t LogId() const { return m_LogId; }

  uint32_t Timeout() const { return m_DWTimeout.load(); }
  void SetTimeout(uint32_t ms) { m_DWTimeout.store(ms); }
  uint16_t LocalPort() const { return m_wLocalPort; }
  uint16_t CameraPort() const { return m_wCameraPort; }
  uint32_t AdapterAddress() const { return m_DWAdapterIp; }

  const uint32_t m_DWDiscovery_Nr;
  const uint32_t m_DWBoard_Nr;
  const uint8_t m_bZORBCam_Nr;

 protected:
  os::UniqueHandle m_hCmdMutex;            // unnamed; serialises the camera's telegrams
  std::atomic<uint32_t> m_DWTimeout;       // mutex wait and each datagram wait, ms
  const uint32_t m_DWAdapterIp;
  uint16_t m_wLocalPort;                   // the port actually bound, once known
  const uint16_t m_wCameraPort;
  const uintptr_t m_LogId;
};

// The lines " ", "<name>: Constructor." (or Destructor.), " " of every
// channel class.
void LogLifeBracket(uintptr_t logId, const char* line);

}  // namespace gige2
