// The rows of the command-name table, made at compile time from the list of
// command codes.
#include "command_names.h"

#include <array>
#include <cstddef>

#include "camsdk/command_codes.h"

namespace camsdk {

namespace {

constexpr size_t kRowSize = 50;

struct Group {
  uint8_t group;  // low byte of the code
  uint8_t rows;   // indexes 0 .. rows - 1
  uint8_t codeColumn;
};
constexpr Group kGroups[] = {
    {0x04, 46, 40}, {0x10, 31, 40}, {0x11, 61, 40}, {0x12, 46, 40}, {0x13, 16, 40},
    {0x14, 26, 40}, {0x15, 21, 40}, {0x16, 56, 40}, {0x1A, 73, 40}, {0x1B, 15, 43},
};

constexpr const Group* GroupOf(uint16_t code) {
  for (const Group& g : kGroups)
    if (g.group == (code & 0xFF)) return &g;
  return nullptr;
}

struct Command {
  const char* name;
  uint16_t code;
};
constexpr Command kCommands[] = {
#define CAMSDK_COMMAND_ROW(name, code) {#name, code},
    CAMSDK_COMMANDS(CAMSDK_COMMAND_ROW)
#undef CAMSDK_COMMAND_ROW
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

struct Row {
  uint16_t code;
  char text[kRowSize];
};

// The row of one command; a command outside the groups with a table, or a
// name that reaches the code's column, makes it no constant (the build fails).
constexpr Row MakeRow(const Command& command) {
  const Group* group = GroupOf(command.code);
  if (!group) throw "command of a group without a table";
  Row row{command.code, {}};
  size_t at = 0;
  for (const char* c = command.name; *c; ++c) row.text[at++] = *c;
  if (at >= group->codeColumn) throw "name reaches the code column";
  while (at < group->codeColumn) row.text[at++] = ' ';
  constexpr char kHex[] = "0123456789ABCDEF";
  row.text[at++] = '0';
  row.text[at++] = 'x';
  for (int shift = 12; shift >= 0; shift -= 4) row.text[at++] = kHex[(command.code >> shift) & 0xF];
  row.text[at] = '\0';
  return row;
}

constexpr std::array<Row, kCommandCount> kRows = [] {
  std::array<Row, kCommandCount> rows{};
  for (size_t i = 0; i < kCommandCount; ++i) {
    rows[i] = MakeRow(kCommands[i]);
    for (size_t j = 0; j < i; ++j)
      if (rows[j].code == rows[i].code) throw "two commands with one code";
  }
  return rows;
}();

}  // namespace

const char* CommandName(uint16_t code) {
  const Group* group = GroupOf(code);
  if (!group) return nullptr;
  for (const Row& row : kRows)
    if (row.code == code) return row.text;
  return (code >> 8) < group->rows ? "not assigned" : nullptr;
}

}  // namespace camsdk
