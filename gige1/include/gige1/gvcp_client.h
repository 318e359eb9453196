// The small GVCP client that VX3_GigE1, linkbench and the installer plug-in
// share: a UDP socket on one adapter, the DISCOVERY_CMD broadcast (or
// directed discovery) with the collection of acknowledges, the READREG access
// probe of register 0, and the model-name alias table.
//
// The three programs run the same routines with the rules of their row of a
// variant (Variant): how many sends, which request ids, how long each wait,
// whether the socket is drained first, which lines are logged. VX3_GigE1
// keeps its sockets in its adapter table and calls these routines through
// its own wrappers; the other two hold an Endpoint of their own.
//
// Nothing here keeps state between calls, takes a lock or starts a thread: a
// routine runs on its caller's thread and consumes every datagram that
// reaches its socket while it runs. Records are DiscoveryAckRecords
// (gvcp_wire.h), 256 bytes each, owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gige1/gvcp_wire.h"
#include "gige1/log_writer.h"
#include "os/kernel.h"
#include "os/net.h"

namespace gige1::gvcp {

// Result codes.
constexpr uint32_t kOk = 0;
constexpr uint32_t kErrNothingFound = 0x80322006;  // also: socket or adapter failure
constexpr uint32_t kErrAccessDenied = 0x80322001;
constexpr uint32_t kErrProbeSocket = 0x80322020;
constexpr uint32_t kProbeNoAnswer = 0x000E0000;    // not an error by its bits; a refusal all the same

// ------------------------------------------------------------ model names

struct ModelAlias {
  const char* reported;  // as the camera's acknowledge names it (exact, case-sensitive)
  const char* stored;    // what the record holds instead (at most 31 characters)
};
// The rows VX3_GigE1 and the installer know; linkbench knows one row more.
constexpr size_t kModelAliasRows = 9;
constexpr size_t kLinkbenchModelAliasRows = 10;
extern const ModelAlias kModelAliasTable[kLinkbenchModelAliasRows];

// The stored name of the reported model (a text of at most size bytes, which
// must hold its terminating zero) in the first rows of the table; null when
// no row names it or the text is not terminated.
const char* StoredModelName(const uint8_t* reported, size_t size, size_t rows);

// ------------------------------------------------------------ variants

struct SocketRule {
  bool log;  // the "Open_Socket: ..." lines
};

struct SendRule {
  bool log;          // "Send_Data_Dll: Socket Error"
  bool checkUsable;  // an endpoint that is not usable: "Send_Data_Dll: Winsocket not installed"
};

struct DiscoveryRule {
  uint8_t sends;             // passes at the most
  uint16_t firstRequestId;
  bool countRequestIds;      // each send the next id; else the first one every time
  bool endAfterEmptyPass;    // no further send while nothing was accepted in the call
  bool resetCount;           // the count starts at 0; else records are appended at the count
  uint32_t broadcastWaitMs;  // one wait; 0: the caller's wait, at least minWaitMs
  uint32_t minWaitMs;
  uint32_t directedWaitMs;   // 0: no directed discovery
  uint8_t waitsPerSend;      // waits after each send at the most; 0: until a wait times out
  uint32_t drainWaitMs;      // 0: no draining first
  size_t aliasRows;
  bool log;                  // the course lines ("Send via NIC", "Same MAC Address.", errors)
  bool logSucceeded;         // "Succeeded" for each accepted acknowledge
  bool logNoDevice;          // "No device found" for each wait that times out
  bool returnAtFirst;        // the first accepted acknowledge ends the call
};

struct ProbeRule {
  uint8_t passes;
  uint32_t waitMs;
  uint32_t drainWaitMs;
  uint32_t sendFailure;  // the result of a failed send
  bool log;
};

struct Variant {
  SocketRule socket;
  SendRule send;
  DiscoveryRule discovery;
  ProbeRule probe;
};

extern const Variant kGige1;
extern const Variant kLinkbench;
// The installer's two discovery forms; it has no access probe.
extern const Variant kInstallerFirstCamera;
extern const Variant kInstallerAllCameras;

// ------------------------------------------------------------ socket

// One UDP socket bound on one adapter, with the event its datagrams set.
struct Endpoint {
  os::Socket socket = os::kInvalidSocket;
  os::Handle event = 0;
  uint32_t adapterIp = 0;  // host order
  bool usable = false;     // SendRule::checkUsable looks at it
};

// Opens a socket on the adapter's address (host order) and port (0: any;
// *boundPort receives the port taken): address reuse, bound so that the
// adapter's broadcasts reach it (a camera may broadcast its acknowledge),
// 64 MiB send and 8 KiB receive buffers, broadcasts allowed, and a
// manual-reset event set by arriving datagrams. kErrNothingFound when a step
// fails (the socket is closed again).
uint32_t OpenEndpoint(const SocketRule& rule, LogWriter* log, uint32_t adapterIp, uint16_t port,
                      Endpoint* endpoint, uint16_t* boundPort = nullptr);
// Closes socket and event; the endpoint is empty afterwards.
void CloseEndpoint(Endpoint* endpoint);

// One datagram to ip (host order) and port: 0 or kErrNothingFound.
uint32_t SendDatagram(const SendRule& rule, LogWriter* log, const Endpoint& endpoint,
                      const void* data, size_t size, uint32_t ip, uint16_t port);

// Throws away what waits on the socket: waits up to waitMs for a datagram and
// drops it, until a wait times out.
void Drain(const Endpoint& endpoint, uint32_t waitMs);

// ------------------------------------------------------------ discovery

// Called for each acknowledge about to be accepted, its record already in
// place with the stored model name; false drops it (linkbench fills and
// checks its own fields here).
using AcceptHook = bool (*)(uint8_t* record, void* context);

struct DiscoveryCall {
  uint8_t* records = nullptr;   // capacity records of kDiscoveryAckSize bytes
  uint32_t capacity = 0;
  uint32_t* count = nullptr;    // in and out; 0xFFFFFFFF counts as 0
  uint32_t target = 0;          // host order; 0: broadcast
  uint32_t waitMs = 0;          // the caller's wait, where the rule takes one
  AcceptHook accept = nullptr;
  void* context = nullptr;
};

// DISCOVERY_CMD on the endpoint's adapter; every acknowledge of a known model
// from port 3956, 256 bytes long, is stored at the count (while the buffer
// has room) unless its MAC was accepted before in this call. kOk when this
// call accepted one, else kErrNothingFound; also kErrNothingFound for a
// failed send or receive, and for a directed discovery answered by another
// address.
uint32_t Discover(const Variant& variant, LogWriter* log, const Endpoint& endpoint,
                  const DiscoveryCall& call);

// ------------------------------------------------------------ access probe

// READREG of register 0 to the camera (host order): kOk when it answers with
// success, kErrAccessDenied when it answered with anything else,
// kProbeNoAnswer when it never answered, kErrProbeSocket (or the rule's send
// failure) when the socket failed. Only datagrams from the camera's address
// and port 3956 count as its answers.
uint32_t ProbeAccess(const Variant& variant, LogWriter* log, const Endpoint& endpoint,
                     uint32_t cameraIp);

}  // namespace gige1::gvcp
