// Named datagram channels, as the Windows mailslot: one reader creates a
// channel by name and reads what writers send it; writers open it by name and
// send one message per WriteFile call. Messages keep their boundaries and
// come out in the order they went in; a write never waits for the reader.
//
// Names have the Windows form "\\.\mailslot\NAME" (NAME compares without
// regard to case) and get the process's object prefix like the other named
// objects. A channel lives while its reader's handle is open:
// - a second creation under its name fails with kErrorAlreadyExists, in this
//   process or another;
// - an open fails with kErrorFileNotFound while no reader holds the name;
// - a writer's messages reach only the reader it opened: once that reader has
//   closed, its writes fail, also when a new reader has taken the name.
//
// The reader's handle reads with ReadFile: the oldest message; a buffer too
// small for it fails with kErrorInsufficientBuffer and keeps the message; when
// none comes within the read timeout ReadFile fails with kErrorSemTimeout.
// Reader and writers may be used from several threads; CloseHandle ends them.
//
// Wine's mailslots keep fewer of these rules: they report at most one waiting
// message, take messages above the largest size, cut a message that the
// buffer cannot hold, and accept writes after the reader closed. A reader
// that must see every message reads until none is reported waiting.
#pragma once

#include <cstdint>

#include "os/export.h"
#include "os/kernel.h"

namespace os {

// Largest message a channel can be made for.
constexpr uint32_t kMaxDatagramSize = 65536;
// Next-message size reported while no message waits.
constexpr uint32_t kNoDatagram = 0xFFFFFFFFu;

// Creates the channel and returns its reader. maxMessageSize: 1 to
// kMaxDatagramSize, larger writes fail; readTimeoutMs: how long a read waits
// for a message (0: not at all; kInfinite).
OS_API Handle CreateDatagramChannel(const char* name, uint32_t maxMessageSize, uint32_t readTimeoutMs);
// Opens a writer of the channel.
OS_API Handle OpenDatagramChannel(const char* name);
// For a reader: the size of the oldest waiting message (kNoDatagram when none)
// and the number of messages waiting.
OS_API bool GetDatagramChannelInfo(Handle reader, uint32_t* nextSize, uint32_t* count);

}  // namespace os
