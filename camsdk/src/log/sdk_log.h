// The SDK log: one text file per process in the common application-data
// folder's "olk", written only while the user has created it: {name}_a.log
// (appended, wins) or {name}.log (replaced at each set-up). Without either the
// set-up writes the hint file {name}.txt once and entries are dropped.
//
// Entries go straight into the file (direct mode) or, once "usethread" is set
// in the settings file, as datagram messages ("\\.\mailslot\loggingslot_" +
// name) to a writer thread, which collects them in a 4096-byte buffer and
// appends that to the file when it is full, on a flush request and when it
// stops (thread mode). The entry that starts the writer, and every entry
// until the writer's channel is ready, still goes straight into the file; so
// do all entries of a second process with the same log name, whose writer
// cannot take the channel.
//
// Threads: Write and RequestFlush may be called from any thread; one mutex
// keeps entries whole and in order. Setup, Close and StopWriter are called by
// one thread at a time (attach, detach, OLK_LogFile, the library reset); Close
// and StopWriter take the entry mutex, so that no entry is half written when
// the targets go. The writer thread owns the buffer and the channel's reader;
// it talks to the writers through the channel, two auto-reset events and the
// flags below.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "os/kernel.h"

namespace camsdk {

// The logging keys of the settings file's raw text.
struct LogSettings {
  uint32_t mask = 0;       // "logging": bits an entry's mask must find set
  int32_t flush = 0;       // "flush": 0 closes and reopens the file after every entry
  int32_t preserve = 0;    // "preserve": non-zero keeps the previous {name}.log under a dated name
  bool threadMode = false;  // "usethread" non-zero; never switched off again
};

// The settings after scanning the text of a settings file (compared without
// regard to case, sections ignored, first occurrence only): the mask from
// "logging=0x", "logging=", "logging = 0x" or "logging = " (0 when absent),
// flush and preserve replaced when present, thread mode switched on by a
// non-zero "usethread". An occurrence right behind a ';' is commented out: the
// key then counts as absent.
LogSettings ScanLogSettings(const std::string& text, const LogSettings& previous);

class SdkLog {
 public:
  static constexpr uint32_t kBufferSize = 4096;  // the writer's buffer and largest message
  static constexpr uint32_t kMaxText = 4096;     // a longer text is cut to kMaxText - 1 characters

  SdkLog() = default;
  ~SdkLog();
  SdkLog(const SdkLog&) = delete;
  SdkLog& operator=(const SdkLog&) = delete;

  // Opens the log for name (lower-cased, at most 259 characters) unless it is
  // set up already: reads the logging keys of the settings file ({name}.ini of
  // the first set-up), then opens the append log or replaces the fresh log
  // and writes the start block, or writes the hint file.
  void Setup(const std::string& name);

  // One entry: a time-stamp line (unless code is -1), "ERROR %0X:" (code
  // neither 0 nor -1), the text, "\r\n". Written while the log is open and
  // every bit of mask is set in the settings' mask; dropped when the entry
  // mutex is not free within 2000 ms.
  void Write(int32_t code, const char* text, uint32_t mask = 0);

  // Ends thread mode (the writer writes everything sent to it) and closes the
  // file. Name, settings file name and settings stay for the next Setup.
  void Close();
  // Stops the writer thread (it writes everything sent to it first); the log
  // stays open, its entries go to the file until a new writer is ready.
  void StopWriter();
  // Thread mode: has the writer write its buffer to the file.
  void RequestFlush();

  bool IsSetUp() const { return setUp_.load(); }
  bool IsOpen() const { return open_.load(); }
  bool ThreadMode() const { return settings_.threadMode; }
  // The writer's channel is ready: the next entry goes through it.
  bool WriterReady() const { return mailslotReady_.load(); }
  const std::string& Name() const { return name_; }

  // At unload, after Close: gives back the memory the state holds.
  void Release();

 private:
  struct Version {
    uint16_t major = 0, minor = 0, fourth = 0;
  };

  void ReadSettingsFile();
  bool OpenAppendLog(const Version& version);
  bool OpenFreshLog(const Version& version);
  void WriteHint();
  std::string ThreadLine() const;

  void WriteLocked(int32_t code, const char* text);
  os::Handle ChooseTarget(bool* offAfterEntry);
  bool WritePieces(os::Handle target, int32_t code, const char* text);
  void ReopenFile();
  void EndWriter(uint32_t waitMs);
  void CloseWriterHandles();
  bool LockEntries();

  static uint32_t WriterThread(void* self);
  void RunWriter(os::Handle dataEvent, os::Handle readyEvent);
  bool ReadOne();
  void Drain();
  void Flush();

  // Set up by Setup; read by the writer thread while it runs.
  std::string name_;
  std::string folder_;        // {common application data}\olk\ (with the separator)
  std::string path_;          // the open log file; empty while none is open
  std::string settingsFile_;  // {name}.ini of the first set-up
  std::string mailslot_;
  LogSettings settings_;
  std::atomic<bool> setUp_{false};
  std::atomic<bool> open_{false};  // cleared by the writer thread too

  // Under entryMutex_ (created at the first set-up that opens a log).
  os::Handle entryMutex_ = 0;
  os::Handle file_ = 0;    // the direct target
  os::Handle client_ = 0;  // the channel's writer once entries go through the writer thread
  os::Handle thread_ = 0;
  os::Handle dataEvent_ = 0;   // writers: entries sent, or stop/flush
  os::Handle readyEvent_ = 0;  // writer thread: its channel is ready

  // Shared with the writer thread: each set by one side, tested by the other.
  std::atomic<bool> run_{false};
  std::atomic<bool> mailslotReady_{false};
  std::atomic<bool> clientOpen_{false};
  std::atomic<bool> flushRequest_{false};

  // The writer thread's own.
  os::Handle server_ = 0;
  char buffer_[kBufferSize];
  uint32_t held_ = 0;
};

// The process's log. It is never destroyed, so that a late detach still
// finds it; Release gives back its memory at unload.
SdkLog& TheLog();

// A formatted entry (at most 511 characters) to the process's log.
void LogF(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace camsdk
