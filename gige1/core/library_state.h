// The library's process state: the view of the shared camera list and this
// process's instance block, the handles of the process, the counters, the
// discovery buffers and the update threads.
//
// One instance per process, constant-initialised and trivially destructible
// (it is there before the entry point runs and until its detach). Process
// attach and detach set it up and take it down; open and close (one thread
// at a time) change it; fields that other threads read are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "gige1/gvcp_wire.h"
#include "os/kernel.h"
#include "shared_dev_list.h"

namespace gige1 {

// Discovery acknowledges of one scan (the adapter index in bytes 16..17).
using DiscoveryBuffer = uint8_t[kMaxDevices][gvcp::kDiscoveryAckSize];

struct LibraryState {
  // The mapping "GIGE_DLL"; view is null while the process has none (no
  // mapping, or no instance block left), and every camera export refuses.
  os::Handle mapping = 0;
  SharedDevList* view = nullptr;
  os::Handle blockClaim = 0;
  uint8_t instance = 0;

  os::Handle driver = 0;        // \\.\OLKGigEDrv
  os::Handle commandMutex = 0;  // one for all cameras of the process
  os::Handle imgReqBusy = 0;    // "ImgReqBusy"

  int32_t discoveredDevices = -1;  // -1: no scan yet
  uint8_t openedCameras = 0;       // of this process
  std::atomic<uint32_t> generationCount{0};
  bool openedByNumber = false;
  bool openedByIp = false;
  DiscoveryBuffer accepted = {};
  DiscoveryBuffer refused = {};

  // The heartbeat (1) and rediscovery (2) threads with their manual-reset
  // stop events, and their run flag.
  os::Handle updateThread1 = 0;
  os::Handle updateThread2 = 0;
  os::Handle updateStop1 = 0;
  os::Handle updateStop2 = 0;
  std::atomic<bool> runUpdateThreads{false};

  std::atomic<uint32_t> lastCameraError{0};
  uint32_t timerPeriodMs = 1;
  std::atomic<uint8_t> imageDataSwitch{1};
  // The image copy out of a driver frame buffer, and the maximum-speed
  // hand-over; initialised while locksReady.
  os::CriticalSection imageCopyLock = {};
  os::CriticalSection maxSpeedLock = {};
  bool locksReady = false;
};

LibraryState& State();

// This process's instance block; null without a view.
InstanceBlock* OwnBlock();
// This process's record of a camera number; null without a view or for a
// number of 48 and above.
SharedDevRecord* OwnRecord(uint32_t camera);

}  // namespace gige1
