// What a feature is: its parameter record (type, limits, increment, access
// mode, ...), whether it can be used now, its texts and the names of an
// enumeration's entries.
#include <cmath>
#include <cstring>

#include "exports/export_checks.h"
#include "features/feature_access.h"
#include "features/feature_trees.h"
#include "features/formula.h"

using namespace gev;

namespace {

// Steps of a walk along value references (a description whose references
// lead back to themselves ends the walk there).
constexpr int kMaxWalk = 64;
// 2^63 is exact as a double, whereas INT64_MAX would round up to it, so ranges are tested with a
// strict less-than against this value.
constexpr double kTwo63 = 9223372036854775808.0;

// A double truncated to a signed 64-bit value; -2^63 outside the range.
int64_t Truncated(double x) {
  // Written as a negation so that NaN, for which both comparisons are false, also takes this way
  // out; casting it or an out-of-range double to int64_t is undefined.
  if (!(x > -kTwo63 && x < kTwo63)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// Both forms are kept because the node that supplies the limit may differ in type from the
// feature.
struct Limit {
  int64_t integer = 0;
  double floating = 0.0;
};

// Fills a parameter record for one camera. The methods that read through references return 0 or
// the first failing status, and a failure ends the work there, leaving the fields written so far
// in place.
class ParameterReader {
 public:
  explicit ParameterReader(uint8_t camera) : camera_(camera), access_(camera), tree_(CameraTree(camera)) {}

  // The record must arrive reset: EntryCount adds to its counter and Increment writes only the
  // member that fits r's type. Each limit goes through the formula before it is copied, since
  // LimitOf gives the number on the referenced node's scale.
  uint16_t Fill(FeatureNode& r, FeatureParameter* p) {
    p->type = r.type;
    Limit min, max;
    if (uint16_t status = LimitOf(r, false, &min)) return status;
    if (uint16_t status = ConvertLimitFrom(r, &min)) return status;
    if (uint16_t status = LimitOf(r, true, &max)) return status;
    if (uint16_t status = ConvertLimitFrom(r, &max)) return status;
    p->minimum = min.integer;
    p->floatMinimum = min.floating;
    p->maximum = max.integer;
    p->floatMaximum = max.floating;
    if (uint16_t status = Increment(r, p)) return status;
    p->onValue = r.onValue;
    p->offValue = r.offValue;
    // With both values 0, on and off could not be told apart, so on becomes 1.
    if (r.type == kTypeBoolean && r.onValue == 0 && r.offValue == 0) p->onValue = 1;
    p->representation = r.representation;
    p->visibility = r.visibility;
    p->displayNotation = r.displayNotation;
    p->displayPrecision = r.displayPrecision;
    p->commandValue = r.commandValue;
    if (!r.commandValueRef.empty()) {
      int64_t v = 0;
      if (uint16_t status = access_.ReadInteger(r.commandValueRef.c_str(), &v)) return status;
      p->commandValue = static_cast<uint8_t>(v);
    }
    if (uint16_t status = EntryCount(r, &p->enumEntryCount)) return status;
    if (uint16_t status = Flag(r.implementedRef, 1, &p->implemented)) return status;
    if (uint16_t status = Flag(r.availableRef, 1, &p->available)) return status;
    if (uint16_t status = Flag(r.lockedRef, 0, &p->locked)) return status;
    return AccessAndAddress(r, p);
  }

  // Whether an entry counts: the value of its implemented reference (or,
  // without one, of its available reference) is not 0.
  uint16_t EntryImplemented(const FeatureNode& e, bool* counts) {
    const std::string& ref = e.implementedRef.empty() ? e.availableRef : e.implementedRef;
    *counts = true;
    if (ref.empty()) return 0;
    int64_t v = 0;
    if (uint16_t status = access_.ReadInteger(ref.c_str(), &v)) return status;
    *counts = v != 0;
    return 0;
  }

  // Reads the node that ref names and keeps the low 8 bits of its value. Without a reference, or
  // when the read fails, out holds the default passed as without.
  uint16_t Flag(const std::string& ref, uint8_t without, uint8_t* out) {
    *out = without;
    if (ref.empty()) return 0;
    int64_t v = 0;
    if (uint16_t status = access_.ReadInteger(ref.c_str(), &v)) return status;
    *out = static_cast<uint8_t>(v);
    return 0;
  }

  FeatureAccess& Access() { return access_; }

 private:
  FeatureNode* Find(const std::string& name) const { return tree_.FindNode(name); }

  // The minimum (or, with upper, the maximum) of r in both forms.
  uint16_t LimitOf(const FeatureNode& r, bool upper, Limit* out) {
    // -1 stands for a limit that was not given. The integer members are tested for float nodes
    // too, which works because parsing a float Min or Max sets the integer one to 0.
    auto own = [upper](const FeatureNode& n) { return upper ? n.maximum : n.minimum; };
    auto ownRef = [upper](const FeatureNode& n) -> const std::string& { return upper ? n.maximumRef : n.minimumRef; };
    const FeatureNode* s = &r;
    if (ownRef(r).empty() && own(r) == -1 && !r.valueRef.empty()) {
      // Follows value references to the first node that gives a limit of its own, by number or by
      // reference. An unknown name ends the walk at the last node found, and the step cap ends a
      // circular chain.
      for (int step = 0; step < kMaxWalk && ownRef(*s).empty() && own(*s) == -1 && !s->valueRef.empty(); ++step) {
        const FeatureNode* next = Find(s->valueRef);
        if (!next) break;
        s = next;
      }
    }
    // A decreasing feature takes its minimum from the other end, and back.
    const bool other = r.decreasing != 0;
    // Only r's slope counts, not that of s. When r is decreasing, upper false gives takeMax true
    // and upper true gives false; otherwise takeMax equals upper.
    const bool takeMax = upper != other;
    if (!ownRef(*s).empty()) {
      const std::string& ref = takeMax ? s->maximumRef : s->minimumRef;
      if (s->type == kTypeFloat) {
        double v = 0;
        if (uint16_t status = access_.ReadFloat(ref.c_str(), &v)) return status;
        out->floating = v;
        out->integer = Truncated(v);
      } else {
        int64_t v = 0;
        if (uint16_t status = access_.ReadInteger(ref.c_str(), &v)) return status;
        out->integer = v;
        out->floating = static_cast<double>(v);
      }
      return 0;
    }
    if (s->type == kTypeFloat) {
      double x = takeMax ? s->floatMaximum : s->floatMinimum;
      if (x == -1.0) x = takeMax ? kTwo63 : -kTwo63;
      out->floating = x;
      out->integer = Truncated(x);
      return 0;
    }
    int64_t v = takeMax ? s->maximum : s->minimum;
    // An integer limit not given becomes 0 below and 4294967295 above, the range of an unsigned
    // 32-bit value.
    if (v == -1) v = takeMax ? 4294967295 : 0;
    out->integer = v;
    out->floating = static_cast<double>(v);
    return 0;
  }

  // A limit through r's formula from, when it has one.
  uint16_t ConvertLimitFrom(const FeatureNode& r, Limit* limit) {
    // The formula turns the referenced node's number into the feature's own scale: with TO / 10, a
    // raw limit of 1000 becomes 100. Without a formula the limit stays as LimitOf left it.
    if (r.formulaFrom.empty()) return 0;
    FloatVariables vars;
    for (const FormulaVariable& fv : r.variables) {
      int64_t v = 0;
      if (uint16_t status = access_.ReadInteger(fv.target.c_str(), &v)) return status;
      vars.push_back({fv.name, static_cast<double>(v)});
    }
    // TO carries the limit itself, taken from the form that matches r's type; the other variables
    // are read as integers.
    vars.push_back({"TO", r.type == kTypeFloat ? limit->floating : static_cast<double>(limit->integer)});
    double result = 0;
    if (uint16_t status = EvaluateFloat(camera_, r.formulaFrom, vars, &result)) return status;
    if (r.type == kTypeFloat) {
      limit->floating = result;
      limit->integer = Truncated(result);
    } else {
      // The floating form is derived from the truncated integer so that both agree: a result of
      // 99.6 gives 99 and 99.0.
      limit->integer = Truncated(result);
      limit->floating = static_cast<double>(limit->integer);
    }
    return 0;
  }

  // Looks along the value references for a node with an increment reference. If the walk finds
  // none, r's own fixed increment is used, not one of a node passed on the way.
  uint16_t Increment(const FeatureNode& r, FeatureParameter* p) {
    const FeatureNode* n = &r;
    for (int step = 0; step < kMaxWalk && n->incrementRef.empty() && !n->valueRef.empty(); ++step) {
      const FeatureNode* next = Find(n->valueRef);
      if (!next) break;
      n = next;
    }
    if (n->incrementRef.empty()) {
      if (r.type == kTypeFloat) p->floatIncrement = r.floatIncrement;
      else p->increment = r.increment;
      return 0;
    }
    double value = 0;
    if (n->type == kTypeFloat) {
      if (uint16_t status = access_.ReadFloat(n->incrementRef.c_str(), &value)) return status;
    } else {
      int64_t v = 0;
      if (uint16_t status = access_.ReadInteger(n->incrementRef.c_str(), &v)) return status;
      value = static_cast<double>(v);
      if (r.type != kTypeFloat) {
        p->increment = static_cast<int32_t>(v);
        return 0;
      }
    }
    if (r.type == kTypeFloat) p->floatIncrement = value;
    else p->increment = static_cast<int32_t>(Truncated(value));
    return 0;
  }

  // Applies the same rule as GEVGetFeatureEnumerationName: names without a node and unimplemented
  // entries are left out, so count and index refer to the same entries.
  uint16_t EntryCount(const FeatureNode& r, uint8_t* count) {
    for (const std::string& name : r.enumEntries) {
      const FeatureNode* e = Find(name);
      if (!e) continue;
      bool counts = false;
      if (uint16_t status = EntryImplemented(*e, &counts)) return status;
      if (counts) ++*count;
    }
    return 0;
  }

  // The access mode of the node the raw read reaches, after the registers
  // behind its formula variables (kept in the tree), and its length, sign
  // and address.
  uint16_t AccessAndAddress(FeatureNode& r, FeatureParameter* p) {
    FeatureNode* m = access_.ResolveRaw(&r);
    // The last variable with a node decides the sign, and the last register found decides the
    // access mode. Within one variable, the target itself overrides the registers behind its own
    // variables, as it is applied after them.
    for (const FormulaVariable& fv : m->variables) {
      const FeatureNode* l = Find(fv.target);
      if (!l) continue;
      for (const FormulaVariable& inner : l->variables) {
        const FeatureNode* t = Find(inner.target);
        if (t && t->isRegister) m->accessMode = t->accessMode;
      }
      if (l->isRegister) m->accessMode = l->accessMode;
      m->isSigned = l->isSigned;
    }
    p->accessMode = m->accessMode;
    // An imposed mode replaces the node's own, except that a read-only node stays read-only
    // whatever is imposed.
    if (r.imposedAccessMode != 0 && m->accessMode != kAccessRO) p->accessMode = r.imposedAccessMode;
    p->length = m->length;
    if (!m->lengthRef.empty()) {
      int64_t v = 0;
      if (uint16_t status = access_.ReadInteger(m->lengthRef.c_str(), &v)) return status;
      p->length = static_cast<uint8_t>(v);
    }
    p->isSigned = m->isSigned;
    // The address is the fixed part plus the value of each reference: 0x100 with references
    // reading 0x20 and 4 gives 0x124. The sum is kept in 64 bits and cut to the low 32 at the end.
    int64_t address = m->address;
    for (const std::string& ref : m->addressRefs) {
      int64_t v = 0;
      if (uint16_t status = access_.ReadInteger(ref.c_str(), &v)) return status;
      address += v;
    }
    p->address = static_cast<int32_t>(address);
    return 0;
  }

  uint8_t camera_;
  FeatureAccess access_;
  FeatureTree& tree_;
};

uint32_t CheckCall(uint8_t camera, const void* name, const void* out) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  if (!name || !out) return GEV_STATUS_INVALID_PARAMETER;
  return 0;
}

// A node's text: exactly length characters without terminator when it is
// longer, else the whole text with its terminator.
uint32_t CopyText(uint8_t camera, const char* name, char* buffer, uint32_t length,
                  std::string FeatureNode::*field) {
  if (uint32_t status = CheckCall(camera, name, buffer)) return status;
  const FeatureNode* n = FindFeatureNode(camera, name);
  if (!n) return GEV_ERR_NO_FEATURE;
  const std::string& text = n->*field;
  if (text.empty()) return GEV_ERR_NO_ENTRY;
  if (length < text.size()) std::memcpy(buffer, text.data(), length);
  else std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace

OLKTESSEL_API uint32_t GEVGetFeatureParameter(uint8_t camera, const char* name, FeatureParameter* record) {
  if (uint32_t status = CheckCall(camera, name, record)) return status;
  *record = FeatureParameter{};
  // The record has been reset by now, so an unknown name leaves default values in it rather than
  // those of an earlier call.
  FeatureNode* r = FindFeatureNode(camera, name);
  if (!r) return GEV_ERR_NO_FEATURE;
  return Guarded([&]() -> uint32_t { return ParameterReader(camera).Fill(*r, record); });
}

OLKTESSEL_API uint32_t GEVGetFeatureEnableStatus(uint8_t camera, const char* name, uint8_t* enabled) {
  if (uint32_t status = CheckSlot(camera, Use::Channel)) return status;
  FeatureNode* r = name ? FindFeatureNode(camera, name) : nullptr;
  if (!r) return 0;
  if (!enabled) return GEV_STATUS_INVALID_PARAMETER;
  if (r->type == kTypeCategory) {
    *enabled = 1;
    return 0;
  }
  return Guarded([&]() -> uint32_t {
    ParameterReader reader(camera);
    uint8_t available = 1, locked = 0;
    if (!r->availableRef.empty()) {
      int64_t v = 0;
      if (uint16_t status = reader.Access().ReadInteger(r->availableRef.c_str(), &v)) return status;
      // -1 means not available; the plain cast that Flag does would turn it into 255, which counts
      // as available.
      available = v == -1 ? 0 : static_cast<uint8_t>(v);
    }
    if (uint16_t status = reader.Flag(r->lockedRef, 0, &locked)) return status;
    const uint16_t f = reader.Access().ResolveRaw(r)->accessMode;
    // An imposed mode wins unless the node behind the feature is read-only, and a mode of 0 with
    // nothing imposed counts as read-only. The feature is enabled only if the outcome is something
    // other than read-only.
    const uint16_t access = r->imposedAccessMode != 0 && f != kAccessRO ? r->imposedAccessMode : f ? f : kAccessRO;
    *enabled = available != 0 && locked == 0 && access != kAccessRO ? 1 : 0;
    return 0;
  });
}

OLKTESSEL_API uint32_t GEVGetFeatureDisplayName(uint8_t camera, const char* name, char* buffer, uint32_t length) {
  return CopyText(camera, name, buffer, length, &FeatureNode::displayName);
}

OLKTESSEL_API uint32_t GEVGetFeatureTooltip(uint8_t camera, const char* name, char* buffer, uint32_t length) {
  return CopyText(camera, name, buffer, length, &FeatureNode::toolTip);
}

OLKTESSEL_API uint32_t GEVGetFeatureUnit(uint8_t camera, const char* name, char* buffer, uint32_t length) {
  return CopyText(camera, name, buffer, length, &FeatureNode::unit);
}

OLKTESSEL_API uint32_t GEVGetFeatureEnumerationName(uint8_t camera, const char* name, uint8_t index, char* buffer,
                                                    uint32_t length) {
  if (uint32_t status = CheckCall(camera, name, buffer)) return status;
  const FeatureNode* r = FindFeatureNode(camera, name);
  if (!r) return GEV_ERR_NO_FEATURE;
  return Guarded([&]() -> uint32_t {
    ParameterReader reader(camera);
    int position = 0;
    for (const std::string& entry : r->enumEntries) {
      const FeatureNode* e = FindFeatureNode(camera, entry.c_str());
      if (!e) continue;
      bool counts = false;
      if (uint16_t status = reader.EntryImplemented(*e, &counts)) return status;
      if (!counts) continue;
      // Only entries that count advance the position: with A, B and C of which B is not
      // implemented, index 1 gives C.
      if (position++ != index) continue;
      const std::string& text = !e->displayName.empty() ? e->displayName : !e->symbolic.empty() ? e->symbolic : e->name;
      CopyClipped(text, buffer, length);
      return 0;
    }
    return 0;
  });
}
