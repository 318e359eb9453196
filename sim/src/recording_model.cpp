// The recording commands that only keep and report a value: storage mode,
// recorder submode, acquire-enable signal, time-stamp mode, acquire control
// and, where the profile announces it, the record-stop event. The recording
// state, arming, the clock and the stop of a record are the telegram
// model's.
#include "stored_commands.h"

namespace sim {

namespace {

constexpr uint32_t kCapsRecordStopEvent = 0x00000020;

bool HasRecordStopEvent(const DescriptionProfile& p) { return (p.generalCaps1 & kCapsRecordStopEvent) != 0; }

constexpr StoredCommand kRecording[] = {
    {.get = 0x0114, .set = 0x0214, .getName = "GET_STORAGE_MODE", .setName = "SET_STORAGE_MODE", .size = 2},
    {.get = 0x0314, .set = 0x0414, .getName = "GET_RECORDER_SUBMODE", .setName = "SET_RECORDER_SUBMODE", .size = 2},
    {.get = 0x0914, .getName = "GET_ACQ_ENBL_SIGNAL_STATUS", .size = 2},
    {.get = 0x0C14, .set = 0x0D14, .getName = "GET_TIMESTAMP_MODE", .setName = "SET_TIMESTAMP_MODE", .size = 2},
    {.get = 0x0E14, .set = 0x0F14, .getName = "GET_RECORD_STOP_EVENT", .setName = "SET_RECORD_STOP_EVENT", .size = 6,
     .present = HasRecordStopEvent},
    {.get = 0x1414, .set = 0x1514, .getName = "GET_ACQUIRE_CONTROL", .setName = "SET_ACQUIRE_CONTROL", .size = 2},
};

}  // namespace

std::span<const StoredCommand> RecordingCommands() { return kRecording; }

}  // namespace sim
