// The stream channel of a camera on the library's own UDP socket: opening
// and closing it, the steps of an acquisition start and stop that the
// generic exports and the maker variants share, and the receive threads
// that fill the image ring (grab_thread.cpp, secure_transfer.cpp).
//
// Every function takes the record of an open slot owned by this process
// (the export layer checks both). None takes the acquisition lock
// (imageLock): the generic start and stop hold it around their steps, the
// maker variants run without it.
//
// An acquisition on the socket path, as the pieces fit together:
//   start: StopRunningReceive, ReadAcquisitionFeatures (or the caller's own
//          geometry, stored with StoreAcquisition), ReadPacketPayload,
//          AllocateStreamBuffers, PrepareStreamSocket, SetTLParamsLocked(1),
//          StartReceiveThread,
//          then the camera's own start (ExecuteFeatureCommand), then
//          MarkAcquisitionStart.
//   stop:  StopReceiveThread, FreeStreamBuffers, the socket's flush or
//          close, LogStreamStatistics, LogStopTime.
// The receive thread owns the stream socket, the ring's writer side and the
// counters (imageCount, imageErrorCount, resendCount) while it runs; the
// stop reads them after it has ended, others only through LoadShared. It
// reads the geometry and the packet payload: a start that finds it still
// running stops it before it stores them, and closing the socket stops it
// first.
#pragma once

#include <cstdint>

#include "device/device_table.h"

namespace gev {

// Bytes of a packet size that carry no image data: IP, UDP and GVSP
// headers, for cameras up to GigE Vision 1.x and from 2.0 on.
constexpr uint32_t kStreamOverheadV1 = 36;
constexpr uint32_t kStreamOverheadV2 = 48;

// The stream socket's receive buffer; a socket that does not get it is not used.
constexpr int kStreamReceiveBuffer = 4194304;

// ------------------------------------------------------------ stream channel

// Opens the stream socket on the record's adapter address and data port and
// programs the camera's stream destination (GEVOpenStreamChannel).
// adapterIp (net, 0 = keep the record's); *dataPort in: the port (0 = let
// the system choose; ignored without control access, where the camera's
// SCP0 decides), out: the port used; group: multicast group (host order,
// 0 = unicast). writeDestination false leaves SCDA0 alone (Gen1 cameras).
// 0, GEV_ERR_SOCKET, GEV_ERR_MULTICAST or a register status.
uint32_t OpenStreamChannel(DeviceRecord& rec, uint32_t adapterIp, uint16_t* dataPort, uint32_t group,
                           bool writeDestination);
// Writes 0 to SCP0, then closes the stream socket when one is open, logging
// closeLine first (null: no line). The write's status.
uint32_t CloseStreamChannel(DeviceRecord& rec, const char* closeLine);
// The stream socket alone: created on adapterIp:dataPort with address reuse
// and kStreamReceiveBuffer, joined to multicastGroup when set.
// 0, GEV_ERR_SOCKET or GEV_ERR_MULTICAST (no socket kept on failure).
uint32_t CreateStreamSocket(DeviceRecord& rec);
// Shuts the stream socket down and closes it (nothing when none is open),
// a receive thread still running on it stopped first.
void CloseStreamSocket(DeviceRecord& rec);

// ------------------------------------------------------------ acquisition start

// Frame limit and geometry from the features "AcquisitionMode" (and
// "AcquisitionFrameCount"), "Width", "Height", "PixelFormat",
// "PayloadSize", with their log lines; expectedFrames is the caller's frame
// count, compared with the camera's. Stores them as StoreAcquisition does.
// 0 or the failing feature's status.
uint32_t ReadAcquisitionFeatures(DeviceRecord& rec, uint32_t expectedFrames);
// Stores an acquisition's geometry (imageSize and payloadSize, width,
// height, bytesPerPixel, pixelFormat, acquisitionMode) and clears frames,
// missing frames, missing packets and the frame-rate window. The stream
// channel field is the caller's.
void StoreAcquisition(DeviceRecord& rec, uint32_t payloadSize, uint32_t width, uint32_t height,
                      uint32_t bytesPerPixel, uint32_t pixelFormat, uint32_t frameLimit);
// Packet overhead of the camera's GVSP from its version register (36 up to
// version 1.x, else 48). 0 or the read's status.
uint32_t ReadStreamOverhead(DeviceRecord& rec, uint32_t* overhead);
// Image bytes per packet for a packet size (SCPS0's low 16 bits); false
// when the size leaves none (at or below the overhead).
bool PacketPayloadOf(uint32_t packetSize, uint32_t overhead, uint32_t* packetPayload);
// Reads SCPS0 and sets the record's packetPayload from it: 0, the read's
// status, or GEV_STATUS_INVALID_PARAMETER for a packet size at or below the
// overhead (packetPayload left alone). The receive thread corrects the
// packet payload when the camera's packets come in the other header form.
uint32_t ReadPacketPayload(DeviceRecord& rec, uint32_t overhead);
// Ring (bufferCount slots) and packet tables for payloadSize and
// packetPayload, each with its log line; no receive thread may run. A ring
// that cannot be allocated is left out: the receive thread then counts
// every block as lost.
void AllocateStreamBuffers(DeviceRecord& rec);
// The geometry lines ("[INFO] - Width: %d" ... "[INFO] - PacketSize: %d").
void LogAcquisitionGeometry(DeviceRecord& rec);
// Reads every datagram that arrives within waitMs of the previous one (at
// most datagramSize bytes each), up to what the socket's receive buffer
// holds, then logs "[INFO] - Flush stream channel
// socket [%d]." with the bytes read (information line).
void FlushStreamSocket(DeviceRecord& rec, uint32_t waitMs, uint32_t datagramSize);
// The socket's part of an acquisition start: with control access or without
// a multicast group the socket is flushed (10 ms waits, datagramSize bytes);
// otherwise (a monitor of a multicast stream) the socket is created now when
// none is open. 0, GEV_ERR_SOCKET or GEV_ERR_MULTICAST.
uint32_t PrepareStreamSocket(DeviceRecord& rec, uint32_t datagramSize);
// Writes "TLParamsLocked"; GEV_ERR_NO_FEATURE (the camera has none) counts as 0.
uint32_t SetTLParamsLocked(DeviceRecord& rec, int64_t value);
// Looks up and executes a command feature ("AcquisitionStart",
// "AcquisitionStop"): the look-up's or the command's status.
uint32_t ExecuteFeatureCommand(DeviceRecord& rec, const char* name);

// The receive thread's log lines, resend channel and small differences (see
// grab_thread.cpp).
enum class GrabVariant : uint8_t {
  Generic,  // ThreadGrab, ThreadSecureTransfer
  Maker,    // ThreadGrab_OLK, ThreadSecureTransfer_OLK
};
// Clears the stop flag and starts the receive thread of the variant on the
// record: the secure-transfer one when secureTransfer is set, else the grab
// one. 0 or GEV_ERR_THREAD (stop flag set again).
uint32_t StartReceiveThread(DeviceRecord& rec, GrabVariant variant);
// Stores the performance-counter frequency and the current counter (the
// frame-rate start) and logs "[INFO] - Start acquisition time: %02d:%02d:%02d".
void MarkAcquisitionStart(DeviceRecord& rec);

// ------------------------------------------------------------ acquisition stop

// Sets the stop flag and waits up to waitMs for the receive thread. One that
// has not ended by then logs "[INFO] - timeout close thread." (information
// line unless alwaysLogTimeout) and is waited for until it ends: it is never
// cut off, and every wait of its own is bounded (scTimeoutTrans, the ring's
// waits), so it leaves within about scTimeoutTrans more. Then its handle is
// closed. Nothing happens without a thread.
void StopReceiveThread(DeviceRecord& rec, uint32_t waitMs, bool alwaysLogTimeout = false);
// Packet tables and ring freed, each with its log line.
void FreeStreamBuffers(DeviceRecord& rec);
// "[INFO] - Frames: %d, Errors: %d Lost: %.2f %%" and "[INFO] - Packets:
// %lld, Errors: %d Lost: %.2f %%" from the record's counters.
void LogStreamStatistics(DeviceRecord& rec);
// "[INFO] - Stop acquisition time: %02d:%02d:%02d".
void LogStopTime(DeviceRecord& rec);

// A receive thread that still runs (an acquisition never stopped) is
// stopped as StopReceiveThread does, waiting up to scTimeoutTrans + 5000 ms.
// A start calls it before it stores anything the thread reads.
void StopRunningReceive(DeviceRecord& rec);

// A slot being closed: a running receive thread is stopped and the ring
// freed before the sockets go.
void StopStreamOnClose(DeviceRecord& rec);

}  // namespace gev
