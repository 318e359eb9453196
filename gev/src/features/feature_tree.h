// The feature tree built from a camera's transformed GenICam description:
// the feature list (the display tree, flat, with nesting levels) and the
// feature nodes (one per named element). Pure code over libxml2 elements:
// no camera, no log; the per-camera trees and their log lines are in
// feature_trees.h.
//
// Descriptions come from cameras and are not trusted: a category that
// contains itself, nesting beyond the 8-bit levels, an endless selector
// grouping or a list beyond kMaxListEntries end the build with an error
// instead of recursing or wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gev/olktessel.h"

struct _xmlNode;

namespace gev {

// Node types.
enum FeatureType : uint8_t {
  kTypeCategory = 0,
  kTypeInteger = 2,  // Integer, IntReg, MaskedIntReg, IntSwissKnife, IntConverter, EnumEntry
  kTypeFloat = 3,    // Float, FloatReg, SwissKnife, Converter
  kTypeString = 4,
  kTypeEnumeration = 5,
  kTypeCommand = 6,
  kTypeBoolean = 7,
  kTypeRegister = 8,
  kTypePort = 9,
};

// Access modes: first character in the high byte. 0 = not given.
constexpr uint16_t kAccessRO = 0x524F;
constexpr uint16_t kAccessRW = 0x5257;
constexpr uint16_t kAccessWO = 0x574F;

// Cache modes ("Cachable"); feature access moves the not-cached states to the
// cached ones once a value is held.
constexpr uint8_t kCacheNone = 0;
constexpr uint8_t kCachedWriteThrough = 1;
constexpr uint8_t kCachedWriteAround = 2;
constexpr uint8_t kCacheWriteThrough = 0x81;
constexpr uint8_t kCacheWriteAround = 0x82;

constexpr uint8_t kBitNotGiven = 255;

struct FormulaVariable {
  std::string target;  // node that supplies the value
  std::string name;    // name used in the formula
};

struct IndexedValue {
  int64_t index;         // attribute "Index"
  int64_t value;         // "ValueIndexed" read as a 32-bit decimal number
  double floatValue;     // the same text read as a double (float nodes)
  std::string valueRef;  // "pValueIndexed"; empty for "ValueIndexed"
};

// What one element of the description says. Texts are empty when not given
// (elements without content are never read). Sub-lists keep document order.
struct FeatureNode {
  uint32_t index = 0;  // creation number, 1-based
  std::string name;
  uint8_t type = kTypeCategory;
  int32_t address = 0;
  std::vector<std::string> addressRefs;
  int64_t value = 0;  // also the computed or cached integer value
  std::string valueRef;
  int64_t minimum = -1;
  std::string minimumRef;
  int64_t maximum = -1;
  std::string maximumRef;
  uint32_t onValue = 0, offValue = 0;
  uint16_t accessMode = 0;
  uint8_t lsb = kBitNotGiven, msb = kBitNotGiven;
  int32_t increment = 1;
  std::string incrementRef;
  uint8_t representation = 5;
  uint32_t commandValue = 0;
  bool hasCommandValue = false;  // "CommandValue" given (0 is a value of its own)
  std::string commandValueRef;
  uint8_t bigEndian = 0;
  uint32_t length = 0;
  std::string formula, formulaTo, formulaFrom;
  std::vector<std::string> enumEntries;
  std::string symbolic;
  std::vector<FormulaVariable> variables;
  uint8_t isRegister = 0;  // has a port
  uint8_t visibility = 1;
  double floatValue = 0.0;  // also the computed float value
  double floatMinimum = -1.0, floatMaximum = -1.0, floatIncrement = 1.0;
  std::string implementedRef, availableRef;
  std::string displayName, toolTip, unit;
  std::string lockedRef;
  uint8_t isSigned = 0;
  std::vector<IndexedValue> indexedValues;
  std::string indexRef, defaultRef;
  int64_t integerDefault = 0;
  double floatDefault = 0.0;
  std::vector<std::string> valueCopies;
  uint8_t decreasing = 0;
  std::string offsetRef, lengthRef;
  int64_t indexOffset = 1;  // attribute "Offset" of "pIndex": the index's factor without pOffset
  uint8_t cacheMode = kCacheNone;
  std::string stringValue;
  uint16_t imposedAccessMode = 0;
  uint8_t displayNotation = 0, displayPrecision = 0;
  std::vector<std::string> invalidators;
  std::vector<std::string> selected;

  bool IsConverter() const { return !formulaTo.empty() || !formulaFrom.empty(); }
};

// Results of the build steps.
enum class BuildResult : uint8_t {
  Ok,
  CategoryCycle,   // a category reached again through its own features (detail: its name)
  TooDeep,         // nesting beyond level 255 (detail: the category)
  TooManyEntries,  // more than kMaxListEntries list entries
  GroupingEndless, // the selector grouping would not end (detail: the selector)
};

struct BuildOutcome {
  BuildResult result = BuildResult::Ok;
  std::string detail;
};

class FeatureTree {
 public:
  static constexpr size_t kMaxListEntries = 100000;
  static constexpr size_t kMaxLevel = 255;

  FeatureTree() = default;
  FeatureTree(const FeatureTree&) = delete;
  FeatureTree& operator=(const FeatureTree&) = delete;

  // The feature list from the category "Root" among root's children. The
  // list is emptied first and stays empty when there is no "Root" or the
  // build fails.
  BuildOutcome BuildList(const _xmlNode* root);
  // One node per named child of root (the category "Root" excepted).
  void BuildNodes(const _xmlNode* root);
  // Makes the features a selector selects its children in the list.
  BuildOutcome GroupSelectedFeatures();
  // (node, invalidator) for every invalidator that names no node.
  std::vector<std::pair<std::string, std::string>> MissingInvalidators() const;

  void ClearList();
  void ClearNodes();

  // The first node, or list entry, of exactly that name; none: null, -1.
  FeatureNode* FindNode(const char* name) const;
  FeatureNode* FindNode(const std::string& name) const { return FindNode(name.c_str()); }
  long FindListEntry(const char* name) const;

  // List maintenance by 1-based index: the new entry goes after the last
  // entry whose index is not above index (at the head when there is none);
  // indices stay consecutive. Returns the new entry's position.
  size_t InsertListEntry(uint32_t index, const char* name, uint8_t kind, uint8_t level);
  void RemoveListEntry(uint32_t index);

  // The list as the library hands it out: null when empty.
  const FeatureListEntry* ListHead() const;
  size_t ListSize() const { return list_.size(); }
  const FeatureListEntry& ListAt(size_t position) const { return list_[position]->entry; }
  uint8_t DeepestLevel() const { return deepestLevel_; }
  size_t NodeCount() const { return nodes_.size(); }
  const FeatureNode& NodeAt(size_t position) const { return *nodes_[position]; }

  // Tree browsing: path holds 1-based indices, the root's first; depth is
  // how many of them count (1..4). Position of the entry or -1.
  long Browse(const uint8_t* path, int depth) const;
  // Entries of level depth (0..3) below the entry that path[0..depth-1]
  // names (the whole list for depth 0); -1 when that entry does not exist.
  // Counts above 255 are given as 255.
  int BrowseCount(const uint8_t* path, int depth) const;

 private:
  struct ListItem {
    FeatureListEntry entry;
    std::string name;
  };
  struct ListBuild;
  class ListIndex;

  void AppendListEntry(const std::string& name, uint8_t kind, uint8_t level);
  // Index, name and successor of the entries at positions first..last.
  void Relink(size_t first = 0, size_t last = SIZE_MAX);
  // Takes the entry at from out and puts it at position to of the list
  // without it (at the end when beyond); returns its new position.
  size_t MoveListEntry(size_t from, size_t to);
  // Raises the level of the entry at position; false beyond kMaxLevel.
  bool RaiseLevel(size_t position);

  std::vector<std::unique_ptr<ListItem>> list_;
  uint8_t deepestLevel_ = 0;
  std::vector<std::unique_ptr<FeatureNode>> nodes_;
  std::unordered_map<std::string, FeatureNode*> byName_;  // first node of each name
};

// Copies text into buffer as the name and text exports do: the shorter of
// its length and length characters, then a terminating zero at that
// position (the buffer holds length + 1 bytes).
void CopyClipped(const std::string& text, char* buffer, uint32_t length);

}  // namespace gev
