// The installer's variable block as a plug-in export receives it: variable n
// starts at character n * string size; 0..9 are $0..$9, 10..19 $R0..$R9,
// 20..24 the host's built-in variables. Texts are UTF-16.
//
// Reading an index above 24 (or of a missing block) yields no string;
// writing one, or a null text, does nothing. A written text is cut to the
// string size (its terminator included), so that it never runs into the
// next variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace instplug {

constexpr int kVar0 = 0;    // $0
constexpr int kVarR0 = 10;  // $R0
constexpr int kLastVariable = 24;

class Variables {
 public:
  Variables(char16_t* block, int stringSize) : block_(block), stringSize_(stringSize) {}

  std::optional<std::u16string> Get(int index) const;
  // The variable as 8-bit text (characters above 0xFF become '?'); empty when
  // there is none.
  std::string GetText(int index) const;
  void Set(int index, const char16_t* text);
  void SetText(int index, const std::string& text);

 private:
  bool Valid(int index) const { return block_ && stringSize_ > 0 && index >= 0 && index <= kLastVariable; }
  char16_t* block_;
  int stringSize_;
};

}  // namespace instplug
