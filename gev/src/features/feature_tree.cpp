// Building the feature list and the feature nodes from the description's
// elements, list maintenance, selector grouping and browsing.
#include "features/feature_tree.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace gev {

namespace {

// ------------------------------------------------------------ libxml2 access

// A text libxml2 allocated, freed with its free function.
class XmlText {
 public:
  explicit XmlText(xmlChar* text) : text_(text) {}
  ~XmlText() {
    if (text_) xmlFree(text_);
  }
  // A copy would free the text twice. Attribute and Content can still return an XmlText by value
  // because the result is built directly in the caller's object.
  XmlText(const XmlText&) = delete;
  XmlText& operator=(const XmlText&) = delete;
  const char* get() const { return reinterpret_cast<const char*>(text_); }
  bool empty() const { return !text_ || !*text_; }

 private:
  xmlChar* text_;
};

XmlText Attribute(const xmlNode* element, const char* name) {
  return XmlText(xmlGetProp(const_cast<xmlNode*>(element), reinterpret_cast<const xmlChar*>(name)));
}

// The text comes untrimmed, so keywords and node names compared with it must match to the last
// space.
XmlText Content(const xmlNode* element) { return XmlText(xmlNodeGetContent(element)); }

bool NameIs(const xmlNode* element, const char* name) {
  return xmlStrcmp(element->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// ------------------------------------------------------------ number forms

const char* SkipSpace(const char* t) {
  while (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n') ++t;
  return t;
}

bool IsHex(const char* t) { return t[0] == '0' && (t[1] == 'x' || t[1] == 'X'); }

// Hexadecimal after "0x", else decimal; the bit pattern of 64 bits. Leaves
// *out when the text holds no number.
void ParseInt64Auto(const char* text, int64_t* out) {
  const char* t = SkipSpace(text);
  char* end = nullptr;
  if (IsHex(t)) {
    // Unsigned parsing lets all 64 bits through: 0xFFFFFFFFFFFFFFFF becomes -1, where strtoll
    // would stop at INT64_MAX.
    const unsigned long long v = std::strtoull(t + 2, &end, 16);
    if (end != t + 2) *out = static_cast<int64_t>(v);
  } else {
    const long long v = std::strtoll(t, &end, 10);
    if (end != t) *out = v;
  }
}

// The current value goes in as the starting value, so a text without a number leaves *out as it
// was. A narrower T keeps the low bits.
template <class T>
void ParseAuto(const char* text, T* out) {
  int64_t v = static_cast<int64_t>(*out);
  ParseInt64Auto(text, &v);
  *out = static_cast<T>(v);
}

// Decimal only.
bool ParseDecimal(const char* text, int64_t* out) {
  // Parsing stops at the first character that is no decimal digit: 12abc gives 12, and 0x10 gives
  // 0, both with true.
  const char* t = SkipSpace(text);
  char* end = nullptr;
  const long long v = std::strtoll(t, &end, 10);
  if (end == t) return false;
  *out = v;
  return true;
}

void ParseDouble(const char* text, double* out) {
  const char* t = SkipSpace(text);
  char* end = nullptr;
  const double v = std::strtod(t, &end);
  if (end != t) *out = v;
}

// An integer "Value": a number, or a Boolean node's "true"/"false".
void ParseIntegerValue(const char* text, int64_t* out) {
  const char* t = SkipSpace(text);
  if (std::strncmp(t, "true", 4) == 0) *out = 1;
  else if (std::strncmp(t, "false", 5) == 0) *out = 0;
  else ParseInt64Auto(t, out);
}

// Packs the first two letters into 16 bits, the first one high: "RO" gives 0x524F. The second is
// read only if the first is not the terminator, and an empty text gives 0, the value that means no
// mode was given.
uint16_t AccessCode(const char* text) {
  return static_cast<uint16_t>(static_cast<uint8_t>(text[0]) << 8 | (text[0] ? static_cast<uint8_t>(text[1]) : 0));
}

// A bit number 0..254 (255 marks "not given"); anything else is ignored.
void ParseBit(const char* text, uint8_t* out) {
  int64_t v = 0;
  // A bit that is already set stays, so of several LSB, MSB or Bit elements for the same end the
  // first valid one counts.
  if (*out == kBitNotGiven && ParseDecimal(text, &v) && v >= 0 && v < kBitNotGiven) *out = static_cast<uint8_t>(v);
}

// The code stored is the word's position in the list, so the order of words in each list must not
// change. An unknown word leaves *out as it was.
template <size_t N>
void ParseKeyword(const char* text, const char* const (&words)[N], uint8_t* out) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(text, words[i]) == 0) *out = static_cast<uint8_t>(i);
}

// ------------------------------------------------------------ element rows

uint8_t TypeOfElement(const xmlNode* element, uint8_t previous) {
  // An element that is not in the table takes the type of the node before it, which BuildNodes
  // passes along: after a Float, an unknown element is read as a float.
  static const struct {
    const char* element;
    uint8_t type;
  } kTypes[] = {
      {"Category", kTypeCategory},   {"Integer", kTypeInteger},         {"MaskedIntReg", kTypeInteger},
      {"IntReg", kTypeInteger},      {"IntSwissKnife", kTypeInteger},   {"IntConverter", kTypeInteger},
      {"EnumEntry", kTypeInteger},   {"Float", kTypeFloat},             {"FloatReg", kTypeFloat},
      {"SwissKnife", kTypeFloat},    {"Converter", kTypeFloat},         {"StringReg", kTypeString},
      {"String", kTypeString},       {"Enumeration", kTypeEnumeration}, {"Command", kTypeCommand},
      {"Boolean", kTypeBoolean},     {"Register", kTypeRegister},       {"Port", kTypePort},
  };
  for (const auto& row : kTypes)
    if (NameIs(element, row.element)) return row.type;
  return previous;
}

// One row per child element the node reads: its name and what it sets.
struct FieldRow {
  const char* element;
  // A plain function pointer, to which the captureless lambdas below convert. The text is not
  // empty, as ParseFeatureNode skips elements without content; child is there for rows that read
  // attributes.
  void (*apply)(FeatureNode& n, const char* text, const xmlNode* child);
};

bool IndexAttribute(const xmlNode* child, int64_t* index) {
  const XmlText attr = Attribute(child, "Index");
  return attr.get() && ParseDecimal(attr.get(), index);
}

// When an element is repeated, rows that append keep each one, plain texts keep the last, and rows
// that test for 0 first, such as AccessMode, keep the first.
const FieldRow kFieldRows[] = {
    {"Address", [](FeatureNode& n, const char* t, const xmlNode*) { ParseAuto(t, &n.address); }},
    {"pAddress", [](FeatureNode& n, const char* t, const xmlNode*) { n.addressRefs.emplace_back(t); }},
    {"Value",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.type == kTypeFloat) {
         ParseDouble(t, &n.floatValue);
       } else if (n.type == kTypeString) {
         n.stringValue = t;
         // A short text still gets a length of 255, and one of 300 characters gets 300. A Length
         // element read after this has no effect, as the length is no longer 0.
         n.length = static_cast<uint32_t>(std::max<size_t>(n.stringValue.size(), 255));
       } else {
         ParseIntegerValue(t, &n.value);
       }
     }},
    {"pValue", [](FeatureNode& n, const char* t, const xmlNode*) { n.valueRef = t; }},
    {"Min",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.type == kTypeFloat) {
         ParseDouble(t, &n.floatMinimum);
         // Marks the limit as given: LimitOf tests the integer member for -1 even on float nodes
         // and would otherwise go on to the referenced node.
         n.minimum = 0;
       } else {
         ParseInt64Auto(t, &n.minimum);
       }
     }},
    {"pMin", [](FeatureNode& n, const char* t, const xmlNode*) { n.minimumRef = t; }},
    {"Max",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.type == kTypeFloat) {
         ParseDouble(t, &n.floatMaximum);
         n.maximum = 0;
       } else {
         ParseInt64Auto(t, &n.maximum);
       }
     }},
    {"pMax", [](FeatureNode& n, const char* t, const xmlNode*) { n.maximumRef = t; }},
    {"AccessMode",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.accessMode == 0) n.accessMode = AccessCode(t);
     }},
    {"LSB", [](FeatureNode& n, const char* t, const xmlNode*) { ParseBit(t, &n.lsb); }},
    {"MSB", [](FeatureNode& n, const char* t, const xmlNode*) { ParseBit(t, &n.msb); }},
    // A one-bit field: the same bit as its least and most significant.
    {"Bit",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       ParseBit(t, &n.lsb);
       ParseBit(t, &n.msb);
     }},
    {"Inc",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.type == kTypeFloat) ParseDouble(t, &n.floatIncrement);
       else ParseAuto(t, &n.increment);
     }},
    {"pInc", [](FeatureNode& n, const char* t, const xmlNode*) { n.incrementRef = t; }},
    {"Representation",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       static const char* const kWords[] = {"Linear", "Logarithmic", "Boolean", "PureNumber", "HexNumber"};
       ParseKeyword(t, kWords, &n.representation);
     }},
    {"CommandValue",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       ParseAuto(t, &n.commandValue);
       n.hasCommandValue = true;
       n.value = n.commandValue;
     }},
    {"pCommandValue", [](FeatureNode& n, const char* t, const xmlNode*) { n.commandValueRef = t; }},
    {"Endianess", [](FeatureNode& n, const char* t, const xmlNode*) { n.bigEndian = std::strcmp(t, "BigEndian") == 0; }},
    {"Length",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.length == 0) ParseAuto(t, &n.length);
     }},
    {"Formula", [](FeatureNode& n, const char* t, const xmlNode*) { n.formula = t; }},
    {"FormulaTo", [](FeatureNode& n, const char* t, const xmlNode*) { n.formulaTo = t; }},
    {"FormulaFrom", [](FeatureNode& n, const char* t, const xmlNode*) { n.formulaFrom = t; }},
    {"pEnumEntry", [](FeatureNode& n, const char* t, const xmlNode*) { n.enumEntries.emplace_back(t); }},
    {"Symbolic", [](FeatureNode& n, const char* t, const xmlNode*) { n.symbolic = t; }},
    {"pVariable",
     [](FeatureNode& n, const char* t, const xmlNode* child) {
       const XmlText name = Attribute(child, "Name");
       n.variables.push_back({t, name.get() ? name.get() : ""});
     }},
    {"pPort", [](FeatureNode& n, const char*, const xmlNode*) { n.isRegister = 1; }},
    {"Visibility",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       static const char* const kWords[] = {"Invisible", "Beginner", "Expert", "Guru"};
       ParseKeyword(t, kWords, &n.visibility);
     }},
    {"pIsImplemented", [](FeatureNode& n, const char* t, const xmlNode*) { n.implementedRef = t; }},
    {"pIsAvailable", [](FeatureNode& n, const char* t, const xmlNode*) { n.availableRef = t; }},
    {"DisplayName", [](FeatureNode& n, const char* t, const xmlNode*) { n.displayName = t; }},
    {"ToolTip", [](FeatureNode& n, const char* t, const xmlNode*) { n.toolTip = t; }},
    {"Unit", [](FeatureNode& n, const char* t, const xmlNode*) { n.unit = t; }},
    {"pIsLocked", [](FeatureNode& n, const char* t, const xmlNode*) { n.lockedRef = t; }},
    {"Sign", [](FeatureNode& n, const char* t, const xmlNode*) { n.isSigned = std::strcmp(t, "Unsigned") != 0; }},
    {"ValueIndexed",
     [](FeatureNode& n, const char* t, const xmlNode* child) {
       IndexedValue v{0, 0, 0.0, {}};
       if (!IndexAttribute(child, &v.index)) return;
       int64_t number = 0;
       // Both number forms are stored whatever the node's type: 2.5 gives value 2 and floatValue
       // 2.5.
       if (ParseDecimal(t, &number)) v.value = static_cast<int32_t>(number);
       ParseDouble(t, &v.floatValue);
       n.indexedValues.push_back(std::move(v));
     }},
    {"pValueIndexed",
     [](FeatureNode& n, const char* t, const xmlNode* child) {
       IndexedValue v{0, 0, 0.0, t};
       if (!IndexAttribute(child, &v.index)) return;
       n.indexedValues.push_back(std::move(v));
     }},
    {"pIndex",
     [](FeatureNode& n, const char* t, const xmlNode* child) {
       n.indexRef = t;
       const XmlText offset = Attribute(child, "pOffset");
       if (offset.get()) n.offsetRef = offset.get();
       const XmlText factor = Attribute(child, "Offset");
       if (factor.get()) ParseInt64Auto(factor.get(), &n.indexOffset);
     }},
    {"pValueDefault", [](FeatureNode& n, const char* t, const xmlNode*) { n.defaultRef = t; }},
    {"ValueDefault",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.type == kTypeFloat) ParseDouble(t, &n.floatDefault);
       else ParseDecimal(t, &n.integerDefault);
     }},
    {"pValueCopy", [](FeatureNode& n, const char* t, const xmlNode*) { n.valueCopies.emplace_back(t); }},
    {"Slope", [](FeatureNode& n, const char* t, const xmlNode*) { n.decreasing = std::strcmp(t, "Decreasing") == 0; }},
    {"pLength", [](FeatureNode& n, const char* t, const xmlNode*) { n.lengthRef = t; }},
    {"Cachable",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (std::strcmp(t, "NoCache") == 0) n.cacheMode = kCacheNone;
       else if (std::strcmp(t, "WriteThrough") == 0) n.cacheMode = kCacheWriteThrough;
       else if (std::strcmp(t, "WriteAround") == 0) n.cacheMode = kCacheWriteAround;
     }},
    {"ImposedAccessMode",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       if (n.imposedAccessMode == 0) n.imposedAccessMode = AccessCode(t);
     }},
    {"DisplayNotation",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       static const char* const kWords[] = {"Automatic", "Fixed", "Scientific"};
       ParseKeyword(t, kWords, &n.displayNotation);
     }},
    {"DisplayPrecision",
     [](FeatureNode& n, const char* t, const xmlNode*) {
       int64_t v = 0;
       if (ParseDecimal(t, &v)) n.displayPrecision = static_cast<uint8_t>(v);
     }},
    {"pInvalidator", [](FeatureNode& n, const char* t, const xmlNode*) { n.invalidators.emplace_back(t); }},
    {"pSelected", [](FeatureNode& n, const char* t, const xmlNode*) { n.selected.emplace_back(t); }},
};

// Applies the rows in document order. The node's type must be set first, because several rows
// choose the member they write by it. pFeature children are left to BuildList, and elements
// without a row or without content have no effect.
void ParseFeatureNode(FeatureNode& node, const xmlNode* element) {
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || NameIs(child, "pFeature")) continue;
    const FieldRow* row = nullptr;
    for (const FieldRow& r : kFieldRows)
      if (NameIs(child, r.element)) row = &r;
    if (!row) continue;
    const XmlText content = Content(child);
    if (content.empty()) continue;
    row->apply(node, content.get(), child);
  }
}

}  // namespace

// ------------------------------------------------------------ feature list

// State of one list build: the categories by name and the walk's path.
struct FeatureTree::ListBuild {
  std::unordered_map<std::string, const xmlNode*> categories;  // first of each name
  std::unordered_set<const xmlNode*> path;                     // categories being walked
  uint8_t level = 0;
  BuildOutcome outcome;

  bool Fail(BuildResult result, const char* detail) {
    outcome = {result, detail ? detail : ""};
    return false;
  }
};

// The entry is incomplete until Relink fills in its index, name and next. Items are held by
// pointer, so an entry's address stays the same while the list grows or is reordered, which the
// next pointers rely on.
void FeatureTree::AppendListEntry(const std::string& name, uint8_t kind, uint8_t level) {
  auto item = std::make_unique<ListItem>();
  item->name = name;
  item->entry.kind = kind;
  item->entry.level = level;
  list_.push_back(std::move(item));
}

// Collects the categories first, so a category may be referenced before it is defined, then walks
// down from the one named Root. Without a root element or such a category the list is empty and
// the default outcome is returned. A failure also leaves an empty list.
BuildOutcome FeatureTree::BuildList(const xmlNode* root) {
  ClearList();
  if (!root) return {};
  ListBuild b;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !NameIs(child, "Category")) continue;
    const XmlText name = Attribute(child, "Name");
    if (name.get()) b.categories.emplace(name.get(), child);
  }
  const auto rootCategory = b.categories.find("Root");
  if (rootCategory == b.categories.end()) return {};

  // Recursion depth is bounded by the 8-bit levels.
  auto addCategoryFeatures = [&](auto& self, const xmlNode* category) -> bool {
    // The path holds only the categories between Root and here. A category may therefore be listed
    // in two places, but one that contains itself, as in A to B to A, is a cycle.
    b.path.insert(category);
    for (const xmlNode* child = category->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || !NameIs(child, "pFeature")) continue;
      const XmlText text = Content(child);
      if (text.empty()) continue;
      if (list_.size() >= kMaxListEntries) return b.Fail(BuildResult::TooManyEntries, text.get());
      const auto found = b.categories.find(text.get());
      if (found == b.categories.end()) {
        // A name that no category has is taken as a feature, with kind 1; whether a node exists
        // for it is not checked.
        AppendListEntry(text.get(), 1, b.level);
        continue;
      }
      if (b.path.count(found->second)) return b.Fail(BuildResult::CategoryCycle, text.get());
      // Tested before the increment, as an 8-bit level could otherwise wrap round to 0.
      if (b.level >= kMaxLevel) return b.Fail(BuildResult::TooDeep, text.get());
      // A category stands directly before its content, which is one level deeper. If Root lists A
      // and z, and A lists x and y, the result is A 0, x 1, y 1, z 0. Browse and
      // GroupSelectedFeatures depend on this order; Root itself gets no entry.
      AppendListEntry(text.get(), 0, b.level);
      ++b.level;
      deepestLevel_ = std::max(deepestLevel_, b.level);
      if (!self(self, found->second)) return false;
      --b.level;
    }
    b.path.erase(category);
    return true;
  };
  if (!addCategoryFeatures(addCategoryFeatures, rootCategory->second)) {
    ClearList();
    return b.outcome;
  }
  Relink();
  return {};
}

void FeatureTree::ClearList() {
  list_.clear();
  deepestLevel_ = 0;
}

// Rewrites index, name and next of the entries from first to last, both included. The entry before
// first is linked too, since it must point to whatever now stands there; entries after last must
// still have correct links.
void FeatureTree::Relink(size_t first, size_t last) {
  if (first > 0 && first < list_.size()) list_[first - 1]->entry.next = &list_[first]->entry;
  for (size_t i = first; i < list_.size() && i <= last; ++i) {
    FeatureListEntry& e = list_[i]->entry;
    e.index = static_cast<uint32_t>(i + 1);
    e.name = list_[i]->name.c_str();
    e.next = i + 1 < list_.size() ? &list_[i + 1]->entry : nullptr;
  }
}

const FeatureListEntry* FeatureTree::ListHead() const { return list_.empty() ? nullptr : &list_[0]->entry; }

long FeatureTree::FindListEntry(const char* name) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i]->name == name) return static_cast<long>(i);
  return -1;
}

// The new entry goes behind the one with that index: 0 puts it at the front, 3 makes it the
// fourth, and an index beyond the end appends it. The position returned is 0-based.
size_t FeatureTree::InsertListEntry(uint32_t index, const char* name, uint8_t kind, uint8_t level) {
  auto item = std::make_unique<ListItem>();
  item->name = name;
  item->entry.kind = kind;
  item->entry.level = level;
  // Indices are 1..n: the entries not above index are the first min(index, n).
  const size_t position = std::min<size_t>(index, list_.size());
  list_.insert(list_.begin() + static_cast<ptrdiff_t>(position), std::move(item));
  Relink();
  return position;
}

void FeatureTree::RemoveListEntry(uint32_t index) {
  if (index == 0 || index > list_.size()) return;
  list_.erase(list_.begin() + (index - 1));
  Relink();
}

// Both positions are 0-based, from must be inside the list, and to counts in the list without the
// moved entry: moving 0 to 2 in a, b, c, d gives b, c, a, d.
size_t FeatureTree::MoveListEntry(size_t from, size_t to) {
  std::unique_ptr<ListItem> item = std::move(list_[from]);
  list_.erase(list_.begin() + static_cast<ptrdiff_t>(from));
  to = std::min(to, list_.size());
  list_.insert(list_.begin() + static_cast<ptrdiff_t>(to), std::move(item));
  Relink(std::min(from, to), std::max(from, to));
  return to;
}

// Where each name first stands in the list, kept in step with the grouping's
// moves: the grouping looks up every selected name, and a scan of the list
// for each would make it quadratic. Positions come from the entries'
// indices, which every move relinks.
class FeatureTree::ListIndex {
 public:
  // Needs a relinked list. Going through it in order leaves the items of each name sorted, and the
  // item pointers stay valid because a move shifts the owners, not the items.
  explicit ListIndex(const std::vector<std::unique_ptr<ListItem>>& list) {
    for (const auto& item : list) byName_[item->name].push_back(item.get());
  }
  // The first position of name, or -1.
  long First(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? -1 : static_cast<long>(it->second.front()->entry.index) - 1;
  }
  // Puts a moved entry back in order among the entries of its name.
  void Moved(ListItem* item) {
    // Must be called after the relink of each move. Only this item has changed its place among
    // those of its name, so taking it out leaves the others sorted by index and a binary search
    // finds its new place.
    std::vector<ListItem*>& items = byName_[item->name];
    items.erase(std::find(items.begin(), items.end(), item));
    const auto before = [](const ListItem* a, const ListItem* b) { return a->entry.index < b->entry.index; };
    items.insert(std::lower_bound(items.begin(), items.end(), item, before), item);
  }

 private:
  std::unordered_map<std::string, std::vector<ListItem*>> byName_;  // in list order
};

bool FeatureTree::RaiseLevel(size_t position) {
  FeatureListEntry& e = list_[position]->entry;
  if (e.level >= kMaxLevel) return false;
  ++e.level;
  deepestLevel_ = std::max(deepestLevel_, e.level);
  return true;
}

BuildOutcome FeatureTree::GroupSelectedFeatures() {
  // Each selected name moves an entry at most once in a consistent
  // description; selectors that fight over the same features would move
  // them back and forth for ever.
  size_t budget = 0;
  for (const auto& n : nodes_) budget += n->selected.size();
  size_t moves = 0;
  ListIndex index(list_);
  // For an entry whose node selects others, each selected name is looked up, raised by one level
  // and followed by the next selected name, which is moved behind it if needed. Both the list and
  // the nodes must be built before. A failure returns with the changes made so far in place.
  for (size_t pos = 0; pos < list_.size(); ++pos) {
    const FeatureNode* n = FindNode(list_[pos]->name);
    if (!n || n->selected.empty()) continue;
    const std::string selector = n->name;
    const std::vector<std::string>& names = n->selected;
    for (size_t k = 0; k < names.size(); ++k) {
      const long t = index.First(names[k]);
      if (t < 0) continue;
      // Read before the raise: after a move pos is the moved entry, which may be t itself in the
      // next round, so reading later would give the raised level.
      const uint8_t level = list_[pos]->entry.level;
      if (!RaiseLevel(static_cast<size_t>(t))) return {BuildResult::GroupingEndless, selector};
      if (static_cast<size_t>(t) + 1 == list_.size()) break;
      size_t g = static_cast<size_t>(t);
      if (list_[g]->entry.kind == 0) {
        // A category takes its content with it: the entries behind it rise too until one stands at
        // the old level. A category at 1 with a feature at 2 become 2 and 3, and g ends on that
        // feature.
        for (size_t j = g + 1; j < list_.size() && list_[j]->entry.level != level; ++j) {
          if (!RaiseLevel(j)) return {BuildResult::GroupingEndless, selector};
          g = j;
        }
      }
      if (k + 1 == names.size() || g + 1 == list_.size()) break;
      if (list_[g + 1]->name == names[k + 1]) continue;
      // In S, a, x, b, where S selects a and b, g is 1 and u is 3. Then b goes to position 2,
      // giving S, a, b, x; pos becomes 2 and the outer walk goes on after it.
      const long u = index.First(names[k + 1]);
      if (u < 0) continue;
      if (++moves > budget) return {BuildResult::GroupingEndless, selector};
      // To the position after g's as the list stood, in the list without u.
      pos = MoveListEntry(static_cast<size_t>(u), g + 1);
      index.Moved(list_[pos].get());
    }
  }
  return {};
}

// ------------------------------------------------------------ feature nodes

void FeatureTree::BuildNodes(const xmlNode* root) {
  ClearNodes();
  if (!root) return;
  uint8_t previousType = kTypeCategory;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const XmlText name = Attribute(child, "Name");
    if (!name.get() || std::strcmp(name.get(), "Root") == 0) continue;
    auto node = std::make_unique<FeatureNode>();
    node->index = static_cast<uint32_t>(nodes_.size() + 1);
    node->name = name.get();
    node->type = previousType = TypeOfElement(child, previousType);
    ParseFeatureNode(*node, child);
    // For a name given twice, lookups find the first node, though both stay in nodes_. The pointer
    // is taken before the next line hands over ownership; the node itself keeps its address.
    byName_.emplace(node->name, node.get());
    nodes_.push_back(std::move(node));
  }
}

void FeatureTree::ClearNodes() {
  byName_.clear();
  nodes_.clear();
}

FeatureNode* FeatureTree::FindNode(const char* name) const {
  if (!name) return nullptr;
  const auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// Gives one pair for each reference that finds no node: the referring node's name, then the
// missing one.
std::vector<std::pair<std::string, std::string>> FeatureTree::MissingInvalidators() const {
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& n : nodes_)
    for (const std::string& inv : n->invalidators)
      if (!FindNode(inv)) missing.emplace_back(n->name, inv);
  return missing;
}

// ------------------------------------------------------------ browsing

namespace {
// Whether an entry of level ends the walk over the entries of level want
// below their parent: a walk ends at a shallower entry, except that level 1
// does not end the walk over level 3.
bool EndsWalk(int want, uint8_t level) {
  if (want == 3) return level == 0 || level == 2;
  return level < want;
}
}  // namespace

// The path holds one 1-based number per level. In A 0, x 1, y 1, B 0, z 1 the path 2, 1 finds B as
// the second entry of level 0 and then z, and returns position 4. The result is -1 when a step
// finds nothing, and also for depth 0.
long FeatureTree::Browse(const uint8_t* path, int depth) const {
  long parent = -1;
  for (int level = 0; level < depth; ++level) {
    if (path[level] == 0) return -1;
    int count = 0;
    long found = -1;
    for (size_t j = static_cast<size_t>(parent + 1); j < list_.size(); ++j) {
      const uint8_t l = list_[j]->entry.level;
      if (level > 0 && EndsWalk(level, l)) break;
      if (l == level && ++count == path[level]) {
        found = static_cast<long>(j);
        break;
      }
    }
    if (found < 0) return -1;
    parent = found;
  }
  return parent;
}

int FeatureTree::BrowseCount(const uint8_t* path, int depth) const {
  // Depth 0 is kept apart since Browse gives -1 both for it and for a path that leads nowhere.
  const long parent = depth == 0 ? -1 : Browse(path, depth);
  if (depth > 0 && parent < 0) return -1;
  int count = 0;
  for (size_t j = static_cast<size_t>(parent + 1); j < list_.size(); ++j) {
    const uint8_t l = list_[j]->entry.level;
    if (depth > 0 && EndsWalk(depth, l)) break;
    // The count stops at 255, the highest number a byte of a path can hold.
    if (l == depth && count < 255) ++count;
  }
  return count;
}

// Cuts a longer text to length characters and adds a terminator: abcdef with length 4 gives abcd.
// The terminator can land at buffer[length], so the buffer needs length + 1 bytes.
void CopyClipped(const std::string& text, char* buffer, uint32_t length) {
  const size_t n = std::min<size_t>(text.size(), length);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace gev
