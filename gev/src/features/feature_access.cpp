// Feature reads and writes; see feature_access.h.
#include "features/feature_access.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "device/control_channel.h"
#include "features/feature_trees.h"
#include "os/wire.h"

namespace gev {

namespace {

// Carries a feature access from a name to a device register or to a value held in the tree. A
// public call counts itself with Nest, then Enter picks the node by the rule for that kind of
// access and settles the access mode; address references, index, formula and the node's own
// address add up to the register address. Referenced features are read through the same public
// reads, so functions re-enter each other and share depth_ and accesses_ as the guard against
// loops. A nonzero status ends the access and goes up unchanged. Node values and cache modes
// change in the tree and outlast the call.
constexpr uint32_t kBlockChunk = 512;

// A double as a 64-bit integer: truncated toward zero, saturated at the ends
// of the range (NaN gives 0).
int64_t Truncate(double d) {
  if (std::isnan(d)) return 0;
  // The literal rounds to 2^63 as a double, the first value that no longer fits, so the test needs
  // >=. Casting an out-of-range double to an integer is undefined behaviour, hence both limits
  // come before the cast.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Takes the low 32 bits as an IEEE single and ignores the high half: 0x3F800000 gives 1.0.
float SingleOf(int64_t bits) { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }
uint32_t BitsOf(float f) { return std::bit_cast<uint32_t>(f); }

bool Writable(uint16_t access) { return access != kAccessRO; }
bool Readable(uint16_t access) { return access != kAccessWO; }

// The cache mode doubles as the valid flag: the kCache... modes mean nothing is held yet, the
// kCached... modes mean the node holds the register's last value.
bool IsCached(const FeatureNode& n) {
  return n.cacheMode == kCachedWriteThrough || n.cacheMode == kCachedWriteAround;
}

// After a register read: write-through keeps the value, write-around only
// that of a read-only register. True when the value is to be kept.
bool CacheAfterRead(FeatureNode& n, uint16_t access) {
  // Filling the cache is a mode change only; the caller must store the value in the node when this
  // returns true. Any other mode, one already filled included, returns false.
  if (n.cacheMode == kCacheWriteThrough) n.cacheMode = kCachedWriteThrough;
  else if (n.cacheMode == kCacheWriteAround && access == kAccessRO) n.cacheMode = kCachedWriteAround;
  else return false;
  return true;
}

// A register write ends a write-through cache.
void UncacheAfterWrite(FeatureNode& n) {
  // Back to the unfilled mode, so the next read asks the device again instead of returning the
  // value from before the write.
  if (n.cacheMode == kCachedWriteThrough) n.cacheMode = kCacheWriteThrough;
}

}  // namespace

// The bit field of a register: LSB and MSB both given. Bits beyond the
// 32-bit word are not part of it.
struct FeatureAccess::Field {
  // While false, callers treat the register as a whole and leave mask and shift unused.
  bool given = false;
  uint32_t mask = 0xFFFFFFFFu;
  int shift = 0;
  int width = 32;

  explicit Field(const FeatureNode& n) {
    if (n.lsb == kBitNotGiven || n.msb == kBitNotGiven) return;
    given = true;
    // The two bit numbers may come in either order; the smaller one counts as the low end.
    const int lo = std::min(n.lsb, n.msb);
    const int hi = std::min<int>(std::max(n.lsb, n.msb), 31);
    // A field wholly above bit 31 gets an empty mask: its word reads as 0, and a write changes
    // none of its bits.
    if (lo > 31) {
      mask = 0;
      width = 0;
      return;
    }
    width = hi - lo + 1;
    // A shift by 32 is undefined, so the full word has its own constant. Bits 4 to 7 give width 4
    // and bits 0xF0.
    const uint32_t bits = (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << lo;
    // Big endian numbers the bits from the most significant one.
    if (n.bigEndian) {
      // Mirrors the mask, bit b becoming bit 31 - b. Bits 0 to 7 turn from 0xFF into 0xFF000000,
      // with a shift of 24.
      mask = 0;
      for (int b = 0; b < 32; ++b)
        if (bits & (1u << b)) mask |= 1u << (31 - b);
      // After mirroring, the highest numbered bit is the least significant one of the field, so it
      // sets the shift.
      shift = 31 - hi;
    } else {
      mask = bits;
      shift = lo;
    }
  }
};

// Counts one nested access of the call; refuses it beyond the limits.
struct FeatureAccess::Nest {
  FeatureAccess& a;
  uint16_t status = 0;
  Nest(FeatureAccess& access, const char* name) : a(access) {
    // Raised before the test because the destructor lowers it in every case, also for a refused
    // access.
    ++a.depth_;
    // The two limits catch different things: depth_ stops references that lead back to themselves,
    // while accesses_, which is never lowered, bounds descriptions that stay shallow but fan out
    // into very many reads.
    if (a.depth_ > kMaxNesting || ++a.accesses_ > kMaxAccesses) {
      status = GEV_ERR_NO_FEATURE;
      // One log line per FeatureAccess, however many accesses are refused while the recursion
      // unwinds.
      if (!a.nestingLogged_)
        DeviceLogF(a.camera_, "[ERROR] - Feature %s: references nested too deeply.", name ? name : "");
      a.nestingLogged_ = true;
    }
  }
  ~Nest() { --a.depth_; }
};

// Record and tree are held by reference, so both must outlive this object.
FeatureAccess::FeatureAccess(uint8_t camera) : camera_(camera), rec_(Record(camera)), tree_(CameraTree(camera)) {}

// ------------------------------------------------------------ resolution

FeatureNode* FeatureAccess::ResolveIntegerRead(FeatureNode* n) const {
  // Follows at most two references and stops at a converter, whose value reference is the target
  // of its formulas and not an alias. A to B to C ends at C; if B is a converter it ends at B.
  for (int step = 0; step < 2; ++step) {
    FeatureNode* v = Find(n->valueRef);
    if (v && !n->IsConverter()) n = v;
  }
  return n;
}

// converterOwnTarget: the write is a converter's write of its result to its
// own name, which goes to the converter's target. A converter named by the
// caller takes the write itself, through its formula.
FeatureNode* FeatureAccess::ResolveIntegerWrite(FeatureNode* n, bool converterOwnTarget) const {
  if (!converterOwnTarget && n->IsConverter()) return n;
  // A converter one reference away takes the write, so that its formula runs; otherwise the write
  // goes where a raw read would look.
  FeatureNode* v = Find(n->valueRef);
  return v && v->IsConverter() ? v : ResolveRaw(n);
}

FeatureNode* FeatureAccess::ResolveRaw(FeatureNode* n) const {
  // Follows up to two references like the integer read, but passes through converters, which is
  // how a converter's formula gets at its target.
  FeatureNode* v = Find(n->valueRef);
  if (!v) return n;
  if (!v->valueRef.empty()) {
    // When the second reference names no known node, the result is the starting node, not the one
    // in between.
    FeatureNode* w = Find(v->valueRef);
    return w ? w : n;
  }
  return v;
}

FeatureNode* FeatureAccess::ResolveFloat(FeatureNode* n) const {
  // One reference only, and none from a converter, which has to apply its own formulas.
  FeatureNode* v = Find(n->valueRef);
  return v && !n->IsConverter() ? v : n;
}

FeatureNode* FeatureAccess::ResolveOneLevel(FeatureNode* n) const {
  FeatureNode* v = Find(n->valueRef);
  return v ? v : n;
}

uint16_t FeatureAccess::AccessOf(const FeatureNode& named, const FeatureNode& resolved) {
  // A nonzero imposed mode on the feature the caller named wins over the mode of the node reached;
  // an imposed mode on the reached node itself is not looked at.
  return named.imposedAccessMode ? named.imposedAccessMode : resolved.accessMode;
}

uint16_t FeatureAccess::Enter(const Nest& nest, const char* name, Rule rule, int flags, Target* t) {
  // A refused access stops before any lookup, which is what ends a chain of looping references.
  if (nest.status) return nest.status;
  t->named = Find(name);
  if (!t->named) return GEV_ERR_NO_FEATURE;
  switch (rule) {
    case Rule::IntegerRead: t->node = ResolveIntegerRead(t->named); break;
    case Rule::IntegerWrite: t->node = ResolveIntegerWrite(t->named, false); break;
    case Rule::ConverterTarget: t->node = ResolveIntegerWrite(t->named, true); break;
    case Rule::Raw: t->node = ResolveRaw(t->named); break;
    case Rule::Float: t->node = ResolveFloat(t->named); break;
    case Rule::OneLevel: t->node = ResolveOneLevel(t->named); break;
  }
  t->access = AccessOf(*t->named, *t->node);
  // Checked before the address references and the index are read, so a refused write causes no
  // device traffic at all, not even reads.
  if ((flags & kWrite) && !Writable(t->access)) return GEV_STATUS_ACCESS_DENIED;
  if (flags & kAddress)
    if (uint16_t status = AddressReferences(*t->node, &t->address)) return status;
  // Without kIndex the target keeps indexed false and index 0.
  return flags & kIndex ? IndexOf(*t->node, &t->indexed, &t->index) : 0;
}

// ------------------------------------------------------------ device access

uint16_t FeatureAccess::ReadReg(uint32_t address, uint32_t* value) { return ReadRegister(rec_, address, value); }

uint16_t FeatureAccess::WriteReg(uint32_t address, uint32_t value) {
  // Without control access the channel would drop the write unsent.
  if (rec_.accessMode == 0) return GEV_ERR_NOT_SUPPORTED;
  return WriteRegister(rec_, address, value);
}

uint16_t FeatureAccess::ReadMem(uint32_t address, uint32_t count, void* buffer) {
  return ReadMemory(rec_, address, count, buffer);
}

uint16_t FeatureAccess::WriteMem(uint32_t address, uint32_t count, const void* data) {
  if (rec_.accessMode == 0) return GEV_ERR_NOT_SUPPORTED;
  return WriteMemory(rec_, address, count, data);
}

// ------------------------------------------------------------ parts of an access

uint16_t FeatureAccess::AddressReferences(const FeatureNode& n, uint32_t* address) {
  uint32_t sum = 0;
  for (const std::string& ref : n.addressRefs) {
    int64_t v = 0;
    // A full nested access with its own Nest, so an address reference that leads back here runs
    // into the limits instead of recursing forever.
    if (uint16_t status = ReadInteger(ref.c_str(), &v)) return status;
    // Sums modulo 2^32, so a negative reference moves the address back: -4 is added as 0xFFFFFFFC.
    sum += static_cast<uint32_t>(v);
  }
  *address = sum;
  return 0;
}

uint16_t FeatureAccess::IndexOf(const FeatureNode& n, bool* has, int64_t* index) {
  *has = !n.indexRef.empty();
  if (!*has) return 0;
  if (uint16_t status = ReadInteger(n.indexRef.c_str(), index)) return status;
  // The index is scaled by the offset, from the reference if there is one, else from the node:
  // index 3 with offset 16 gives 48. That product is both the address distance and the key
  // compared with indexed values. It is formed unsigned because signed overflow is undefined.
  int64_t offset = n.indexOffset;
  if (!n.offsetRef.empty())
    if (uint16_t status = ReadInteger(n.offsetRef.c_str(), &offset)) return status;
  *index = static_cast<int64_t>(static_cast<uint64_t>(*index) * static_cast<uint64_t>(offset));
  return 0;
}

uint16_t FeatureAccess::LengthOf(const FeatureNode& n, uint32_t* length) {
  if (n.lengthRef.empty()) {
    *length = n.length;
    return 0;
  }
  // Only the low byte of a referenced length counts, so it lies in 0 to 255; the node's fixed
  // length is taken as it is.
  int64_t v = 0;
  if (uint16_t status = ReadInteger(n.lengthRef.c_str(), &v)) return status;
  *length = static_cast<uint32_t>(v & 0xFF);
  return 0;
}

// The value for index: the last indexed value of that index, else the default.
uint16_t FeatureAccess::IndexedInteger(const FeatureNode& n, int64_t index, int64_t* value) {
  // The loop runs on after a match, so the reference of each matching entry is read, and one that
  // fails ends the access even if a later entry would have replaced its value.
  bool matched = false;
  for (const IndexedValue& e : n.indexedValues) {
    if (e.index != index) continue;
    matched = true;
    if (e.valueRef.empty()) *value = e.value;
    else if (uint16_t status = ReadInteger(e.valueRef.c_str(), value)) return status;
  }
  if (matched) return 0;
  if (n.defaultRef.empty()) {
    *value = n.integerDefault;
    return 0;
  }
  return ReadInteger(n.defaultRef.c_str(), value);
}

uint16_t FeatureAccess::IndexedFloat(const FeatureNode& n, int64_t index, double* value) {
  // The node's type picks which of the two stored forms of an entry or default is used. Referenced
  // features choose by their own type, in AsDouble.
  const bool floatNode = n.type == kTypeFloat;
  bool matched = false;
  for (const IndexedValue& e : n.indexedValues) {
    if (e.index != index) continue;
    matched = true;
    if (e.valueRef.empty()) *value = floatNode ? e.floatValue : static_cast<double>(e.value);
    else if (uint16_t status = AsDouble(e.valueRef, value)) return status;
  }
  if (matched) return 0;
  if (!n.defaultRef.empty()) return AsDouble(n.defaultRef, value);
  *value = floatNode ? n.floatDefault : static_cast<double>(n.integerDefault);
  return 0;
}

// A feature's value in the float form: float nodes by a float read, the
// others by an integer read.
uint16_t FeatureAccess::AsDouble(const std::string& name, double* value) {
  const FeatureNode* t = Find(name);
  if (!t) return GEV_ERR_NO_FEATURE;
  // The type is that of the named feature itself, not of the node its references lead to.
  if (t->type == kTypeFloat) return ReadFloat(name.c_str(), value);
  // Integers beyond 2^53 in magnitude may lose their lowest bits in the conversion to double.
  int64_t v = 0;
  if (uint16_t status = ReadInteger(name.c_str(), &v)) return status;
  *value = static_cast<double>(v);
  return 0;
}

uint16_t FeatureAccess::IntegerValues(const FeatureNode& n, IntegerVariables* vars) {
  for (const FormulaVariable& fv : n.variables) {
    int64_t v = 0;
    // Each variable is a complete feature access and counts towards the limits. On failure vars
    // stays partly filled; the callers drop it and return the status.
    if (uint16_t status = ReadInteger(fv.target.c_str(), &v)) return status;
    vars->push_back({fv.name, v});
  }
  return 0;
}

uint16_t FeatureAccess::FloatValues(const FeatureNode& n, FloatVariables* vars) {
  for (const FormulaVariable& fv : n.variables) {
    double v = 0;
    // Goes through AsDouble so that integer features can serve as variables of a float formula.
    if (uint16_t status = AsDouble(fv.target, &v)) return status;
    vars->push_back({fv.name, v});
  }
  return 0;
}

// "TO" of a float formula: the raw value, taken as a single-precision number
// when the converter's target is a float node.
uint16_t FeatureAccess::ToAsDouble(const FeatureNode& n, double* value) {
  int64_t raw = 0;
  // Reads by the node's name through the raw rule, which skips the node's own formula from. A raw
  // value of 0x3FC00000 becomes 1.5 for a float target and 1069547520 for an integer one.
  if (uint16_t status = ReadRaw(n.name.c_str(), &raw)) return status;
  const FeatureNode* holder = Find(n.valueRef);
  // Without a known value reference the node is its own target, so its own type decides.
  if (!holder) holder = &n;
  *value = holder->type == kTypeFloat ? static_cast<double>(SingleOf(raw)) : static_cast<double>(raw);
  return 0;
}

uint16_t FeatureAccess::EvaluateIntegerWith(const FeatureNode& n, const std::string& formula,
                                            const FormulaValue<int64_t>& extra, int64_t* result) {
  IntegerVariables vars;
  // Variables are read before the formula is evaluated, so a failing one ends the access without a
  // result. The extra one, FROM or TO, goes in last.
  if (uint16_t status = IntegerValues(n, &vars)) return status;
  if (!extra.name.empty()) vars.push_back(extra);
  return EvaluateInteger(camera_, formula, vars, result);
}

uint16_t FeatureAccess::EvaluateFloatWith(const FeatureNode& n, const std::string& formula,
                                          const FormulaValue<double>& extra, double* result) {
  FloatVariables vars;
  if (uint16_t status = FloatValues(n, &vars)) return status;
  // An empty name marks no extra variable; ApplyFormula passes {} for that.
  if (!extra.name.empty()) vars.push_back(extra);
  return EvaluateFloat(camera_, formula, vars, result);
}

// The node's Formula: an offset of a register's address, else its value.
uint16_t FeatureAccess::ApplyFormula(FeatureNode& n, bool floatForm, uint32_t* address) {
  if (n.formula.empty()) return 0;
  if (floatForm) {
    // Only the whole part of a float result moves an address: 8.9 adds 8, and -4.5 takes 4 away by
    // wrapping.
    double r = 0;
    if (uint16_t status = EvaluateFloatWith(n, n.formula, {}, &r)) return status;
    if (n.isRegister) *address += static_cast<uint32_t>(Truncate(r));
    else n.floatValue = r;
    return 0;
  }
  int64_t r = 0;
  if (uint16_t status = EvaluateIntegerWith(n, n.formula, {}, &r)) return status;
  // A register's address grows by the result, for this access only. For a plain value node the
  // result replaces the stored value and stays in the tree.
  if (n.isRegister) *address += static_cast<uint32_t>(r);
  else n.value = r;
  return 0;
}

// A converter formula of an integer access, in the node's form (float nodes
// in the float table, the result truncated): formula to with "FROM" = *from,
// or formula from (from null) with "TO" = the raw value of the target.
uint16_t FeatureAccess::Convert(const FeatureNode& n, const std::string& formula, const int64_t* from,
                                int64_t* result) {
  // The from pointer alone chooses the direction: given, the value comes from the caller and the
  // target is not read; null, the target is read first.
  const char* name = from ? "FROM" : "TO";
  if (n.type == kTypeFloat) {
    double x = 0, d = 0;
    if (from) x = static_cast<double>(*from);
    else if (uint16_t status = ToAsDouble(n, &x)) return status;
    if (uint16_t status = EvaluateFloatWith(n, formula, {name, x}, &d)) return status;
    *result = Truncate(d);
    return 0;
  }
  int64_t x = 0;
  if (from) x = *from;
  else if (uint16_t status = ReadRaw(n.name.c_str(), &x)) return status;
  return EvaluateIntegerWith(n, formula, {name, x}, result);
}

// ------------------------------------------------------------ integers

uint16_t FeatureAccess::ReadInteger(const char* name, int64_t* value) { return IntegerRead(name, false, value); }

// A raw read leaves out formula from. Converters depend on this: reading the target with the
// converting read would start the same conversion again until the nesting limit.
uint16_t FeatureAccess::ReadRaw(const char* name, int64_t* value) { return IntegerRead(name, true, value); }

uint16_t FeatureAccess::IntegerRead(const char* name, bool raw, int64_t* value) {
  // Has to live until the function returns, because the reads made below must count as nested
  // inside this one.
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, raw ? Rule::Raw : Rule::IntegerRead, kAddress | kIndex, &t)) return status;
  FeatureNode& n = *t.node;
  uint32_t address = t.address;
  const int64_t index = t.index;
  if (t.indexed) {
    if (!n.indexedValues.empty()) {
      int64_t v = 0;
      // An ordinary read ends with the indexed value; neither formula is applied to it.
      if (uint16_t status = IndexedInteger(n, index, &v)) return status;
      if (!raw) {
        *value = v;
        return 0;
      }
      // A raw read goes on with the indexed value in the node, where a node that is no register
      // returns it below unless its formula replaces it.
      n.value = v;
    } else {
      address += static_cast<uint32_t>(index);
    }
  }

  if (uint16_t status = ApplyFormula(n, false, &address)) return status;
  // Comes after the node's own formula, so in a value node the converted result is the one that
  // remains.
  if (!raw && !n.formulaFrom.empty()) {
    int64_t r = 0;
    if (uint16_t status = Convert(n, n.formulaFrom, nullptr, &r)) return status;
    if (n.isRegister) address += static_cast<uint32_t>(r);
    else n.value = r;
  }

  if (!n.isRegister) {
    *value = n.value;
    return 0;
  }
  address += static_cast<uint32_t>(n.address);
  // The address is complete only here, with references, index, formulas and the node's address
  // summed; all ones is refused before anything is sent.
  if (address == 0xFFFFFFFFu) return GEV_STATUS_INVALID_ADDRESS;
  // Tested after the address is worked out, so a failing reference is reported even when the value
  // is cached.
  if (IsCached(n)) {
    *value = n.value;
    return 0;
  }
  int64_t v = 0;
  if (uint16_t status = RegisterReadInteger(n, t.access, address, &v)) return status;
  // Reached only after a successful read, so a failed one never fills the cache.
  if (CacheAfterRead(n, t.access)) n.value = v;
  *value = v;
  return 0;
}

uint16_t FeatureAccess::RegisterReadInteger(const FeatureNode& n, uint16_t access, uint32_t address,
                                            int64_t* value) {
  // A write-only register reads as 0 with success and without asking the device.
  if (!Readable(access)) {
    *value = 0;
    return 0;
  }
  uint32_t length = 0;
  if (uint16_t status = LengthOf(n, &length)) return status;
  uint32_t high = 0, low = 0;
  if (length == 4) {
    if (uint16_t status = ReadReg(address, &low)) return status;
  } else if (length == 8) {
    if (uint16_t status = ReadReg(address, &high)) return status;
    if (uint16_t status = ReadReg(address + 4, &low)) return status;
  } else {
    // Any length other than 4 or 8 is fetched as eight bytes of memory and split into the same two
    // big-endian words, high word first.
    uint8_t bytes[8];
    if (uint16_t status = ReadMem(address, 8, bytes)) return status;
    high = os::wire::GetBe32(bytes);
    low = os::wire::GetBe32(bytes + 4);
  }
  const Field field(n);
  // The field lies in the low word. With bits 4 to 7 of a little endian register, 0xABCD is masked
  // to 0xC0 and shifted to 0xC.
  if (field.given) low = (low & field.mask) >> field.shift;
  uint64_t v = uint64_t{high} << 32 | low;
  // Signed values narrower than 64 bits: extend the sign of the field, or of
  // the 32-bit register.
  const int width = field.given && length <= 4 ? field.width : (length == 4 ? 32 : 64);
  // The bounds on width keep both shifts defined, as an empty field has width 0. A signed 4-bit
  // field holding 0xC has its top bit set, so all bits from 4 up are filled and the result is -4.
  if (n.isSigned && width > 0 && width < 64 && (v >> (width - 1) & 1)) v |= ~uint64_t{0} << width;
  *value = static_cast<int64_t>(v);
  return 0;
}

uint16_t FeatureAccess::IntegerWrite(const char* name, int64_t value, bool converterOwnTarget) {
  Nest nest(*this, name);
  Target t;
  const Rule rule = converterOwnTarget ? Rule::ConverterTarget : Rule::IntegerWrite;
  if (uint16_t status = Enter(nest, name, rule, kWrite | kAddress | kIndex, &t)) return status;
  FeatureNode& n = *t.node;
  uint32_t address = t.address;
  const int64_t index = t.index;
  if (t.indexed) {
    if (!n.indexedValues.empty()) {
      for (IndexedValue& e : n.indexedValues) {
        if (e.index != index) continue;
        // The entry's own reference takes the write as a new access with its own access check.
        // This path returns at once, so formulas, register and value copies play no part.
        if (!e.valueRef.empty()) return WriteInteger(e.valueRef.c_str(), value);
        e.value = value;
        return 0;
      }
      // No indexed value for the index: the read gives the default, so the
      // write goes there.
      if (!n.defaultRef.empty()) return WriteInteger(n.defaultRef.c_str(), value);
      n.integerDefault = value;
      return 0;
    }
    address += static_cast<uint32_t>(index);
  }

  // For a register this moves the address as in a read, so that a write lands where the formula
  // points.
  if (uint16_t status = ApplyFormula(n, false, &address)) return status;
  if (!n.formulaTo.empty()) {
    int64_t r = 0;
    if (uint16_t status = Convert(n, n.formulaTo, &value, &r)) return status;
    // The flag true sends the result past this node to its target. With false the name would
    // resolve to the converter again and its formula would run until the nesting limit. With a
    // formula of FROM * 10, a write of 5 puts 50 in the target.
    if (uint16_t status = IntegerWrite(n.name.c_str(), r, true)) return status;
    n.value = r;
  }

  // A register gets the value as the caller gave it. A value node stores it only without a formula
  // to, because a converter has just kept its converted result.
  if (n.isRegister) {
    if (uint16_t status = RegisterWriteInteger(n, t.access, address, value)) return status;
  } else if (n.formulaTo.empty()) {
    n.value = value;
  }

  // The copies belong to the feature the caller named, not to the node reached, and get the
  // unconverted value. They follow a successful main write; a failing copy ends the loop with the
  // earlier ones already written.
  for (const std::string& copy : t.named->valueCopies)
    if (uint16_t status = WriteInteger(copy.c_str(), value)) return status;
  return 0;
}

uint16_t FeatureAccess::RegisterWriteInteger(FeatureNode& n, uint16_t access, uint32_t address,
                                             int64_t value) {
  uint32_t length = 0;
  if (uint16_t status = LengthOf(n, &length)) return status;
  address += static_cast<uint32_t>(n.address);
  // The value is split into register words; the high one is sent only for lengths above 4.
  uint32_t low = static_cast<uint32_t>(value);
  uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  const Field field(n);
  if (field.given) {
    // Read-modify-write: only the field's bits change. A write-only
    // register cannot be read; its other bits become 0.
    uint32_t old = 0;
    if (Readable(access)) {
      if (length <= 4) {
        if (uint16_t status = ReadReg(address, &old)) return status;
      } else {
        // The high word is replaced by what the device holds, so writing it back leaves it
        // unchanged; the field is merged into the second word.
        if (uint16_t status = ReadReg(address, &high)) return status;
        if (uint16_t status = ReadReg(address + 4, &old)) return status;
      }
    }
    // The mask also cuts off value bits too large for the field. With old 0x12345678, mask 0xF0
    // and shift 4, a value of 0xA gives 0x123456A8, and so does 0x1A.
    low = (old & ~field.mask) | ((low << field.shift) & field.mask);
  }
  if (length <= 4) {
    if (uint16_t status = WriteReg(address, low)) return status;
  } else {
    // High word first, matching the order of the read. If the second write fails, the first has
    // already taken effect.
    if (uint16_t status = WriteReg(address, high)) return status;
    if (uint16_t status = WriteReg(address + 4, low)) return status;
  }
  UncacheAfterWrite(n);
  return 0;
}

// ------------------------------------------------------------ floats

uint16_t FeatureAccess::ReadFloat(const char* name, double* value) {
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, Rule::Float, kAddress | kIndex, &t)) return status;
  FeatureNode& n = *t.node;
  uint32_t address = t.address;
  const int64_t index = t.index;
  if (t.indexed) {
    // Indexed values are returned as they are; the formulas below apply only to nodes without
    // them.
    if (!n.indexedValues.empty()) return IndexedFloat(n, index, value);
    address += static_cast<uint32_t>(index);
  }

  // Evaluates in the float table, and leaves the result in floatValue where the integer form would
  // use value.
  if (uint16_t status = ApplyFormula(n, true, &address)) return status;
  if (!n.formulaFrom.empty()) {
    double to = 0, r = 0;
    // The target arrives as a number, already decoded from single-precision bits if the target is
    // a float node.
    if (uint16_t status = ToAsDouble(n, &to)) return status;
    if (uint16_t status = EvaluateFloatWith(n, n.formulaFrom, {"TO", to}, &r)) return status;
    if (n.isRegister) address += static_cast<uint32_t>(Truncate(r));
    else n.floatValue = r;
  }

  if (!n.isRegister) {
    *value = n.floatValue;
    return 0;
  }
  if (IsCached(n)) {
    *value = n.floatValue;
    return 0;
  }
  // As with integers, a write-only register gives 0.0 and success without device traffic.
  if (!Readable(t.access)) {
    *value = 0.0;
    return 0;
  }
  address += static_cast<uint32_t>(n.address);
  double v = 0;
  // Uses the node's fixed length; any value other than 8 means one single-precision register. High
  // word 0x3FF80000 with low word 0 reads as 1.5.
  if (n.length == 8) {  // a double in two registers, high word first
    uint32_t high = 0, low = 0;
    if (uint16_t status = ReadReg(address, &high)) return status;
    if (uint16_t status = ReadReg(address + 4, &low)) return status;
    v = std::bit_cast<double>(uint64_t{high} << 32 | low);
  } else {
    uint32_t bits = 0;
    if (uint16_t status = ReadReg(address, &bits)) return status;
    v = static_cast<double>(std::bit_cast<float>(bits));
  }
  if (CacheAfterRead(n, t.access)) n.floatValue = v;
  *value = v;
  return 0;
}

uint16_t FeatureAccess::WriteFloat(const char* name, double value) {
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, Rule::Float, kWrite | kAddress, &t)) return status;
  FeatureNode& n = *t.node;
  uint32_t address = t.address;

  if (uint16_t status = ApplyFormula(n, true, &address)) return status;
  if (!n.formulaTo.empty()) {
    double f = 0;
    if (uint16_t status = EvaluateFloatWith(n, n.formulaTo, {"FROM", value}, &f)) return status;
    const FeatureNode* holder = Find(n.valueRef);
    if (!holder) holder = &n;
    // The target is written as an integer, so a float target gets the bit pattern of the
    // single-precision result: 1.5 is sent as 0x3FC00000. An integer target gets the result
    // rounded up: 2.1 becomes 3, and -2.1 becomes -2.
    const int64_t raw = holder->type == kTypeFloat ? int64_t{BitsOf(static_cast<float>(f))} : Truncate(std::ceil(f));
    if (uint16_t status = IntegerWrite(n.name.c_str(), raw, true)) return status;
  }

  if (!n.isRegister) {
    // Keeps the value the caller gave, not the converted one, which went to the target.
    n.floatValue = value;
    return 0;
  }
  address += static_cast<uint32_t>(n.address);
  if (n.length == 8) {
    // Mirrors the read: the upper half goes to the lower address.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (uint16_t status = WriteReg(address, static_cast<uint32_t>(bits >> 32))) return status;
    if (uint16_t status = WriteReg(address + 4, static_cast<uint32_t>(bits))) return status;
  } else {
    // Narrowing to single precision rounds, so a value such as 0.1 reads back slightly different.
    if (uint16_t status = WriteReg(address, BitsOf(static_cast<float>(value)))) return status;
  }
  UncacheAfterWrite(n);
  return 0;
}

// ------------------------------------------------------------ enumerations, commands

namespace {
// Display name first, then symbolic, then node name. Reading and writing an enumeration both use
// this order, so a text that was read can be written back.
const std::string& EntryText(const FeatureNode& e) {
  if (!e.displayName.empty()) return e.displayName;
  if (!e.symbolic.empty()) return e.symbolic;
  return e.name;
}
}  // namespace

uint16_t FeatureAccess::ReadEnumeration(const char* name, char* buffer, uint32_t length) {
  int64_t v = 0;
  // The value is resolved through references and converters, but the entries below are those of
  // the named feature itself.
  if (uint16_t status = ReadInteger(name, &v)) return status;
  const FeatureNode* n = Find(name);
  if (!n) return GEV_ERR_NO_FEATURE;
  for (const std::string& entryName : n->enumEntries) {
    const FeatureNode* e = Find(entryName);
    // Compares with the value stored in the entry node, without a feature read. Entry names
    // missing from the tree are skipped, and the first entry with the value wins.
    if (e && e->value == v) {
      CopyClipped(EntryText(*e), buffer, length);
      return 0;
    }
  }
  // An unlisted value is no failure: the caller gets status 0 and an empty text, which takes one
  // byte of the buffer.
  buffer[0] = '\0';
  return 0;
}

uint16_t FeatureAccess::WriteEnumeration(const char* name, const char* text) {
  int64_t current = 0;
  if (uint16_t status = ReadInteger(name, &current)) return status;
  const FeatureNode* n = Find(name);
  if (!n) return GEV_ERR_NO_FEATURE;
  for (const std::string& entryName : n->enumEntries) {
    const FeatureNode* e = Find(entryName);
    // The text must match exactly, case included. The write is an ordinary integer write, so
    // access mode, converters and value copies apply.
    if (e && EntryText(*e) == text) return WriteInteger(name, e->value);
  }
  return GEV_ERR_NO_ENTRY;
}

uint16_t FeatureAccess::ExecuteCommand(const char* name) {
  const FeatureNode* n = Find(name);
  if (!n) return GEV_ERR_NO_FEATURE;
  int64_t v = n->hasCommandValue ? n->commandValue : 1;
  if (!n->commandValueRef.empty())
    if (uint16_t status = ReadInteger(n->commandValueRef.c_str(), &v)) return status;
  // Runs as an ordinary integer write under the command's own name, so a read-only command is
  // refused like any other feature.
  return WriteInteger(name, v);
}

// ------------------------------------------------------------ strings and blocks

// length bytes from address: whole 512-byte pieces, then the rest by one
// read rounded up to whole words, of which the rest is copied.
uint16_t FeatureAccess::ReadMemoryBlock(uint32_t address, uint32_t length, uint8_t* buffer) {
  uint32_t done = 0;
  // done never passes length, so the unsigned difference cannot wrap. A length of 1030 takes two
  // pieces of 512 and leaves 6.
  for (; length - done >= kBlockChunk; done += kBlockChunk)
    if (uint16_t status = ReadMem(address + done, kBlockChunk, buffer + done)) return status;
  const uint32_t rest = length - done;
  if (rest == 0) return 0;
  // The rest is at most 511 bytes, which rounds up to 512, so one chunk is room enough.
  uint8_t last[kBlockChunk];
  // The rounded read goes to the local buffer, so the caller's buffer is never written past
  // length: for a rest of 6, eight bytes are read and six copied.
  if (uint16_t status = ReadMem(address + done, (rest + 3) & ~3u, last)) return status;
  std::memcpy(buffer + done, last, rest);
  return 0;
}

uint16_t FeatureAccess::ReadString(const char* name, char* buffer) {
  Nest nest(*this, name);
  Target t;
  // No flags: neither address references nor an index are read, and the register address is the
  // node's address alone.
  if (uint16_t status = Enter(nest, name, Rule::OneLevel, 0, &t)) return status;
  const FeatureNode& n = *t.node;
  if (!n.isRegister) {
    // Copies the text with its terminator. No buffer size is passed in, so the caller must provide
    // room for the whole string.
    std::memcpy(buffer, n.stringValue.c_str(), n.stringValue.size() + 1);
    return 0;
  }
  uint32_t length = 0;
  // The register's length decides how many bytes are written to buffer, so the caller must have at
  // least that much room. A length of 0 reads nothing.
  if (uint16_t status = LengthOf(n, &length)) return status;
  return ReadMemoryBlock(static_cast<uint32_t>(n.address), length, reinterpret_cast<uint8_t*>(buffer));
}

uint16_t FeatureAccess::WriteString(const char* name, const char* text) {
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, Rule::OneLevel, kWrite, &t)) return status;
  FeatureNode& n = *t.node;
  const size_t size = std::strlen(text);
  if (!n.isRegister) {
    n.stringValue = text;
    // The length follows the stored text, without its terminator.
    n.length = static_cast<uint32_t>(size);
    return 0;
  }
  // The text and its terminator in whole words; a text longer than the
  // register would overwrite what lies behind it.
  uint32_t length = 0;
  if (uint16_t status = LengthOf(n, &length)) return status;
  size_t bytes = size + 1;
  // Length 0 sets no limit. A text that fills the register exactly is accepted and loses its
  // terminator: 8 characters in 8 bytes send two words, with no zero behind them.
  if (length != 0) {
    if (size > length) return GEV_STATUS_INVALID_PARAMETER;
    bytes = std::min<size_t>(bytes, length);
  }
  const uint32_t address = static_cast<uint32_t>(n.address);
  for (size_t offset = 0; offset < bytes; offset += 4) {
    // Starting from zeros pads the last word: a text of 5 characters and its terminator make 6
    // bytes, sent as two words with two zero bytes at the end.
    uint8_t word[4] = {};
    std::memcpy(word, text + offset, std::min<size_t>(4, size + 1 - offset));
    // Big-endian packing keeps the characters in address order: ABCD is sent as 0x41424344. A
    // failure leaves the words before it written.
    if (uint16_t status = WriteReg(address + static_cast<uint32_t>(offset), os::wire::GetBe32(word))) return status;
  }
  return 0;
}

uint16_t FeatureAccess::ReadBlock(const char* name, uint32_t length, void* buffer) {
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, Rule::OneLevel, kAddress, &t)) return status;
  const FeatureNode& n = *t.node;
  uint32_t address = t.address;
  // A node that is no register, or one that is write-only, gives status 0 and leaves the buffer
  // untouched.
  if (!n.isRegister || !Readable(t.access)) return 0;
  return ReadMemoryBlock(address + static_cast<uint32_t>(n.address), length, static_cast<uint8_t*>(buffer));
}

uint16_t FeatureAccess::WriteBlock(const char* name, uint32_t length, const void* data) {
  Nest nest(*this, name);
  Target t;
  if (uint16_t status = Enter(nest, name, Rule::OneLevel, kWrite | kAddress, &t)) return status;
  const FeatureNode& n = *t.node;
  uint32_t address = t.address;
  // Success without sending anything: a node that is no register has no memory to write.
  if (!n.isRegister) return 0;
  // More bytes than the register holds would overwrite what lies behind it.
  uint32_t registerLength = 0;
  if (uint16_t status = LengthOf(n, &registerLength)) return status;
  // Refused as a whole before the first piece is sent. A register length of 0 means no limit is
  // known, and the caller's length stands.
  if (registerLength != 0 && length > registerLength) return GEV_STATUS_INVALID_PARAMETER;
  address += static_cast<uint32_t>(n.address);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  for (; length - done >= kBlockChunk; done += kBlockChunk)
    if (uint16_t status = WriteMem(address + done, kBlockChunk, bytes + done)) return status;
  // The last piece goes out with its exact size, unlike in the block read: rounding up would read
  // beyond data and overwrite bytes the caller did not name. A length of 1000 is sent as 512 and
  // 488.
  if (length > done)
    if (uint16_t status = WriteMem(address + done, length - done, bytes + done)) return status;
  return 0;
}

}  // namespace gev
