// Exports of the feature tree and of the feature access: each checks the
// slot and its arguments, then calls the tree or FeatureAccess.
#include "exports/export_checks.h"
#include "features/feature_access.h"
#include "features/feature_trees.h"

using namespace gev;

namespace {

// The default for pointer is a string literal, whose address is never null. A caller that has only
// a name to test can leave the argument out and still pass the second test.
uint32_t CheckFeatureCall(uint8_t camera, const void* name, const void* pointer = "") {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Reached only with an open slot owned by this process, so a slot error takes precedence over a
  // null argument.
  if (!name || !pointer) return GEV_STATUS_INVALID_PARAMETER;
  return 0;
}

// The getters and setters of one value form over one FeatureAccess member.
template <class Out, class Value, uint16_t (FeatureAccess::*Read)(const char*, Value*)>
uint32_t GetValue(uint8_t camera, const char* name, Out* out) {
  // out is tested here once, so the lambda can write through it without a further test.
  if (uint32_t status = CheckFeatureCall(camera, name, out)) return status;
  return Guarded([&]() -> uint32_t {
    // The value is read into a local of the type the member wants, which may differ from the
    // caller's type Out.
    Value v{};
    // Read is a template argument, so the member is fixed at compile time. The parentheses are
    // needed because a call binds tighter than .*, and the temporary FeatureAccess lives until the
    // read has returned.
    const uint16_t status = (FeatureAccess(camera).*Read)(name, &v);
    // The caller's value is written on success only; after a failure it keeps what it held. The
    // cast may narrow: with Out of 32 bits an integer 4294967298 arrives as 2.
    if (status == 0) *out = static_cast<Out>(v);
    // The 16-bit status of FeatureAccess is widened to the 32-bit status of the exports with its
    // value unchanged.
    return status;
  });
}

// The counterpart of GetValue. In is the type of the export's argument and Value the type the
// member takes, so one member can serve several exports.
template <class In, class Value, uint16_t (FeatureAccess::*Write)(const char*, Value)>
uint32_t SetValue(uint8_t camera, const char* name, In value) {
  // There is no second pointer to test, since the value comes by value; the default argument
  // stands in.
  if (uint32_t status = CheckFeatureCall(camera, name)) return status;
  // The conversion to Value happens before the write, inside the guard, and the member's status is
  // returned as it is.
  return Guarded([&]() -> uint32_t { return (FeatureAccess(camera).*Write)(name, static_cast<Value>(value)); });
}

// ------------------------------------------------------------ browsing

// The camera's tree when the slot is ours and the path's indices are not 0.
uint32_t BrowseCheck(uint8_t camera, const uint8_t* path, int depth, const FeatureTree** tree) {
  // Tested before the path and before CameraTree, so the tree is asked for only with a valid
  // index.
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  // Path indices count from 1, and a 0 at any level is refused: path {1, 0} fails at i = 1. With
  // depth 0 the loop does not run, so the null path of get_root_count is never read.
  for (int i = 0; i < depth; ++i)
    if (path[i] == 0) return GEV_STATUS_INVALID_PARAMETER;
  *tree = &CameraTree(camera);
  // An empty list is an error of its own, not a count of 0. *tree is already set by then, so
  // callers must go by the status and not by the pointer.
  return (*tree)->ListSize() == 0 ? GEV_ERR_FEATURE_LIST : 0;
}

// Entries of level depth below the entry of the first depth indices of path.
uint32_t BrowseCount(uint8_t camera, const uint8_t* path, int depth, uint8_t* count) {
  // Filled by BrowseCheck and used only after it has returned 0.
  const FeatureTree* tree = nullptr;
  if (uint32_t status = BrowseCheck(camera, path, depth, &tree)) return status;
  if (!count) return GEV_STATUS_INVALID_PARAMETER;
  // The result stays a signed int until it is tested: cast to uint8_t first, a -1 would reach the
  // caller as 255 entries.
  const int n = tree->BrowseCount(path, depth);
  if (n < 0) return GEV_STATUS_INVALID_PARAMETER;
  *count = static_cast<uint8_t>(n);
  return 0;
}

// Here the whole path names the entry itself, while BrowseCount takes the path as the parent. The
// path {1, 3} with depth 2 gives the name of that feature here and the number of its sub-features
// there.
uint32_t BrowseName(uint8_t camera, const uint8_t* path, int depth, char* buffer, uint32_t length) {
  const FeatureTree* tree = nullptr;
  if (uint32_t status = BrowseCheck(camera, path, depth, &tree)) return status;
  // A length of 0 is refused because it leaves no room even for the end of a string.
  if (!buffer || length == 0) return GEV_STATUS_INVALID_PARAMETER;
  // The position is an index into the flat list. A negative one means the path leads to no entry
  // and must be caught before the cast to size_t, which would turn it into a huge index.
  const long position = tree->Browse(path, depth);
  if (position < 0) return GEV_STATUS_INVALID_PARAMETER;
  // The buffer's length goes along so that the copy can be held to it.
  CopyClipped(tree->ListAt(static_cast<size_t>(position)).name, buffer, length);
  return 0;
}

}  // namespace

OLKTESSEL_API uint32_t GEVGetFeatureList(uint8_t camera, const FeatureListEntry** head, uint8_t* deepestLevel) {
  // Only the range of the index is tested, not whether the slot is open or owned; whether there is
  // a list to give is decided by the tree below.
  if (!ValidCamera(camera)) return GEV_ERR_NOT_OPEN;
  if (!head || !deepestLevel) return GEV_STATUS_INVALID_PARAMETER;
  const FeatureTree& tree = CameraTree(camera);
  // Both outputs are written after this test, so an error leaves them alone. On success the caller
  // gets the pointer ListHead returns, not copies of the entries.
  if (!tree.ListHead()) return GEV_ERR_FEATURE_LIST;
  *head = tree.ListHead();
  *deepestLevel = tree.DeepestLevel();
  return 0;
}

OLKTESSEL_API uint32_t get_root_count(uint8_t camera, uint8_t* count) {
  // Depth 0 means that no entry is the parent, so the roots themselves are counted; no path is
  // needed.
  return BrowseCount(camera, nullptr, 0, count);
}

OLKTESSEL_API uint32_t get_root_name(uint8_t camera, uint8_t root, char* buffer, uint32_t length) {
  const uint8_t path[] = {root};
  // The depth passed must equal the number of indices in path, here and in the exports below,
  // since the helpers read exactly that many.
  return BrowseName(camera, path, 1, buffer, length);
}

OLKTESSEL_API uint32_t get_feature_count(uint8_t camera, uint8_t root, uint8_t* count) {
  const uint8_t path[] = {root};
  // The same one-index path as in get_root_name, now taken as the parent whose features are
  // counted.
  return BrowseCount(camera, path, 1, count);
}

OLKTESSEL_API uint32_t get_feature_name(uint8_t camera, uint8_t root, uint8_t feature, char* buffer, uint32_t length) {
  const uint8_t path[] = {root, feature};
  return BrowseName(camera, path, 2, buffer, length);
}

OLKTESSEL_API uint32_t get_sub_feature_count(uint8_t camera, uint8_t root, uint8_t feature, uint8_t* count) {
  const uint8_t path[] = {root, feature};
  // Root and feature together name the parent; the count is that of the level below them.
  return BrowseCount(camera, path, 2, count);
}

OLKTESSEL_API uint32_t get_sub_feature_name(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub, char* buffer,
                                            uint32_t length) {
  const uint8_t path[] = {root, feature, sub};
  return BrowseName(camera, path, 3, buffer, length);
}

OLKTESSEL_API uint32_t get_subsub_feature_count(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub,
                                                uint8_t* count) {
  const uint8_t path[] = {root, feature, sub};
  // The deepest count: no export counts below the fourth level.
  return BrowseCount(camera, path, 3, count);
}

OLKTESSEL_API uint32_t get_subsub_feature_name(uint8_t camera, uint8_t root, uint8_t feature, uint8_t sub,
                                               uint8_t subsub, char* buffer, uint32_t length) {
  const uint8_t path[] = {root, feature, sub, subsub};
  // The only path of four indices, and so the deepest entry whose name can be asked for.
  return BrowseName(camera, path, 4, buffer, length);
}

// ------------------------------------------------------------ values

OLKTESSEL_API uint32_t GEVGetFeatureInteger(uint8_t camera, const char* name, int64_t* value) {
  // Both types are int64_t, so the cast in GetValue changes nothing.
  return GetValue<int64_t, int64_t, &FeatureAccess::ReadInteger>(camera, name, value);
}

OLKTESSEL_API uint32_t GEVSetFeatureInteger(uint8_t camera, const char* name, int64_t value) {
  return SetValue<int64_t, int64_t, &FeatureAccess::WriteInteger>(camera, name, value);
}

OLKTESSEL_API uint32_t GEVGetFeatureFloat(uint8_t camera, const char* name, double* value) {
  return GetValue<double, double, &FeatureAccess::ReadFloat>(camera, name, value);
}

OLKTESSEL_API uint32_t GEVSetFeatureFloat(uint8_t camera, const char* name, double value) {
  // The value is passed as a double throughout; no range is tested here.
  return SetValue<double, double, &FeatureAccess::WriteFloat>(camera, name, value);
}

// Booleans and commands: the low 32 bits of an integer read, and an
// integer write of the value given.
constexpr auto kGetLow32 = &GetValue<uint32_t, int64_t, &FeatureAccess::ReadInteger>;
// The widening is from an unsigned type, so 4294967295 is written as 4294967295 and not as -1.
constexpr auto kSetUnsigned = &SetValue<uint32_t, int64_t, &FeatureAccess::WriteInteger>;

OLKTESSEL_API uint32_t GEVGetFeatureBoolean(uint8_t camera, const char* name, uint32_t* value) {
  // The slot test, the null test and the guard all come with GetValue behind the pointer.
  return kGetLow32(camera, name, value);
}
OLKTESSEL_API uint32_t GEVSetFeatureBoolean(uint8_t camera, const char* name, uint32_t value) {
  return kSetUnsigned(camera, name, value);
}
OLKTESSEL_API uint32_t GEVGetFeatureCommand(uint8_t camera, const char* name, uint32_t* value) {
  // A command is read just like a Boolean, through the same function.
  return kGetLow32(camera, name, value);
}
OLKTESSEL_API uint32_t GEVSetFeatureCommand(uint8_t camera, const char* name, uint32_t value) {
  // The value given is what gets written; this export puts no fixed value in its place.
  return kSetUnsigned(camera, name, value);
}

OLKTESSEL_API uint32_t GEVGetFeatureEnumeration(uint8_t camera, const char* name, char* buffer, uint32_t length) {
  // buffer takes the place of the second pointer and must not be null. A length of 0 is not
  // refused here but passed on to ReadEnumeration.
  if (uint32_t status = CheckFeatureCall(camera, name, buffer)) return status;
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).ReadEnumeration(name, buffer, length); });
}

OLKTESSEL_API uint32_t GEVSetFeatureEnumeration(uint8_t camera, const char* name, const char* text) {
  // name and text must both be non-null; the text itself is not examined before WriteEnumeration.
  if (uint32_t status = CheckFeatureCall(camera, name, text)) return status;
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).WriteEnumeration(name, text); });
}

OLKTESSEL_API uint32_t GEVGetFeatureString(uint8_t camera, const char* name, char* buffer) {
  // No length comes with the buffer, so the caller must provide room for the whole string.
  if (uint32_t status = CheckFeatureCall(camera, name, buffer)) return status;
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).ReadString(name, buffer); });
}

OLKTESSEL_API uint32_t GEVSetFeatureString(uint8_t camera, const char* name, const char* text) {
  if (uint32_t status = CheckFeatureCall(camera, name, text)) return status;
  // Building FeatureAccess happens inside the guard too, so an exception from its constructor is
  // also turned into a status.
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).WriteString(name, text); });
}

OLKTESSEL_API uint32_t GEVGetFeatureRegister(uint8_t camera, const char* name, uint32_t length, void* buffer) {
  // With length 0 a null buffer is allowed: the literal only satisfies the pointer test, and
  // ReadBlock still gets the caller's own buffer. With length 4 a null buffer is refused.
  if (uint32_t status = CheckFeatureCall(camera, name, length ? buffer : "")) return status;
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).ReadBlock(name, length, buffer); });
}

OLKTESSEL_API uint32_t GEVSetFeatureRegister(uint8_t camera, const char* name, uint32_t length, const void* data) {
  // The same rule for writing: data may be null only when length is 0.
  if (uint32_t status = CheckFeatureCall(camera, name, length ? data : "")) return status;
  return Guarded([&]() -> uint32_t { return FeatureAccess(camera).WriteBlock(name, length, data); });
}
