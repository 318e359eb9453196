// Reading and writing a camera's named features: name resolution along value
// references, register addresses (address references, index, offset,
// formulas), bit fields, converters, cache modes and access modes, over the
// control channel of the camera's slot (the caller checked it is open and
// ours).
//
// Every failure reaches the caller: a read of a formula variable or an
// address reference that fails ends the access with that read's status; a
// write to a feature whose access mode is "RO" sends nothing and gives
// 0x8006. A description whose references lead back to themselves (or nest
// deeper than kMaxNesting) ends with 0xC01D and a log line.
//
// One FeatureAccess per call of an export; feature accesses of one camera
// come from one thread at a time (the tree is unguarded).
#pragma once

#include <cstdint>

#include "device/device_table.h"
#include "features/feature_tree.h"
#include "features/formula.h"

namespace gev {

class FeatureAccess {
 public:
  static constexpr int kMaxNesting = 64;       // nested feature accesses of one call
  static constexpr int kMaxAccesses = 10000;   // all feature accesses of one call

  explicit FeatureAccess(uint8_t camera);

  uint16_t ReadInteger(const char* name, int64_t* value);
  uint16_t WriteInteger(const char* name, int64_t value) { return IntegerWrite(name, value, false); }
  uint16_t ReadFloat(const char* name, double* value);
  uint16_t WriteFloat(const char* name, double value);
  // The value of what a converter's value reference names ("TO").
  uint16_t ReadRaw(const char* name, int64_t* value);

  // Text of the current entry, clipped to length characters and terminated
  // (buffer of length + 1 bytes); empty when no entry has the value.
  uint16_t ReadEnumeration(const char* name, char* buffer, uint32_t length);
  // Writes the value of the entry whose text is text; 0xC01F, nothing
  // written, when no entry has that text.
  uint16_t WriteEnumeration(const char* name, const char* text);

  // A string register is read into buffer as it stands (no terminator is
  // added); a string value is copied with its terminator.
  uint16_t ReadString(const char* name, char* buffer);
  uint16_t WriteString(const char* name, const char* text);
  uint16_t ReadBlock(const char* name, uint32_t length, void* buffer);
  uint16_t WriteBlock(const char* name, uint32_t length, const void* data);

  // Executes a command feature: writes its command value (the value of its
  // command value reference, else its CommandValue when given, 0 included,
  // else 1).
  uint16_t ExecuteCommand(const char* name);

  // The node the raw-read rule reaches from n (also the rule of the enable
  // status and of the parameter record's access mode).
  FeatureNode* ResolveRaw(FeatureNode* n) const;

 private:
  struct Nest;
  struct Field;
  // What an access works on: the node named, the node its resolution rule
  // reaches, the effective access mode, the sum of the address references
  // and the index.
  struct Target {
    FeatureNode* named = nullptr;
    FeatureNode* node = nullptr;
    uint16_t access = 0;
    uint32_t address = 0;
    bool indexed = false;  // has an index reference; index is its value
    int64_t index = 0;
  };
  enum class Rule : uint8_t { IntegerRead, IntegerWrite, ConverterTarget, Raw, Float, OneLevel };
  static constexpr int kWrite = 1;    // refused on a read-only target
  static constexpr int kAddress = 2;  // with the address references
  static constexpr int kIndex = 4;    // with the index
  // Finds the target of a counted access (nest).
  uint16_t Enter(const Nest& nest, const char* name, Rule rule, int flags, Target* t);

  FeatureNode* Find(const std::string& name) const { return tree_.FindNode(name); }
  FeatureNode* Find(const char* name) const { return tree_.FindNode(name); }
  FeatureNode* ResolveIntegerRead(FeatureNode* n) const;
  FeatureNode* ResolveIntegerWrite(FeatureNode* n, bool converterOwnTarget) const;
  FeatureNode* ResolveFloat(FeatureNode* n) const;
  FeatureNode* ResolveOneLevel(FeatureNode* n) const;
  static uint16_t AccessOf(const FeatureNode& named, const FeatureNode& resolved);

  uint16_t IntegerRead(const char* name, bool raw, int64_t* value);
  uint16_t IntegerWrite(const char* name, int64_t value, bool converterOwnTarget);
  uint16_t AddressReferences(const FeatureNode& n, uint32_t* address);
  uint16_t IndexOf(const FeatureNode& n, bool* has, int64_t* index);
  uint16_t LengthOf(const FeatureNode& n, uint32_t* length);
  uint16_t IndexedInteger(const FeatureNode& n, int64_t index, int64_t* value);
  uint16_t IndexedFloat(const FeatureNode& n, int64_t index, double* value);
  uint16_t AsDouble(const std::string& name, double* value);
  uint16_t IntegerValues(const FeatureNode& n, IntegerVariables* vars);
  uint16_t FloatValues(const FeatureNode& n, FloatVariables* vars);
  uint16_t ToAsDouble(const FeatureNode& n, double* value);
  // The node's variables plus extra (none when its name is empty).
  uint16_t EvaluateIntegerWith(const FeatureNode& n, const std::string& formula,
                               const FormulaValue<int64_t>& extra, int64_t* result);
  uint16_t EvaluateFloatWith(const FeatureNode& n, const std::string& formula, const FormulaValue<double>& extra,
                             double* result);
  uint16_t ApplyFormula(FeatureNode& n, bool floatForm, uint32_t* address);
  uint16_t Convert(const FeatureNode& n, const std::string& formula, const int64_t* from, int64_t* result);
  uint16_t RegisterReadInteger(const FeatureNode& n, uint16_t access, uint32_t address, int64_t* value);
  uint16_t RegisterWriteInteger(FeatureNode& n, uint16_t access, uint32_t address, int64_t value);
  uint16_t ReadMemoryBlock(uint32_t address, uint32_t length, uint8_t* buffer);

  // Register and memory access; writes need control access.
  uint16_t ReadReg(uint32_t address, uint32_t* value);
  uint16_t WriteReg(uint32_t address, uint32_t value);
  uint16_t ReadMem(uint32_t address, uint32_t count, void* buffer);
  uint16_t WriteMem(uint32_t address, uint32_t count, const void* data);

  uint8_t camera_;
  DeviceRecord& rec_;
  FeatureTree& tree_;
  int depth_ = 0;
  int accesses_ = 0;
  bool nestingLogged_ = false;
};

}  // namespace gev
