// The rows of the GVCP client's variants and its model-name alias table.
#include <cstring>

#include "gige1/gvcp_client.h"

namespace gige1::gvcp {

// Order matters: callers search only the first aliasRows rows, so a row for all programs belongs
// among the first nine, with both row constants raised. Most names map to themselves, which makes
// the table the list of accepted models as well.
const ModelAlias kModelAliasTable[kLinkbenchModelAliasRows] = {
    {"olk.alder", "olk.alder"},
    {"olk.birch", "olk.birch"},
    {"olk.cedar", "olk.cedar"},
    {"olk.larch", "olk.larch"},
    {"olk.spruce", "olk.spruce"},
    {"olk.QUAIL_STD", "olk.RAVEN_STD"},
    {"olk.QUAIL_TV", "olk.RAVEN_TV"},
    {"olk.QUAIL_AUTO", "olk.RAVEN_AUTO"},
    {"olk_camera", "olk_camera"},
    // linkbench only
    {"MOCKCAM GigE & Osprey", "MOCKCAM GigE & Osprey"},
};

// The search for the zero comes first because strcmp needs a terminated text. With 9 rows
// "olk.QUAIL_TV" gives "olk.RAVEN_TV", while the name in the tenth row gives null.
const char* StoredModelName(const uint8_t* reported, size_t size, size_t rows) {
  const void* end = std::memchr(reported, 0, size);
  if (!end) return nullptr;
  for (size_t i = 0; i < rows && i < kLinkbenchModelAliasRows; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(reported), kModelAliasTable[i].reported) == 0)
      return kModelAliasTable[i].stored;
  return nullptr;
}

// Appends to the caller's records and listens after each send until 1000 ms pass without a
// datagram. On a silent network endAfterEmptyPass stops it after the first send, about 1050 ms
// with the drain.
const Variant kGige1{
    .socket = {.log = true},
    .send = {.log = true, .checkUsable = true},
    .discovery = {.sends = 3,
                  .firstRequestId = 0,
                  .countRequestIds = true,
                  .endAfterEmptyPass = true,
                  .resetCount = false,
                  .broadcastWaitMs = 1000,
                  .minWaitMs = 0,
                  .directedWaitMs = 100,
                  .waitsPerSend = 0,
                  .drainWaitMs = 50,
                  .aliasRows = kModelAliasRows,
                  .log = true,
                  .logSucceeded = true,
                  .logNoDevice = false,
                  .returnAtFirst = false},
    .probe = {.passes = 3, .waitMs = 100, .drainWaitMs = 50, .sendFailure = kErrProbeSocket, .log = true},
};

// One send only. A broadcastWaitMs of 0 hands the wait to the caller, with 100 ms as the least,
// and a directedWaitMs of 0 makes Discover refuse any call with a target.
const Variant kLinkbench{
    .socket = {.log = false},
    .send = {.log = false, .checkUsable = false},
    .discovery = {.sends = 1,
                  .firstRequestId = 1,
                  .countRequestIds = false,
                  .endAfterEmptyPass = true,
                  .resetCount = true,
                  .broadcastWaitMs = 0,
                  .minWaitMs = 100,
                  .directedWaitMs = 0,
                  .waitsPerSend = 0,
                  .drainWaitMs = 50,
                  .aliasRows = kLinkbenchModelAliasRows,
                  .log = false,
                  .logSucceeded = false,
                  .logNoDevice = false,
                  .returnAtFirst = false},
    .probe = {.passes = 1, .waitMs = 1000, .drainWaitMs = 100, .sendFailure = kErrNothingFound, .log = false},
};

namespace {
// With endAfterEmptyPass off, every send is made even if nobody answers. A silent network takes 6
// waits of 100 ms per send, so about 2400 ms for 4 sends and 1800 ms for 3, and logs "No device
// found" for each wait.
constexpr DiscoveryRule InstallerDiscovery(uint8_t sends, bool returnAtFirst) {
  return {.sends = sends,
          .firstRequestId = 1,
          .countRequestIds = false,
          .endAfterEmptyPass = false,
          .resetCount = true,
          .broadcastWaitMs = 100,
          .minWaitMs = 0,
          .directedWaitMs = 0,
          .waitsPerSend = 6,
          .drainWaitMs = 0,
          .aliasRows = kModelAliasRows,
          .log = true,
          .logSucceeded = false,
          .logNoDevice = true,
          .returnAtFirst = returnAtFirst};
}
// With no passes ProbeAccess sends nothing and returns kProbeNoAnswer.
constexpr ProbeRule kNoProbe{.passes = 0, .waitMs = 0, .drainWaitMs = 0, .sendFailure = kErrNothingFound, .log = false};
}  // namespace

const Variant kInstallerFirstCamera{
    .socket = {.log = true},
    .send = {.log = true, .checkUsable = false},
    .discovery = InstallerDiscovery(4, true),
    .probe = kNoProbe,
};

// Listens through all three sends; a camera that answers each of them is stored once, because its
// MAC is already known in the call.
const Variant kInstallerAllCameras{
    .socket = {.log = true},
    .send = {.log = true, .checkUsable = false},
    .discovery = InstallerDiscovery(3, false),
    .probe = kNoProbe,
};

}  // namespace gige1::gvcp
