// Test equipment: stand-ins for the two filter drivers of device type 0x12,
// the maker's Gen2 driver "OLKGigEDrvG2" (opened overlapped) and the generic
// GigE Vision filter driver "zorbGEVFilter", and for the maker's first-
// generation driver "OLKGigEDrv" (device type 0x22, os/gen1_driver_records.h;
// its own section below). Each is a library of that name
// that registers its device with os when loaded; os loads it on the first
// open of "\\.\NAME" when the machine-state root lists the driver as
// installed (Install below), and an open fails with file-not-found when it
// does not (also after Uninstall).
//
// A stand-in binds an open to the adapter of the "\DEVICE\<name>" request,
// receives the camera's GVSP stream on the stream port of the start request
// with a socket of its own on that adapter, assembles the images (asking the
// camera for lost packets again when resend is on) and hands them to read
// requests (ReadFile, or the read-image control code). It keeps statistics
// per open and a log of every request; faults make chosen requests fail.
//
//   drivers::Install(drivers::StandIn::Gen2);
//   os::Handle h = os::CreateFile("\\\\.\\OLKGigEDrvG2", ...);
//   drivers::Control drv(drivers::StandIn::Gen2);
//   drv.AddFault({drivers::kFaultAnyRead, drivers::FaultMode::Fail, os::kErrorSemTimeout});
//   ... EXPECT_EQ(drv.BindName(drv.Find(0x120808)[0]), "\\DEVICE\\olkh0");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drivers {

enum class StandIn { Gen2, Generic, Gen1 };

// Version the stand-ins answer (control code 0x120824).
constexpr uint8_t kGen2VersionMajor = 2, kGen2VersionMinor = 4;
constexpr uint8_t kGenericVersionMajor = 1, kGenericVersionMinor = 3;

// ---------------------------------------------------------------- request log

enum class LogKind : uint32_t { Open = 1, Close = 2, Read = 3, Control = 4 };
enum class LogState : uint32_t { Pending = 0, Completed = 1, Cancelled = 2 };

constexpr uint32_t kLogInputBytes = 1040;  // the longest bind request

struct LogEntry {
  uint32_t sequence;     // 0, 1, ... since the library was loaded
  uint32_t file;         // open number (1, 2, ...)
  LogKind kind;
  uint32_t code;         // control code; 0 for opens, closes and reads
  LogState state;
  uint32_t error;        // Windows error it completed with (opens: the open's)
  uint32_t bytes;        // bytes returned
  uint32_t access;       // opens: the access asked for
  uint32_t inputSize;
  uint32_t outputSize;
  uint8_t input[kLogInputBytes];  // the first kLogInputBytes of the input
};

// ---------------------------------------------------------------- faults

constexpr uint32_t kFaultOpen = 0xFFFFFFFFu;     // the device open
constexpr uint32_t kFaultAnyRead = 0xFFFFFFFEu;  // ReadFile and the read-image code

enum class FaultMode : uint32_t {
  Fail = 0,    // complete the request at once with error
  Status = 1,  // bind: succeed, answering status = error
  Hold = 2,    // keep the request pending until it is cancelled
  Size = 3,    // carry the request out, but report error as the bytes returned
};

// Applies to requests of code (a control code, kFaultOpen or kFaultAnyRead):
// after skip matching ones, the next count (0 = all further ones).
struct Fault {
  uint32_t code = 0;
  FaultMode mode = FaultMode::Fail;
  uint32_t error = 0;
  uint32_t skip = 0;
  uint32_t count = 1;
};

// ---------------------------------------------------------------- Gen1
//
// The Gen1 stand-in answers its twelve codes synchronously. A registration
// allocates the frame buffers in the caller's process, reads the five event
// handles from the slots it names and raises each once. The stream port's
// socket takes the GVSP blocks of the registered cameras (by sender address):
// a leader raises New and MaxSpeed, a whole image Complete, a trailer that
// finds packets missing Lost (later packets of that block, resent ones, still
// fill it and complete it), packets of a block without leader FailedDrv.
// Frames are taken round-robin among those given back, so a frame given back
// stays readable until a later image lands in it.
//
// Stream faults of the Gen1 stand-in: rules of these codes are taken once per
// block (skip and count count blocks).
constexpr uint32_t kFaultGen1DropPacket = 0xFFFFFFFDu;   // error: the payload packet id not taken
constexpr uint32_t kFaultGen1DropLeader = 0xFFFFFFFCu;   // the leader is not taken
constexpr uint32_t kFaultGen1DropTrailer = 0xFFFFFFFBu;  // the trailer is not taken
// A whole image reported as lost: the summary names packet id error (0: 1)
// as missing, the map shows it received.
constexpr uint32_t kFaultGen1FalseAlarm = 0xFFFFFFFAu;
// A registration that does not raise the event of slot error (0 complete,
// 1 new, 2 failed by driver, 3 lost, 4 maximum speed); counts registrations.
constexpr uint32_t kFaultGen1SilentEvent = 0xFFFFFFF9u;

// ---------------------------------------------------------------- control

const char* DeviceName(StandIn which);  // "OLKGigEDrvG2", "zorbGEVFilter", "OLKGigEDrv"
const char* ModuleName(StandIn which);  // "OLKGigEDrvG2.dll", "zorbGEVFilter.dll", "OLKGigEDrv.dll"

// Lists or removes the driver in the machine-state root (the service key
// with the stand-in's library), as the installation programs do. The Gen1
// driver also gets its file, OLKGigEDrv.sys in the Windows folder's
// system32\drivers (DriverFile): a copy of the stand-in's library with the
// file version driverVersion ("a.b.c.d", at most as long as the library's
// own version text; null keeps the library's). False for a version that is
// malformed or too long.
bool Install(StandIn which, const char* driverVersion = nullptr);
bool Uninstall(StandIn which);
// The Gen1 driver file's path ("" when the Windows folder is unknown).
std::string DriverFile();

// The stand-in's log and faults, reached through its library (loaded by
// name: the same instance os loads for the device).
class Control {
 public:
  explicit Control(StandIn which);
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  bool Loaded() const { return module_ != 0; }
  std::vector<LogEntry> Log() const;
  // Entries of one control code (kind Control), or of one kind when code is 0.
  std::vector<LogEntry> Find(uint32_t code, LogKind kind = LogKind::Control) const;
  void ClearLog();
  void AddFault(const Fault& fault);
  void ClearFaults();
  // Opens of the device whose handles are still open.
  uint32_t OpenFiles() const;

  // The text of a bind request's input (UTF-16 without terminator).
  static std::string BindName(const LogEntry& entry);

 private:
  struct Api;
  uintptr_t module_ = 0;
  Api* api_ = nullptr;
};

}  // namespace drivers
