// Writes GenApi nodes with their child elements in the order the schema
// prescribes.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/bootstrap.h"
#include "sim/camera.h"

namespace sim {

// Eight digits, the prefix and the terminator need 11 bytes, so the buffer holds any value.
// Nothing is padded: 2560 gives "0xA00" and 0 gives "0x0".
inline std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Works character by character on the input, so the ampersand of a replacement is not escaped a
// second time.
inline std::string Escape(const std::string& t) {
  std::string o;
  for (char c : t) {
    switch (c) {
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '&': o += "&amp;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// A GenApi name: letters, digits and underscores.
inline std::string CName(const std::string& t) {
  std::string o;
  for (char c : t) o += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  // A name may not start with a digit or be empty: "3D mode" becomes "N3D_mode" and "" becomes
  // "N". Different texts can end up equal ("a-b" and "a b" both give "a_b"), so callers that need
  // unique names must see to it themselves.
  if (o.empty() || std::isdigit(static_cast<unsigned char>(o[0]))) o = "N" + o;
  return o;
}

// Writes nodes in the element order the schema prescribes.
class Writer {
 public:
  // The output so far. The methods only append to it, so nodes stand in the order of the calls.
  std::string text;

  // Elements common to every node, in schema order.
  struct Common {
    // A field left empty leaves its element out. The fields implemented, available and locked
    // become pIsImplemented, pIsAvailable and pIsLocked, so they hold names of other nodes, not
    // values.
    std::string toolTip, displayName, visibility, implemented, available, locked, imposed;
  };

  // Leaves the element open: the caller adds the node's own children and then calls Close with the
  // same tag. The text in attrs follows the name directly, so it must bring its own leading space.
  void Open(const char* tag, const std::string& name, const Common& c = {}, const std::string& attrs = "") {
    text += "  <" + std::string(tag) + " Name=\"" + name + "\"" + attrs + ">\n";
    El("ToolTip", c.toolTip);
    El("DisplayName", c.displayName);
    El("Visibility", c.visibility);
    El("pIsImplemented", c.implemented);
    El("pIsAvailable", c.available);
    El("pIsLocked", c.locked);
    El("ImposedAccessMode", c.imposed);
  }
  void Close(const char* tag) { text += "  </" + std::string(tag) + ">\n"; }
  // Skipping empty values is what makes the optional fields of Common and IntLimits work. A number
  // turned into text is never empty, so a 0 is still written.
  void El(const char* tag, const std::string& value, const std::string& attrs = "") {
    if (value.empty()) return;
    text += "    <" + std::string(tag) + attrs + ">" + Escape(value) + "</" + tag + ">\n";
  }
  void Raw(const std::string& s) { text += s; }

  void Category(const std::string& name, const std::vector<std::string>& features, const Common& c = {}) {
    Open("Category", name, c);
    for (const std::string& f : features) El("pFeature", f);
    Close("Category");
  }
  // Register template: address, length, access, port, caching.
  void RegisterBody(uint32_t address, uint32_t length, const char* access, const char* cache) {
    El("Address", Hex(address));
    El("Length", std::to_string(length));
    El("AccessMode", access);
    El("pPort", "Device");
    El("Cachable", cache);
  }
  void IntReg(const std::string& name, uint32_t address, uint32_t length, const char* access,
              const char* cache = "NoCache", const Common& c = {}, const char* rep = nullptr) {
    Open("IntReg", name, c);
    RegisterBody(address, length, access, cache);
    El("Sign", "Unsigned");
    El("Endianess", "BigEndian");
    // Tested here because El takes a std::string, which must not be built from a null pointer.
    if (rep) El("Representation", rep);
    Close("IntReg");
  }
  // Bits lsb..msb in big-endian numbering (bit 0 is the most significant).
  void MaskedIntReg(const std::string& name, uint32_t address, uint32_t lsb, uint32_t msb, const char* access,
                    const char* cache = "NoCache", const Common& c = {}) {
    Open("MaskedIntReg", name, c);
    // The length is fixed at 4 because the bit numbers count within one 32-bit word.
    RegisterBody(address, 4, access, cache);
    // A single bit has an element of its own: 0 and 0 give Bit 0, the top bit, while 16 and 31
    // give LSB 16 and MSB 31, the lower half of the word.
    if (lsb == msb) {
      El("Bit", std::to_string(lsb));
    } else {
      El("LSB", std::to_string(lsb));
      El("MSB", std::to_string(msb));
    }
    El("Sign", "Unsigned");
    El("Endianess", "BigEndian");
    Close("MaskedIntReg");
  }
  void StringReg(const std::string& name, uint32_t address, uint32_t length, const char* access,
                 const Common& c = {}) {
    Open("StringReg", name, c);
    RegisterBody(address, length, access, "NoCache");
    Close("StringReg");
  }
  void FloatReg(const std::string& name, uint32_t address, const char* access, const Common& c = {}) {
    Open("FloatReg", name, c);
    RegisterBody(address, 4, access, "NoCache");
    El("Endianess", "BigEndian");
    Close("FloatReg");
  }
  // Each limit is either a literal (min, max) or the name of a node that supplies it (pMin, pMax).
  // Fill one of a pair, since Integer writes both if both are set.
  struct IntLimits {
    std::string min, pMin, max, pMax, inc, unit;
  };
  void Integer(const std::string& name, const std::string& pValue, const IntLimits& l, const Common& c = {}) {
    Open("Integer", name, c);
    El("pValue", pValue);
    El("Min", l.min);
    El("pMin", l.pMin);
    El("Max", l.max);
    El("pMax", l.pMax);
    El("Inc", l.inc);
    El("Unit", l.unit);
    Close("Integer");
  }
  void Float(const std::string& name, const std::string& pValue, const std::string& min, const std::string& max,
             const std::string& unit, const Common& c = {}) {
    Open("Float", name, c);
    El("pValue", pValue);
    El("Min", min);
    El("Max", max);
    El("Unit", unit);
    Close("Float");
  }
  struct Entry {
    std::string name;
    uint32_t value;
    std::string displayName;
  };
  void Enumeration(const std::string& name, const std::vector<Entry>& entries, const std::string& pValue,
                   const Common& c = {}) {
    Open("Enumeration", name, c);
    // Entries are nested one level deeper than El indents, so their lines are put together by
    // hand. They come before pValue to keep the schema order.
    for (const Entry& e : entries) {
      text += "    <EnumEntry Name=\"" + e.name + "\">\n";
      if (!e.displayName.empty()) text += "      <DisplayName>" + e.displayName + "</DisplayName>\n";
      text += "      <Value>" + std::to_string(e.value) + "</Value>\n";
      text += "    </EnumEntry>\n";
    }
    El("pValue", pValue);
    Close("Enumeration");
  }
  // Executing the command writes value to the node named by pValue.
  void Command(const std::string& name, const std::string& pValue, uint32_t value, const Common& c = {}) {
    Open("Command", name, c);
    El("pValue", pValue);
    El("CommandValue", std::to_string(value));
    Close("Command");
  }
  void Boolean(const std::string& name, const std::string& pValue, const Common& c = {}) {
    Open("Boolean", name, c);
    El("pValue", pValue);
    El("OnValue", "1");
    El("OffValue", "0");
    Close("Boolean");
  }
  // The node that the pPort of every register written by RegisterBody refers to.
  void Port() {
    Open("Port", "Device");
    Close("Port");
  }
};

void CoverageNodes(const CameraConfig& c, Writer& w);

}  // namespace sim
