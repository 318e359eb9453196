// The feature tree from description text: the feature list and its
// browsing, the feature nodes and their fields, selector grouping, and
// hostile descriptions. No camera: these run under Wine too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "features/feature_tree.h"
#include "sim/bootstrap.h"
#include "support/description_fixture.h"

namespace {

using gev::BuildResult;
using gev::FeatureNode;
using gev::FeatureTree;
using gevtest::Description;
using gevtest::ParsedDescription;

// The order of the names becomes the order of the pFeature elements. A name needs no node or
// category of its own; tests use that for plain features such as "X".
std::string Category(const std::string& name, const std::vector<std::string>& features) {
  std::string s = "<Category Name=\"" + name + "\">";
  for (const std::string& f : features) s += "<pFeature>" + f + "</pFeature>";
  return s + "</Category>\n";
}

// "name(level)" for every list entry, categories marked with '+'.
std::string ListOf(const FeatureTree& t) {
  std::string s;
  for (size_t i = 0; i < t.ListSize(); ++i) {
    const gev::FeatureListEntry& e = t.ListAt(i);
    // Every test that prints a list also checks its links here: an entry's index is its position
    // plus 1, and next is the entry after it, or null at the end. Inserting, removing and grouping
    // all have to keep this up.
    EXPECT_EQ(e.index, i + 1);
    EXPECT_EQ(e.next, i + 1 < t.ListSize() ? &t.ListAt(i + 1) : nullptr);
    s += (s.empty() ? "" : " ") + std::string(e.kind == 0 ? "+" : "") + e.name + "(" + std::to_string(e.level) + ")";
  }
  return s;
}

// Runs a description through the parser, the list build and the node build in the order the tests
// rely on. The outcome kept is that of the list; the nodes are built even when the list ended with
// an error. The parsed text stays alive as long as the tree, and it is declared first so that it
// is also destroyed last.
struct Built {
  explicit Built(const std::string& xml) : parsed(xml) {
    outcome = tree.BuildList(parsed.root());
    tree.BuildNodes(parsed.root());
  }
  ParsedDescription parsed;
  FeatureTree tree;
  gev::BuildOutcome outcome;
};

// A path holds one position per level, counted from 1: {1, 2} is the second entry below the first
// top-level entry. Browse answers with a list position counted from 0, or a negative number when
// the path leads nowhere, shown here as "-".
std::string BrowseName(const FeatureTree& t, std::vector<uint8_t> path) {
  const long p = t.Browse(path.data(), static_cast<int>(path.size()));
  return p < 0 ? "-" : t.ListAt(static_cast<size_t>(p)).name;
}

// Gives the number of entries directly below the path. An empty path asks for the top level.
int BrowseCount(const FeatureTree& t, std::vector<uint8_t> path) {
  return t.BrowseCount(path.data(), static_cast<int>(path.size()));
}

TEST(FeatureList, CategoriesNestInDocumentOrderAndBrowseByLevel) {
  // Root itself is not listed; its features start at level 0. The categories are expanded where
  // they are referenced, so "C" comes out inside "A" although its element stands later in the
  // text.
  Built b(Description(Category("Root", {"A", "B"}) + Category("A", {"X", "C"}) + Category("C", {"Y"}) +
                      Category("B", {}) + "<Integer Name=\"X\"><Value>1</Value></Integer>"));
  ASSERT_EQ(b.outcome.result, BuildResult::Ok);
  EXPECT_EQ(ListOf(b.tree), "+A(0) X(1) +C(1) Y(2) +B(0)");
  EXPECT_EQ(b.tree.DeepestLevel(), 2);
  EXPECT_EQ(BrowseCount(b.tree, {}), 2);
  EXPECT_EQ(BrowseCount(b.tree, {1}), 2);
  EXPECT_EQ(BrowseCount(b.tree, {1, 2}), 1);
  // A feature and an empty category both exist and have nothing below them, which gives 0. A path
  // that does not exist gives -1, as {2, 1} does further down.
  EXPECT_EQ(BrowseCount(b.tree, {1, 2, 1}), 0);
  EXPECT_EQ(BrowseCount(b.tree, {2}), 0);
  EXPECT_EQ(BrowseName(b.tree, {2}), "B");
  EXPECT_EQ(BrowseName(b.tree, {1, 2}), "C");
  EXPECT_EQ(BrowseName(b.tree, {1, 2, 1}), "Y");
  // Beyond the entries of a level, and index 0: nothing.
  EXPECT_EQ(BrowseName(b.tree, {3}), "-");
  EXPECT_EQ(BrowseName(b.tree, {1, 3}), "-");
  EXPECT_EQ(BrowseName(b.tree, {0}), "-");
  EXPECT_EQ(BrowseCount(b.tree, {2, 1}), -1);
  // A pFeature that names no category is a feature, node or not.
  EXPECT_EQ(b.tree.FindNode("Y"), nullptr);
  // ListAt counts from 0, so 3 is "Y", the fourth entry. Kind 1 is a feature and kind 0 a
  // category.
  EXPECT_EQ(b.tree.ListAt(3).kind, 1);
}

TEST(FeatureList, SubSubWalkIsEndedByLevelsZeroAndTwoOnly) {
  // The list is made by hand to get an order of levels that a description would not yield: "U2" at
  // level 3 directly follows "G" at level 1. The arguments are the index to insert after, the
  // name, the kind and the level.
  FeatureTree t;
  t.InsertListEntry(0, "R", 0, 0);
  t.InsertListEntry(1, "F", 0, 1);
  t.InsertListEntry(2, "S", 0, 2);
  t.InsertListEntry(3, "U1", 1, 3);
  t.InsertListEntry(4, "G", 1, 1);
  t.InsertListEntry(5, "U2", 1, 3);
  t.InsertListEntry(6, "S2", 1, 2);
  t.InsertListEntry(7, "U3", 1, 3);
  EXPECT_EQ(ListOf(t), "+R(0) +F(1) +S(2) U1(3) G(1) U2(3) S2(2) U3(3)");
  // Below R, F and S, the count takes "U1", passes over "G" at level 1, takes "U2" and stops at
  // "S2", which is level 2. "U3" comes after that stop and is not counted.
  EXPECT_EQ(BrowseCount(t, {1, 1, 1}), 2);
  EXPECT_EQ(BrowseName(t, {1, 1, 1, 2}), "U2");
  // On the level below "R", the deeper entries between "F" and "G" are skipped, not taken as an
  // end.
  EXPECT_EQ(BrowseCount(t, {1}), 2);
  EXPECT_EQ(BrowseName(t, {1, 2}), "G");
}

TEST(FeatureList, InsertAndRemoveKeepIndicesConsecutive) {
  // The list goes from "a" to "a b" to "c a b". An index to insert after counts from 1, which
  // leaves 0 free to mean the front.
  FeatureTree t;
  t.InsertListEntry(5, "a", 1, 0);   // beyond the end: appended
  t.InsertListEntry(1, "b", 1, 0);   // after index 1
  t.InsertListEntry(0, "c", 1, 0);   // before everything
  EXPECT_EQ(ListOf(t), "c(0) a(0) b(0)");
  // Index 2 is "a", counted from 1. The removal of index 9 is ignored because the list has only
  // two entries left by then.
  t.RemoveListEntry(2);
  t.RemoveListEntry(9);
  EXPECT_EQ(ListOf(t), "c(0) b(0)");
  // The result is a position counted from 0, so "b" is at 1 although its index is 2. Adding 1
  // turns a found position into an index for RemoveListEntry.
  EXPECT_EQ(t.FindListEntry("b"), 1);
  EXPECT_EQ(t.FindListEntry("a"), -1);
}

TEST(FeatureList, WithoutRootCategoryTheListIsEmpty) {
  Built b(Description(Category("Top", {"A"})));
  // A missing Root is not an error: the build reports Ok and leaves nothing to browse.
  EXPECT_EQ(b.outcome.result, BuildResult::Ok);
  EXPECT_EQ(b.tree.ListSize(), 0u);
  EXPECT_EQ(b.tree.ListHead(), nullptr);
}

// Descriptions that would walk for ever or wrap the 8-bit levels end the
// build with an empty list.
TEST(FeatureList, HostileCategoryStructuresEndWithAnError) {
  // A plain chain with "C0" at level 0, "C1" at level 1 and so on up to "C300". It contains no
  // cycle, so only the limit on depth can end it, and that happens at "C255".
  std::string deep = Category("Root", {"C0"});
  for (int i = 0; i < 300; ++i) deep += Category("C" + std::to_string(i), {"C" + std::to_string(i + 1)});
  // Each category lists the next one twice, so the number of entries doubles with every level.
  // There is no cycle and only about 40 levels, so neither of the other two checks stops it; a
  // limit on the number of entries has to.
  std::string wide = Category("Root", {"D0"});
  for (int i = 0; i < 40; ++i) {
    const std::string next = "D" + std::to_string(i + 1);
    wide += Category("D" + std::to_string(i), {next, next});  // 2^40 entries if expanded
  }
  const struct {
    const char* what;
    std::string xml;
    BuildResult result;
    const char* detail;
  } cases[] = {
      {"self", Category("Root", {"A"}) + Category("A", {"X", "A"}), BuildResult::CategoryCycle, "A"},
      {"mutual", Category("Root", {"A"}) + Category("A", {"B"}) + Category("B", {"A"}), BuildResult::CategoryCycle, "A"},
      {"root inside", Category("Root", {"A"}) + Category("A", {"Root"}), BuildResult::CategoryCycle, "Root"},
      {"deep", deep, BuildResult::TooDeep, "C255"},
      {"wide", wide, BuildResult::TooManyEntries, nullptr},
  };
  for (const auto& c : cases) {
    Built b(Description(c.xml));
    EXPECT_EQ(b.outcome.result, c.result) << c.what;
    // The "wide" case leaves the detail open, as the name at which the limit is reached is not
    // part of what is tested.
    if (c.detail) {
      EXPECT_EQ(b.outcome.detail, c.detail) << c.what;
    }
    // An error discards the entries that were already made, and the deepest level goes back to 0
    // with them.
    EXPECT_EQ(b.tree.ListSize(), 0u) << c.what;
    EXPECT_EQ(b.tree.DeepestLevel(), 0) << c.what;
  }
  // A category listed twice without containing itself is fine.
  Built twice(Description(Category("Root", {"A", "B"}) + Category("A", {"C"}) + Category("B", {"C"}) +
                          Category("C", {"X"})));
  // "C" is open only once at a time here, so it is no cycle. It is expanded in full at both
  // places, which gives two separate sets of entries for the same names.
  EXPECT_EQ(twice.outcome.result, BuildResult::Ok);
  EXPECT_EQ(ListOf(twice.tree), "+A(0) +C(1) X(2) +B(0) +C(1) X(2)");
}

TEST(FeatureNodes, TypesComeFromElementNamesOrTheNodeBefore) {
  // An element name without a type of its own takes the type of the node before it: "After"
  // follows an IntReg and gets 2, while "First" has nothing before it and gets 0. "En" is 2
  // although the Register before it is 8, so EnumEntry does have its own type.
  Built b(Description("<Mystery Name=\"First\"/>" + Category("Root", {}) +
                      "<IntReg Name=\"R\"/><StructEntry Name=\"After\"/><Text>no name</Text>"
                      "<FloatReg Name=\"F\"/><Converter Name=\"Cv\"/><StringReg Name=\"S\"/>"
                      "<Enumeration Name=\"E\"/><Command Name=\"Cm\"/><Boolean Name=\"B\"/>"
                      "<Register Name=\"Rg\"/><EnumEntry Name=\"En\"/><Category Name=\"Cat\"/>"));
  // "Device" is not in the text above; it comes from the wrapper that Description puts around it,
  // and it is the last node.
  const std::vector<std::pair<const char*, int>> expected = {
      {"First", 0}, {"R", 2},  {"After", 2}, {"F", 3},  {"Cv", 3},  {"S", 4}, {"E", 5},
      {"Cm", 6},    {"B", 7},  {"Rg", 8},    {"En", 2}, {"Cat", 0}, {"Device", 9}};
  // This has to be an ASSERT because the loop below reads as many nodes as are expected.
  ASSERT_EQ(b.tree.NodeCount(), expected.size()) << "Root is no node, nameless elements neither";
  for (size_t i = 0; i < expected.size(); ++i) {
    const FeatureNode& n = b.tree.NodeAt(i);
    EXPECT_EQ(n.name, expected[i].first);
    EXPECT_EQ(n.type, expected[i].second) << n.name;
    // As in the feature list, the stored index counts from 1 while NodeAt counts from 0.
    EXPECT_EQ(n.index, i + 1);
  }
}

TEST(FeatureNodes, FirstOccurrenceRulesAndStringLengths) {
  // At 300 characters it is longer than 255, the length that a short string value gets.
  const std::string longText(300, 'x');
  Built b(Description(
      "<IntReg Name=\"R\"><AccessMode>RO</AccessMode><AccessMode>RW</AccessMode><Length>4</Length>"
      "<Length>8</Length><LSB>3</LSB><LSB>5</LSB><Address>0x10</Address><Address>0x20</Address>"
      "<ImposedAccessMode>WO</ImposedAccessMode><ImposedAccessMode>RW</ImposedAccessMode><Value></Value></IntReg>"
      "<String Name=\"Long\"><Value>" + longText + "</Value></String>"
      "<String Name=\"Short\"><Value>0123456789</Value></String>"
      "<Integer Name=\"R2\"><Sign>Signed</Sign><Length>0x10</Length></Integer>"
      "<Integer Name=\"R\"><AccessMode>WO</AccessMode></Integer>"));
  // Node "R" occurs twice. Both are kept as nodes, but a lookup gives the first, and the WO of the
  // second does not leak into it.
  const FeatureNode* r = b.tree.FindNode("R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, 1u) << "the first node of a name";
  // For the access modes, the length and the LSB the first element counts and repeats are ignored.
  // Address below behaves the other way round.
  EXPECT_EQ(r->accessMode, gev::kAccessRO);
  EXPECT_EQ(r->imposedAccessMode, gev::kAccessWO);
  EXPECT_EQ(r->length, 4u);
  EXPECT_EQ(r->lsb, 3);
  // A bit that is not given has its own marker, since 0 would be a valid bit number.
  EXPECT_EQ(r->msb, gev::kBitNotGiven);
  EXPECT_EQ(r->address, 0x20) << "a later Address replaces an earlier one";
  EXPECT_EQ(r->value, 0) << "an element without content is not read";
  // The length of a string value is its number of characters but at least 255: 300 stays 300,
  // while the ten characters of "Short" give 255.
  EXPECT_EQ(b.tree.FindNode("Long")->length, 300u);
  EXPECT_EQ(b.tree.FindNode("Long")->stringValue, longText);
  EXPECT_EQ(b.tree.FindNode("Short")->length, 255u);
  // Lengths may be hexadecimal: 0x10 is read as 16.
  EXPECT_EQ(b.tree.FindNode("R2")->length, 16u);
  EXPECT_EQ(b.tree.FindNode("R2")->isSigned, 1);
}

// Every element the nodes read, over the simulator's coverage description.
TEST(FeatureNodes, CoverageDescriptionFields) {
  Built b(gevtest::CoverageDescription());
  ASSERT_EQ(b.outcome.result, BuildResult::Ok);
  const uint32_t s = sim::reg::kScratchBase;
  // A name without a node is reported once here and then replaced by a default node, so its checks
  // can still run and fail without a null pointer. That node is static because the lambda returns
  // a reference to it.
  auto node = [&](const char* name) -> const FeatureNode& {
    static const FeatureNode none;
    const FeatureNode* n = b.tree.FindNode(name);
    EXPECT_NE(n, nullptr) << name;
    return n ? *n : none;
  };
  // Each row tests one group of fields, so a failure names the node and the group. A node may have
  // as many rows as it needs.
  const struct {
    const char* node;
    std::function<bool(const FeatureNode&)> check;
    const char* what;
  } cases[] = {
      {"CovInteger", [](const FeatureNode& n) { return n.type == 2 && n.valueRef == "CovIntReg" && !n.isRegister; }, "type, pValue"},
      {"CovInteger", [](const FeatureNode& n) { return n.minimumRef == "CovMin" && n.maximumRef == "CovMax" && n.incrementRef == "CovInc"; }, "limit references"},
      {"CovInteger", [](const FeatureNode& n) { return n.implementedRef == "CovImplemented" && n.availableRef == "CovImplemented" && n.lockedRef == "CovLocked"; }, "state references"},
      {"CovInteger", [](const FeatureNode& n) { return n.imposedAccessMode == gev::kAccessRW && n.visibility == 3 && n.representation == 0; }, "imposed, visibility, representation"},
      {"CovInteger", [](const FeatureNode& n) { return n.displayName == "Coverage integer" && n.unit == "counts" && n.toolTip.find("every optional") != std::string::npos; }, "texts"},
      {"CovInteger", [](const FeatureNode& n) { return n.invalidators == std::vector<std::string>{"CovIntReg"} && n.valueCopies == std::vector<std::string>{"CovCopy"}; }, "invalidator, value copy"},
      {"CovIntReg", [&](const FeatureNode& n) { return n.isRegister && n.address == int32_t(s) && n.length == 4 && n.accessMode == gev::kAccessRW; }, "register"},
      {"CovIntReg", [](const FeatureNode& n) { return n.cacheMode == gev::kCacheWriteThrough && n.isSigned && n.bigEndian && n.representation == 4; }, "cache, sign, endianness"},
      {"CovIntReg64", [](const FeatureNode& n) { return n.length == 8 && n.cacheMode == gev::kCacheWriteAround && !n.isSigned; }, "64-bit register"},
      {"CovMin", [](const FeatureNode& n) { return n.value == -100; }, "negative decimal value"},
      {"CovMax", [](const FeatureNode& n) { return n.value == 0x7FFF && n.minimum == -1 && n.maximum == -1; }, "hexadecimal value, limits not given"},
      {"CovImplemented", [](const FeatureNode& n) { return n.type == 7 && n.value == 1; }, "Boolean value true"},
      {"CovPointedReg", [&](const FeatureNode& n) { return n.addressRefs == std::vector<std::string>{"CovBase"} && n.indexRef == "CovIndex" && n.offsetRef.empty() && n.indexOffset == 4; }, "pAddress, pIndex Offset"},
      {"CovBase", [&](const FeatureNode& n) { return n.value == s + 0x10; }, "value"},
      {"CovOffsetReg", [](const FeatureNode& n) { return n.offsetRef == "CovOffset" && n.accessMode == gev::kAccessRO; }, "pIndex pOffset"},
      {"CovMaskedLittle", [](const FeatureNode& n) { return n.lsb == 16 && n.msb == 23 && !n.bigEndian && n.cacheMode == 0; }, "little-endian field"},
      {"CovMaskedBig", [](const FeatureNode& n) { return n.lsb == 15 && n.msb == 8 && n.bigEndian; }, "big-endian field"},
      {"CovIndexed", [](const FeatureNode& n) {
         // The size is tested first, which keeps the accesses to entries 0 and 1 within the
         // vector. The first entry has a literal value and the second a reference.
         return n.indexedValues.size() == 2 && n.indexedValues[0].index == 0 && n.indexedValues[0].value == 10 &&
                n.indexedValues[1].index == 1 && n.indexedValues[1].valueRef == "CovIntReg" && n.integerDefault == 5 &&
                n.minimum == 0 && n.maximum == 100; }, "indexed values, default, limits"},
      {"CovIndexedDefault", [](const FeatureNode& n) { return n.defaultRef == "CovIntReg" && n.indexedValues.size() == 1; }, "pValueDefault"},
      {"CovFloatIndexed", [](const FeatureNode& n) { return n.indexedValues[0].floatValue == 2.5 && n.floatDefault == 1.5 && n.integerDefault == 0; }, "float indexed"},
      {"CovSwissInt", [](const FeatureNode& n) { return n.type == 2 && n.formula == "A*2" && n.variables.size() == 1 && n.variables[0].name == "A" && n.variables[0].target == "CovIntReg"; }, "IntSwissKnife"},
      {"CovSwissFloat", [](const FeatureNode& n) { return n.type == 3 && n.representation == 1 && n.displayNotation == 1 && n.displayPrecision == 3; }, "SwissKnife display"},
      {"CovIntConverter", [](const FeatureNode& n) { return n.formulaTo == "FROM/2" && n.formulaFrom == "TO*2*K" && !n.decreasing && n.IsConverter(); }, "IntConverter"},
      {"CovConverterFloat", [](const FeatureNode& n) { return n.type == 3 && n.decreasing && n.displayNotation == 0; }, "Converter slope"},
      {"CovFloat", [](const FeatureNode& n) { return n.floatMinimum == -1000.0 && n.floatMaximum == 1000.0 && n.floatIncrement == 0.5 && n.minimum == 0 && n.maximum == 0 && n.displayNotation == 2 && n.displayPrecision == 4; }, "float limits"},
      {"CovStringReg", [](const FeatureNode& n) { return n.type == 4 && n.lengthRef == "CovLength" && n.length == 0 && n.isRegister; }, "pLength"},
      {"CovString", [](const FeatureNode& n) { return n.stringValue == "coverage text" && n.length == 255; }, "string value"},
      {"CovEnum", [](const FeatureNode& n) { return n.type == 5 && n.enumEntries == std::vector<std::string>{"CovEnum_Off", "CovEnum_On", "CovEnum_Auto"} && n.valueRef == "CovEnumReg"; }, "enumeration entries"},
      {"CovEnum_On", [](const FeatureNode& n) { return n.type == 2 && n.value == 1 && n.symbolic == "On" && n.displayName.empty(); }, "entry"},
      {"CovCommand", [](const FeatureNode& n) { return n.type == 6 && n.commandValue == 1 && n.hasCommandValue && n.value == 1; }, "CommandValue"},
      {"CovCommandPointed", [](const FeatureNode& n) { return n.commandValueRef == "CovInc" && n.commandValue == 0 && !n.hasCommandValue; }, "pCommandValue"},
      {"CovCommandReg", [](const FeatureNode& n) { return n.accessMode == gev::kAccessWO; }, "write-only"},
      {"CovSelector", [](const FeatureNode& n) { return n.selected == std::vector<std::string>{"CovSelectedA", "CovSelectedB"}; }, "pSelected"},
      {"CovRegister", [](const FeatureNode& n) { return n.type == 8 && n.length == 16; }, "Register"},
      {"Device", [](const FeatureNode& n) { return n.type == 9; }, "Port"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.check(node(c.node))) << c.node << ": " << c.what;
  // An empty result means that each pInvalidator in the coverage description names an existing
  // node.
  EXPECT_TRUE(b.tree.MissingInvalidators().empty());
}

TEST(FeatureList, CoverageDescriptionBrowses) {
  Built b(gevtest::CoverageDescription());
  ASSERT_EQ(b.outcome.result, BuildResult::Ok);
  EXPECT_EQ(BrowseCount(b.tree, {}), 4);
  EXPECT_EQ(BrowseName(b.tree, {1}), "CovCategory");
  EXPECT_EQ(BrowseName(b.tree, {4}), "CovRegister");
  // The 23 features still stand side by side, the selected ones on the same level as their
  // selector.
  EXPECT_EQ(BrowseCount(b.tree, {1}), 23);
  EXPECT_EQ(BrowseName(b.tree, {1, 23}), "CovSelectedB");
  // Grouping is a separate step that the list build does not perform, so the same tree can be
  // checked before and after it.
  ASSERT_EQ(b.tree.GroupSelectedFeatures().result, BuildResult::Ok);
  // The selector's features move below it.
  EXPECT_EQ(BrowseCount(b.tree, {1}), 21);
  EXPECT_EQ(BrowseName(b.tree, {1, 21}), "CovSelector");
  EXPECT_EQ(BrowseCount(b.tree, {1, 21}), 2);
  EXPECT_EQ(BrowseName(b.tree, {1, 21, 2}), "CovSelectedB");
  EXPECT_EQ(b.tree.DeepestLevel(), 2);
}

TEST(Grouping, SelectedFeaturesFollowTheirSelector) {
  // "S" pulls "X" and "Z" up behind itself, past "Y". "K" selects a category, which has to move
  // together with its contents: "Cat" goes from level 1 to 2, and "C1" and "C2" from 2 to 3.
  const std::string features = "<Integer Name=\"S\"><pSelected>X</pSelected><pSelected>Z</pSelected></Integer>"
                               "<Integer Name=\"K\"><pSelected>Cat</pSelected><pSelected>Q</pSelected></Integer>";
  Built b(Description(Category("Root", {"Top"}) + Category("Top", {"S", "X", "Y", "Z", "K", "Cat", "W", "Q"}) +
                      Category("Cat", {"C1", "C2"}) + features));
  ASSERT_EQ(b.outcome.result, BuildResult::Ok);
  ASSERT_EQ(b.tree.GroupSelectedFeatures().result, BuildResult::Ok);
  EXPECT_EQ(ListOf(b.tree), "+Top(0) S(1) X(2) Z(2) Y(1) K(1) +Cat(2) C1(3) C2(3) Q(2) W(1)");
  // The deepest level was 2 before the grouping, so it has to be worked out again after entries
  // sink.
  EXPECT_EQ(b.tree.DeepestLevel(), 3);
}

// S moves the first B behind X, which leaves it still the first B: the
// lookups of B that follow (S's own and T's) find it there.
TEST(Grouping, AMovedEntryIsFoundWhereItNowStands) {
  const std::string features = "<Integer Name=\"S\"><pSelected>A</pSelected><pSelected>B</pSelected></Integer>"
                               "<Integer Name=\"T\"><pSelected>X</pSelected><pSelected>B</pSelected></Integer>";
  // Root lists "B" twice so that finding the first one matters. Both are still there at the end,
  // one at level 2 and one at level 0: grouping moved an entry without copying or losing it.
  Built b(Description(Category("Root", {"B", "S", "A", "X", "B", "T"}) + features));
  ASSERT_EQ(b.tree.GroupSelectedFeatures().result, BuildResult::Ok);
  EXPECT_EQ(ListOf(b.tree), "S(0) A(1) X(1) B(2) B(0) T(0)");
}

TEST(Grouping, SelectorsThatFightOverFeaturesEndWithAnError) {
  // Both selectors claim "X", and each one wants it directly below itself together with a second
  // feature. What one arranges the other undoes, so the grouping would not settle by itself.
  const std::string features = "<Integer Name=\"S1\"><pSelected>X</pSelected><pSelected>Y</pSelected></Integer>"
                               "<Integer Name=\"S2\"><pSelected>X</pSelected><pSelected>Z</pSelected></Integer>";
  Built b(Description(Category("Root", {"X", "Y", "Z", "S1", "S2"}) + features));
  // Only the result is checked; the order in which the entries are left is not fixed by this test.
  const gev::BuildOutcome o = b.tree.GroupSelectedFeatures();
  EXPECT_EQ(o.result, BuildResult::GroupingEndless);
  // A feature that selects itself only climbs once per visit.
  Built self(Description(Category("Root", {"S"}) + "<Integer Name=\"S\"><pSelected>S</pSelected></Integer>"));
  // The single entry cannot move behind itself, but its level still rises from 0 to 1.
  EXPECT_EQ(self.tree.GroupSelectedFeatures().result, BuildResult::Ok);
  EXPECT_EQ(ListOf(self.tree), "S(1)");
}

TEST(FeatureNodes, MissingInvalidatorsAreNamed) {
  // "B" is declared after the node that refers to it and is still found, so the order of the nodes
  // does not matter. Only "Gone" is reported, paired with the node that names it.
  Built b(Description("<Integer Name=\"A\"><pInvalidator>B</pInvalidator><pInvalidator>Gone</pInvalidator></Integer>"
                      "<Integer Name=\"B\"/>"));
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(b.tree.MissingInvalidators(), (std::vector<P>{{"A", "Gone"}}));
}

TEST(Browse, NamesAreClippedAndTerminated) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The size counts characters without the terminator: 4 writes "Expo" and a zero byte, five bytes
  // in all. A buffer of 8 therefore allows 7 at most.
  gev::CopyClipped("Exposure", buffer, 4);
  // The explicit length makes the comparison include the zero byte and the '#' after it, which
  // shows that nothing further was written.
  EXPECT_EQ(std::string(buffer, 6), std::string("Expo\0#", 6));
  gev::CopyClipped("Gain", buffer, 7);
  EXPECT_STREQ(buffer, "Gain");
}

}  // namespace
