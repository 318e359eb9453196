// The camera's command telegram codes and their names: the low byte is the
// command group, the high byte the command within the group. The command-name
// table of the SDK log is made from this list, so that every named code has
// one definition.
//
// A few telegrams that the system sends carry no name and lie outside these
// groups: 0x2003 and 0x2103 (one byte of the camera head EEPROM read or
// written) and 0x1F1F (the IP-configuration descriptor).
#pragma once

#include <cstdint>

// X(NAME, code) for every named command, group by group.
#define CAMSDK_COMMANDS(X)                       \
  /* 0x04 boot and system */                     \
  X(HOLDINBOOT, 0x0004)                          \
  X(BOARD_MESSAGE_01, 0x0104)                    \
  X(BOARD_MESSAGE_02, 0x0204)                    \
  X(BOARD_MESSAGE_03, 0x0304)                    \
  X(BOARD_MESSAGE_04, 0x0404)                    \
  X(BOARD_MESSAGE_05, 0x0504)                    \
  X(BOARD_MESSAGE_06, 0x0604)                    \
  X(BOARD_MESSAGE_07, 0x0704)                    \
  X(BOARD_MESSAGE_08, 0x0804)                    \
  X(TELL_SERIALNO, 0x0904)                       \
  X(SYSTEMONIFBOARD, 0x0A04)                     \
  X(SYSTEMONIFDEVICES, 0x0B04)                   \
  X(STARTAPPIFBOARD, 0x0C04)                     \
  X(GET_BOOTSTATUS, 0x0F04)                      \
  X(EXITBOOT, 0x1004)                            \
  X(REBOOT, 0x1704)                              \
  X(REBOOT_EX, 0x1804)                           \
  X(BOARD_MESSAGE_20, 0x2004)                    \
  X(BOARD_MESSAGE_21, 0x2104)                    \
  X(BOARD_MESSAGE_22, 0x2204)                    \
  X(BOARD_MESSAGE_23, 0x2304)                    \
  X(SEND_TEMPERATURE, 0x2404)                    \
  X(SEND_VERSIONS, 0x2504)                       \
  X(SYSTEM_OFF_REQUEST, 0x2604)                  \
  X(POWERSAVE_REQUEST, 0x2704)                   \
  X(POWERSAVE_READY, 0x2804)                     \
  X(SAVE_DATA_COMMAND, 0x2904)                   \
  X(BOARD_MESSAGE_2A, 0x2A04)                    \
  /* 0x10 general */                             \
  X(GET_CAMERA_TYPE, 0x0110)                     \
  X(GET_CAMERA_HEALTH_STATUS, 0x0210)            \
  X(RESET_SETTINGS_TO_DEFAULT, 0x0310)           \
  X(INITIATE_SELFTEST_PROCEDURE, 0x0510)         \
  X(GET_TEMPERATURE, 0x0610)                     \
  X(GET_HARDWARE_VERSIONS, 0x0710)               \
  X(GET_FIRMWARE_VERSIONS, 0x0810)               \
  X(GET_CAMERA_NAME, 0x0910)                     \
  X(GET_INFO_STRING, 0x0A10)                     \
  X(GET_FAN_CONTROL_STATUS, 0x0B10)              \
  X(SET_FAN_CONTROL_PARAMS, 0x0C10)              \
  X(GET_FIRMWARE_VERSIONS_EXT, 0x0D10)           \
  X(WRITE_MAILBOX, 0x0E10)                       \
  X(READ_MAILBOX, 0x0F10)                        \
  X(GET_MAILBOX_STATUS, 0x1010)                  \
  X(GET_CAMERA_SETUP, 0x1110)                    \
  X(SET_CAMERA_SETUP, 0x1210)                    \
  X(GET_POWERSAVE_MODE, 0x1310)                  \
  X(SET_POWERSAVE_MODE, 0x1410)                  \
  X(GET_BATTERY_STATUS, 0x1510)                  \
  X(GET_EXTERNAL_REGISTER, 0x1610)               \
  X(SET_EXTERNAL_REGISTER, 0x1710)               \
  X(GET_USER_INTERFACE_INFO, 0x1810)             \
  X(GET_USER_INTERFACE_SETTINGS, 0x1910)         \
  X(SET_USER_INTERFACE_SETTINGS, 0x1A10)         \
  X(USER_INTERFACE_TRANSMIT_DATA, 0x1B10)        \
  X(USER_INTERFACE_RECEIVE_DATA, 0x1C10)         \
  /* 0x11 sensor */                              \
  X(GET_CAMERA_DESCRIPTION, 0x0111)              \
  X(GET_ROI, 0x0211)                             \
  X(SET_ROI, 0x0311)                             \
  X(GET_BINNING, 0x0411)                         \
  X(SET_BINNING, 0x0511)                         \
  X(GET_PIXELRATE, 0x0611)                       \
  X(SET_PIXELRATE, 0x0711)                       \
  X(GET_CONVERSION_FACTOR, 0x0811)               \
  X(SET_CONVERSION_FACTOR, 0x0911)               \
  X(GET_DOUBLE_IMAGE_MODE, 0x0A11)               \
  X(SET_DOUBLE_IMAGE_MODE, 0x0B11)               \
  X(GET_ADC_OPERATION, 0x0C11)                   \
  X(SET_ADC_OPERATION, 0x0D11)                   \
  X(GET_IR_SENSITIVITY, 0x0E11)                  \
  X(SET_IR_SENSITIVITY, 0x0F11)                  \
  X(GET_COOLING_SETPOINT_TEMPERATURE, 0x1011)    \
  X(SET_COOLING_SETPOINT_TEMPERATURE, 0x1111)    \
  X(GET_OFFSET_MODE, 0x1211)                     \
  X(SET_OFFSET_MODE, 0x1311)                     \
  X(GET_SENSOR_FORMAT, 0x1411)                   \
  X(SET_SENSOR_FORMAT, 0x1511)                   \
  X(GET_CAMERA_DESCRIPTION_EX, 0x1611)           \
  X(GET_NOISE_FILTER_MODE, 0x1911)               \
  X(SET_NOISE_FILTER_MODE, 0x1A11)               \
  X(GET_HOT_PIXEL_CORRECTION_MODE, 0x1E11)       \
  X(SET_HOT_PIXEL_CORRECTION_MODE, 0x1F11)       \
  X(WRITE_HOT_PIXEL_LIST, 0x2011)                \
  X(READ_HOT_PIXEL_LIST, 0x2111)                 \
  X(CLEAR_HOT_PIXEL_LIST, 0x2211)                \
  X(GET_NUMBER_HW_IO_SIGNALS, 0x2511)            \
  X(GET_HW_IO_SIGNAL_DESCRIPTION, 0x2611)        \
  X(GET_BAYER_MULTIPLIER, 0x2711)                \
  X(SET_BAYER_MULTIPLIER, 0x2811)                \
  X(GET_COLOR_CORRECTION_MATRIX, 0x2911)         \
  X(GET_DSNU_ADJUST_MODE, 0x2C11)                \
  X(SET_DSNU_ADJUST_MODE, 0x2D11)                \
  X(INIT_DSNU_ADJUSTMENT, 0x2E11)                \
  X(GET_CDI_MODE, 0x2F11)                        \
  X(SET_CDI_MODE, 0x3011)                        \
  X(GET_LOOKUPTABLE_INFO, 0x3111)                \
  X(GET_LOOKUPTABLE, 0x3211)                     \
  X(SET_LOOKUPTABLE, 0x3311)                     \
  X(LOAD_LOOKUPTABLE, 0x3411)                    \
  X(READ_LOOKUPTABLE, 0x3511)                    \
  X(GET_LOOKUPTABLE_INFO_EXT, 0x3611)            \
  X(GET_COOLING_SETPOINTS, 0x3711)               \
  X(GET_INTENSIFIED_MCP, 0x3811)                 \
  X(SET_INTENSIFIED_MCP, 0x3911)                 \
  X(GET_INTENSIFIED_GATING_MODE, 0x3A11)         \
  X(SET_INTENSIFIED_GATING_MODE, 0x3B11)         \
  /* 0x12 timing */                              \
  X(GET_DELAY_EXPOSURE_TIME, 0x0112)             \
  X(SET_DELAY_EXPOSURE_TIME, 0x0212)             \
  X(GET_TRIGGER_MODE, 0x0312)                    \
  X(SET_TRIGGER_MODE, 0x0412)                    \
  X(FORCE_TRIGGER, 0x0512)                       \
  X(GET_CAMERA_BUSY_STATUS, 0x0612)              \
  X(GET_USER_POWER_DOWN_TIME, 0x0712)            \
  X(SET_USER_POWER_DOWN_TIME, 0x0812)            \
  X(GET_EXP_TRIG_SIGNAL_STATUS, 0x0912)          \
  X(GET_DELAY_EXPOSURE_TIME_TABLE, 0x0A12)       \
  X(SET_DELAY_EXPOSURE_TIME_TABLE, 0x0B12)       \
  X(GET_TIMEBASE, 0x0C12)                        \
  X(SET_TIMEBASE, 0x0D12)                        \
  X(GET_POWER_DOWN_MODE, 0x0E12)                 \
  X(SET_POWER_DOWN_MODE, 0x0F12)                 \
  X(GET_COC_RUNTIME, 0x1012)                     \
  X(GET_FPS_EXPOSURE_MODE, 0x1312)               \
  X(SET_FPS_EXPOSURE_MODE, 0x1412)               \
  X(GET_MODULATION_MODE, 0x1512)                 \
  X(SET_MODULATION_MODE, 0x1612)                 \
  X(GET_FRAMERATE, 0x1712)                       \
  X(SET_FRAMERATE, 0x1812)                       \
  X(GET_HW_IO_SIGNAL, 0x1912)                    \
  X(SET_HW_IO_SIGNAL, 0x1A12)                    \
  X(GET_COC_EXPTIME, 0x1B12)                     \
  X(GET_CAMERA_SYNC_MODE, 0x1C12)                \
  X(SET_CAMERA_SYNC_MODE, 0x1D12)                \
  X(GET_IMAGE_TIMING, 0x1E12)                    \
  X(GET_FAST_TIMING_MODE, 0x1F12)                \
  X(SET_FAST_TIMING_MODE, 0x2012)                \
  X(GET_SENSOR_SIGNAL_STATUS, 0x2112)            \
  X(GET_CMOS_LINETIMING, 0x2212)                 \
  X(SET_CMOS_LINETIMING, 0x2312)                 \
  X(GET_CMOS_LINE_EXPOSURE_DELAY, 0x2412)        \
  X(SET_CMOS_LINE_EXPOSURE_DELAY, 0x2512)        \
  X(GET_HW_IO_SIGNAL_TIMING, 0x2612)             \
  X(SET_HW_IO_SIGNAL_TIMING, 0x2712)             \
  X(GET_HW_LED_SIGNAL, 0x2812)                   \
  X(SET_HW_LED_SIGNAL, 0x2912)                   \
  X(GET_INTENSIFIED_LOOP_COUNT, 0x3012)          \
  X(SET_INTENSIFIED_LOOP_COUNT, 0x3112)          \
  /* 0x13 storage */                             \
  X(GET_CAMERA_RAM_SIZE, 0x0113)                 \
  X(GET_CAMERA_RAM_SEGMENT_SIZE, 0x0213)         \
  X(SET_CAMERA_RAM_SEGMENT_SIZE, 0x0313)         \
  X(CLEAR_RAM_SEGMENT, 0x0413)                   \
  X(GET_ACTIVE_RAM_SEGMENT, 0x0513)              \
  X(SET_ACTIVE_RAM_SEGMENT, 0x0613)              \
  X(GET_MEMORY_COMPRESSION_MODE, 0x0713)         \
  X(SET_MEMORY_COMPRESSION_MODE, 0x0813)         \
  X(GET_MAX_NUMBER_OF_IMAGES_IN_SEGMENT, 0x0913) \
  /* 0x14 recording */                           \
  X(GET_STORAGE_MODE, 0x0114)                    \
  X(SET_STORAGE_MODE, 0x0214)                    \
  X(GET_RECORDER_SUBMODE, 0x0314)                \
  X(SET_RECORDER_SUBMODE, 0x0414)                \
  X(GET_RECORDING_STATE, 0x0514)                 \
  X(SET_RECORDING_STATE, 0x0614)                 \
  X(GET_ACQUIRE_MODE, 0x0714)                    \
  X(SET_ACQUIRE_MODE, 0x0814)                    \
  X(GET_ACQ_ENBL_SIGNAL_STATUS, 0x0914)          \
  X(ARM_CAMERA, 0x0A14)                          \
  X(SET_DATE_TIME, 0x0B14)                       \
  X(GET_TIMESTAMP_MODE, 0x0C14)                  \
  X(SET_TIMESTAMP_MODE, 0x0D14)                  \
  X(GET_RECORD_STOP_EVENT, 0x0E14)               \
  X(SET_RECORD_STOP_EVENT, 0x0F14)               \
  X(STOP_RECORD, 0x1014)                         \
  X(GET_EVENT_MON_CONFIGURATION, 0x1114)         \
  X(SET_EVENT_MON_CONFIGURATION, 0x1214)         \
  X(GET_EVENT_LIST, 0x1314)                      \
  X(GET_ACQUIRE_CONTROL, 0x1414)                 \
  X(SET_ACQUIRE_CONTROL, 0x1514)                 \
  X(GET_ACQUIRE_MODE_EX, 0x1614)                 \
  X(SET_ACQUIRE_MODE_EX, 0x1714)                 \
  /* 0x15 image */                               \
  X(GET_SEGMENT_IMAGE_SETTINGS, 0x0115)          \
  X(GET_NUMBER_OF_IMAGES_IN_SEGMENT, 0x0215)     \
  X(READ_IMAGES_FROM_SEGMENT, 0x0515)            \
  X(REQUEST_IMAGE, 0x0615)                       \
  X(CANCEL_IMAGE_TRANSFER, 0x0715)               \
  X(REPEAT_IMAGE, 0x0815)                        \
  X(GET_BIT_ALIGNMENT, 0x0915)                   \
  X(SET_BIT_ALIGNMENT, 0x0A15)                   \
  X(PLAY_IMAGES_FROM_SEGMENT, 0x0B15)            \
  X(GET_PLAY_POSITION, 0x0C15)                   \
  X(SET_VIDEO_PAYLOAD_IDENTIFIER, 0x0D15)        \
  X(GET_METADATA_MODE, 0x0E15)                   \
  X(SET_METADATA_MODE, 0x0F15)                   \
  X(GET_COLOR_SETTINGS, 0x1015)                  \
  X(SET_COLOR_SETTINGS, 0x1115)                  \
  X(DO_WHITE_BALANCE, 0x1215)                    \
  X(GET_WHITE_BALANCE_STATUS, 0x1315)            \
  /* 0x16 interface */                           \
  X(GET_IEEE1394_INTERFACE_PARAMS, 0x0116)       \
  X(SET_IEEE1394_INTERFACE_PARAMS, 0x0216)       \
  X(GET_IEEE1394_ISO_BYTEORDER, 0x0316)          \
  X(SET_IEEE1394_ISO_BYTEORDER, 0x0416)          \
  X(SET_INTERFACE_OUTPUT_FORMAT, 0x1016)         \
  X(GET_INTERFACE_OUTPUT_FORMAT, 0x1116)         \
  X(GET_IMAGE_TRANSFER_MODE, 0x1216)             \
  X(SET_IMAGE_TRANSFER_MODE, 0x1316)             \
  X(GET_INTERFACE_STATUS, 0x1416)                \
  X(GET_CL_BAUDRATE, 0x3216)                     \
  X(SET_CL_BAUDRATE, 0x3316)                     \
  X(GET_CL_CONFIGURATION, 0x3416)                \
  X(SET_CL_CONFIGURATION, 0x3516)                \
  /* 0x1A ASCII command and light source */      \
  X(ASCII_COMMAND, 0x011A)                       \
  X(LS_COMMAND_LED_DRIVER_ON, 0x021A)            \
  X(LS_COMMAND_LED_DRIVER_OFF, 0x031A)           \
  X(LS_COMMAND_LED_DRIVER_GET_STATE, 0x041A)     \
  X(LS_COMMAND_SET_OPERATING_MODE, 0x101A)       \
  X(LS_COMMAND_GET_OPERATING_MODE, 0x111A)       \
  X(LS_COMMAND_FREQUENCY_UPDATE, 0x121A)         \
  X(LS_COMMAND_ANALOG_SWITCH_SINE, 0x201A)       \
  X(LS_COMMAND_ANALOG_SWITCH_SQUARE, 0x211A)     \
  X(LS_COMMAND_ANALOG_SWITCH_EXTERNAL, 0x221A)   \
  X(LS_COMMAND_ANALOG_SWITCH_GROUND, 0x231A)     \
  X(LS_COMMAND_ANALOG_SWITCH_GET_STATE, 0x241A)  \
  X(LS_COMMAND_DDS_SET_RELATIVE_PHASE, 0x441A)   \
  X(LS_COMMAND_DDS_GET_RELATIVE_PHASE, 0x451A)   \
  /* 0x1B FLIM */                                \
  X(GET_FLIM_MODULATION_PARAMS, 0x011B)          \
  X(SET_FLIM_MODULATION_PARAMS, 0x021B)          \
  X(GET_FLIM_PHASE_SEQUENCE_PARAMS, 0x031B)      \
  X(SET_FLIM_PHASE_SEQUENCE_PARAMS, 0x041B)      \
  X(GET_FLIM_IMAGE_PROCESSING_FLOW, 0x051B)      \
  X(SET_FLIM_IMAGE_PROCESSING_FLOW, 0x061B)      \
  X(GET_FLIM_MASTER_MODULATION_FREQUENCY, 0x071B) \
  X(SET_FLIM_MASTER_MODULATION_FREQUENCY, 0x081B) \
  X(GET_FLIM_RELATIVE_PHASE, 0x0B1B)             \
  X(SET_FLIM_RELATIVE_PHASE, 0x0C1B)

namespace camsdk::cmd {

// Turns one list entry into one typed constant: X(GET_TEMPERATURE, 0x0610) becomes constexpr
// uint16_t GET_TEMPERATURE = 0x0610; and so can be used in constant expressions and passed
// straight to tel::HeaderWord. For that code tel::Group gives 0x10 and tel::Index gives 0x06, and
// because wCode is little-endian the group byte goes out first, as 10 06. The semicolon belongs to
// this macro because the list puts no separator between its entries; without it the expanded
// declarations would run together and not compile.
#define CAMSDK_COMMAND_CONSTANT(name, code) constexpr uint16_t name = code;
// Expands the whole list inside camsdk::cmd. A name entered twice stops the build as a
// redefinition, but two names with the same code compile without complaint, so a new code has to
// be compared with its group by hand. A value above 0xFFFF is also accepted by the language and
// loses its upper bits: 0x10610 would end up as 0x0610. In the list, each line except the last
// needs its trailing backslash, and group headings must stay block comments, since a // comment
// would swallow the continued lines after it. CAMSDK_COMMANDS stays defined afterwards, so other
// code can expand it with its own X.
CAMSDK_COMMANDS(CAMSDK_COMMAND_CONSTANT)
#undef CAMSDK_COMMAND_CONSTANT

// The unnamed head-EEPROM pair.
constexpr uint16_t READ_HEAD_EEPROM = 0x2003;
// Read and write share the group byte 0x03 and differ only in the command byte, 0x20 against 0x21.
// The usual answer framing applies to the code arithmetic: 0x2103 with tel::kDoneBits ORed in is
// 0x2183, and with tel::kErrorBits it is 0x21C3. The two constants are written out by hand because
// an entry in CAMSDK_COMMANDS would also put them into everything else that is generated from the
// list; a table built from it therefore has no row for either code, and a lookup there must cope
// with finding nothing.
constexpr uint16_t WRITE_HEAD_EEPROM = 0x2103;

}  // namespace camsdk::cmd
