// Rows of the image functions, cached in strImage and strRecording: bit
// alignment, hot-pixel correction, colour settings, metadata mode, the
// secondary interface's output format and the HD-SDI playback. Their own
// steps are in image/image.cpp.
#include "camsdk/command_codes.h"
#include "camsdk/error_code.h"
#include "frame/frame.h"
#include "image/hot_pixels.h"
#include "image/image.h"
#include "image/segments.h"
#include "rows/rows.h"

namespace camsdk::rows {

namespace {

// Locates the capability word inside the camera record, so the availability entries below test the
// cached description without asking the camera.
constexpr RecordField kCaps1 = CAMSDK_FIELD(sensor.description.dwGeneralCapsDESC1);
// One word from argument 0, shared by the rows whose request carries a single mapped value.
constexpr TelegramField kWordRequest[] = {{.at = 4, .width = 2, .arg = 0}};

// ---- bit alignment: the requested value is kept

constexpr TelegramField kBitAlignment[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(image.wBitAlignment)}};
// The mask 0xFFFE covers every bit except bit 0, so the rule tells 0 and 1 apart from all larger
// values.
constexpr ValueRule kBitAlignmentRule[] = {{.arg = 0, .kind = ValueRule::Kind::AnyBit, .limit = 0xFFFE}};

// ---- hot-pixel correction

constexpr Availability kHotPixel{.word = kCaps1, .mask = GENERALCAPS1_HOT_PIXEL_CORRECTION};
// The getter's table: the word goes to the caller's output and to the cache.
constexpr TelegramField kHotPixelMode[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(image.wHotPixelCorrectionMode)}};
// The setter's table for the same word has no argument, because argument 0 is an input there; the
// answer goes to the cache alone.
constexpr TelegramField kHotPixelModeSet[] = {{.at = 4, .width = 2, .cache = CAMSDK_FIELD(image.wHotPixelCorrectionMode)}};
// The mask 0xFEFE leaves out bits 0 and 8, so 0x0001 and 0x0100 are the bits it does not cover.
constexpr ValueRule kHotPixelRule[] = {{.arg = 0, .kind = ValueRule::Kind::AnyBit, .limit = 0xFEFE}};
constexpr TelegramField kClearHotPixelRequest[] = {
    {.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 4, .arg = 1}, {.at = 10, .width = 4, .arg = 2}};

// The two words fill the 9-byte read request: 5 + 2 * 2.
constexpr TelegramField kListPacketRequest[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}};
constexpr TelegramField kWriteHotPixelRequest[] = {
    {.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1}, {.at = 8, .width = 2, .arg = 2}};

// ---- metadata mode

constexpr Availability kMetadata{.word = kCaps1, .mask = GENERALCAPS1_METADATA};
// Offsets 6 to 9 are skipped: no argument or cache field belongs to them, and size and version
// follow from 10.
constexpr TelegramField kMetadataAnswer[] = {
    {.at = 4, .width = 2, .arg = 0, .cache = CAMSDK_FIELD(recording.wMetaDataMode)},
    {.at = 10, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(recording.wMetaDataSize)},
    {.at = 12, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(recording.wMetaDataVersion)},
};
// Same layout as the getter's answer, but the mode has no argument, since it is the caller's
// input. Size and version still go out through arguments 1 and 2.
constexpr TelegramField kMetadataSetAnswer[] = {
    {.at = 4, .width = 2, .cache = CAMSDK_FIELD(recording.wMetaDataMode)},
    {.at = 10, .width = 2, .arg = 1, .cache = CAMSDK_FIELD(recording.wMetaDataSize)},
    {.at = 12, .width = 2, .arg = 2, .cache = CAMSDK_FIELD(recording.wMetaDataVersion)},
};

// ---- interface output format: four words each way

constexpr TelegramField kFourWordRequest[] = {
    {.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 2, .arg = 1},
    {.at = 8, .width = 2, .arg = 2}, {.at = 10, .width = 2, .arg = 3}};

// ---- HD-SDI playback

constexpr TelegramField kPlayRequest[] = {
    {.at = 4, .width = 2, .arg = 0},  {.at = 6, .width = 2, .arg = 1},  {.at = 8, .width = 2, .arg = 2},
    {.at = 10, .width = 2, .arg = 3}, {.at = 12, .width = 4, .arg = 4}, {.at = 16, .width = 4, .arg = 5},
    {.at = 20, .width = 4, .arg = 6}};
// The mode is the one value mapped from an argument; the 15-byte request has 8 bytes more than
// this word needs.
constexpr TelegramField kWhiteBalanceMode[] = {{.at = 4, .width = 2, .arg = 0}};

// A word and a 4-byte value: 5 + 2 + 4 = 11, the answer size of the play position row.
constexpr TelegramField kPlayPosition[] = {{.at = 4, .width = 2, .arg = 0}, {.at = 6, .width = 4, .arg = 1}};

}  // namespace

// Reads through the same field table that the setter uses as its request, so both work on one
// cache field.
const CommandRow kGetBitAlignment{
    .function = "OLK_GetBitAlignment",
    .code = cmd::GET_BIT_ALIGNMENT,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kBitAlignment,
    .required = 0b1,
    .resync = Resync::Resumed,
};

// The table serves as the request here, so the cached alignment is the value asked for and not one
// taken from the answer. The tail matters to callers too: a change of alignment also involves the
// transfer parameters.
const CommandRow kSetBitAlignment{
    .function = "OLK_SetBitAlignment",
    .code = cmd::SET_BIT_ALIGNMENT,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kBitAlignment,
    .rules = kBitAlignmentRule,
    .keepOnFailure = true,
    .resync = Resync::Resumed,
    .tail = ReapplyTransferParameters,
};

// Tied to the hot-pixel capability bit, as are the mode setter and the list clearing; the read and
// write rows for list packets carry no such condition.
const CommandRow kGetHotPixelCorrectionMode{
    .function = "OLK_GetHotPixelCorrectionMode",
    .code = cmd::GET_HOT_PIXEL_CORRECTION_MODE,
    .requestSize = 5,
    .answerSize = 7,
    .answer = kHotPixelMode,
    .required = 0b1,
    .availability = kHotPixel,
    .resync = Resync::Resumed,
};

// The argument passes the rule and the prepare hook on its way out, while the answer's word has
// its own table. Changing one of the two tables does not change the other.
const CommandRow kSetHotPixelCorrectionMode{
    .function = "OLK_SetHotPixelCorrectionMode",
    .code = cmd::SET_HOT_PIXEL_CORRECTION_MODE,
    .requestSize = 7,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kHotPixelModeSet,
    .availability = kHotPixel,
    .rules = kHotPixelRule,
    .resync = Resync::Resumed,
    .prepare = KeepHotPixelFilterOffWhenDisabled,
    .tail = StoreHotPixelModeSent,
};

// The request carries a word and two 4-byte values (5 + 2 + 4 + 4 = 15), but the answer is just 7
// bytes long. Work on the list gets a timeout of its own.
const CommandRow kClearHotPixelList{
    .function = "OLK_ClearHotPixelList",
    .code = cmd::CLEAR_HOT_PIXEL_LIST,
    .requestSize = 15,
    .answerSize = 7,
    .form = Form::Setter,
    .request = kClearHotPixelRequest,
    .availability = kHotPixel,
    .resync = Resync::Resumed,
    .timeoutMs = kHotPixelListTimeoutMs,
    .failed = NotSupportedIsDone,
};

// All three outputs must be given, unlike in the setter, which has no required mask for size and
// version.
const CommandRow kGetMetaDataMode{
    .function = "OLK_GetMetaDataMode",
    .code = cmd::GET_METADATA_MODE,
    .requestSize = 5,
    .answerSize = 15,
    .answer = kMetadataAnswer,
    .required = 0b111,
    .availability = kMetadata,
};

// The request is 11 bytes although one word is mapped: 5 + 2 + 4, where the 4 extra bytes match
// the offsets 6 to 9 skipped in the answer.
const CommandRow kSetMetaDataMode{
    .function = "OLK_SetMetaDataMode",
    .code = cmd::SET_METADATA_MODE,
    .requestSize = 11,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kWordRequest,
    .answer = kMetadataSetAnswer,
    .availability = kMetadata,
};

// A read in setter form: argument 0 is sent as the selector and is also marked as a required
// output. The answer's four words (5 + 4 * 2 = 13) have no fields and are left to the tail.
const CommandRow kGetInterfaceOutputFormat{
    .function = "OLK_GetInterfaceOutputFormat",
    .code = cmd::GET_INTERFACE_OUTPUT_FORMAT,
    .requestSize = 7,
    .answerSize = 13,
    .form = Form::Setter,
    .request = kWordRequest,
    .required = 0b1,
    .tail = WriteBackOutputFormat,
};

// Request and answer share the size of the getter's answer, four words each way.
const CommandRow kSetInterfaceOutputFormat{
    .function = "OLK_SetInterfaceOutputFormat",
    .code = cmd::SET_INTERFACE_OUTPUT_FORMAT,
    .requestSize = 13,
    .answerSize = 13,
    .form = Form::Setter,
    .request = kFourWordRequest,
    .prepare = WarnAboutReservedFormatWords,
    .tail = RereadTransferParameters,
};

// Four words and three 4-byte values: 5 + 4 * 2 + 3 * 4 = 25.
const CommandRow kPlayImagesFromSegmentHDSDI{
    .function = "OLK_PlayImagesFromSegmentHDSDI",
    .code = cmd::PLAY_IMAGES_FROM_SEGMENT,
    .requestSize = 25,
    .answerSize = 25,
    .form = Form::Setter,
    .request = kPlayRequest,
};

const CommandRow kGetPlayPositionHDSDI{
    .function = "OLK_GetPlayPositionHDSDI",
    .code = cmd::GET_PLAY_POSITION,
    .requestSize = 5,
    .answerSize = 11,
    .answer = kPlayPosition,
    .required = 0b11,
};

// The 39-byte answer has no field table; ColorSettingsTail handles it, and the setter uses the
// same tail, so a change there affects both directions.
const CommandRow kGetColorSettings{
    .function = "OLK_GetColorSettings",
    .code = cmd::GET_COLOR_SETTINGS,
    .requestSize = 7,
    .answerSize = 39,
    .tail = ColorSettingsTail,
    .failed = ColorSettingsFailed,
};

// With no request fields, the 34 bytes beyond the bare telegram depend on the prepare hook.
const CommandRow kSetColorSettings{
    .function = "OLK_SetColorSettings",
    .code = cmd::SET_COLOR_SETTINGS,
    .requestSize = 39,
    .answerSize = 39,
    .form = Form::Setter,
    .prepare = SetColorSettingsPrepare,
    .tail = ColorSettingsTail,
};

const CommandRow kDoWhiteBalance{
    .function = "OLK_DoWhiteBalance",
    .code = cmd::DO_WHITE_BALANCE,
    .requestSize = 15,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kWhiteBalanceMode,
    .prepare = WhiteBalancePrepare,
};

// The word sent is argument 0. The answer goes through the tail on success, and a failure has its
// own hook, so both outcomes need care when the outputs change.
const CommandRow kGetSegmentImageSettings{
    .function = "OLK_GetSegmentImageSettings",
    .code = cmd::GET_SEGMENT_IMAGE_SETTINGS,
    .requestSize = 7,
    .answerSize = 23,
    .form = Form::Setter,
    .request = kWordRequest,
    .tail = SegmentSettingsTail,
    .failed = SegmentSettingsFailed,
};

// Built like the settings row above, with separate hooks for success and failure and no required
// outputs in the mask.
const CommandRow kGetNumberOfImagesInSegment{
    .function = "OLK_GetNumberOfImagesInSegment",
    .code = cmd::GET_NUMBER_OF_IMAGES_IN_SEGMENT,
    .requestSize = 7,
    .answerSize = 15,
    .form = Form::Setter,
    .request = kWordRequest,
    .tail = SegmentCountsTail,
    .failed = SegmentCountsFailed,
};

// The packet's content comes back through the tail, since the table maps just the two words of the
// request.
const CommandRow kReadHotPixelList{
    .function = "OLK_ReadHotPixelList",
    .code = cmd::READ_HOT_PIXEL_LIST,
    .requestSize = 9,
    .answerSize = 269,
    .form = Form::Setter,
    .request = kListPacketRequest,
    .resync = Resync::Resumed,
    .tail = HotPixelPacketTail,
};

// The three mapped words end at offset 10; of the 267 bytes, 5 + 6 are thus accounted for and 256
// remain for the packet's content. The answer is short, 9 bytes, the reverse of the read.
const CommandRow kWriteHotPixelList{
    .function = "OLK_WriteHotPixelList",
    .code = cmd::WRITE_HOT_PIXEL_LIST,
    .requestSize = 267,
    .answerSize = 9,
    .form = Form::Setter,
    .request = kWriteHotPixelRequest,
    .resync = Resync::Resumed,
    .prepare = HotPixelPacketPrepare,
};

}  // namespace camsdk::rows
