#include "rows/rows.h"

namespace camsdk::rows {

namespace {

const CommandRow* const kAll[] = {
    &kGetTemperature,
    &kGetTriggerMode,
    &kGetHWIOSignalCount,
};

}  // namespace

std::span<const CommandRow* const> AllRows() { return kAll; }

}  // namespace camsdk::rows
