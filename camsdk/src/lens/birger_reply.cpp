/*
 * Turns the text reply of a lens adapter into typed values in strBirgerData. ParseBirgerReply
 * splits the reply into lines, locates echo, status and data line, and deals with adapter errors.
 * The first two letters of the echo then select a row of kReplies, and ParseData reads the data
 * line as that row says. Values pass through a local array and are stored only once all of them
 * were read. A successful parse ends with a log line.
 */
#include "lens/birger_reply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "camsdk/error_code.h"
#include "log/sdk_log.h"

namespace camsdk {

namespace {

constexpr char kBanner[] = "BEI Boot Executive";
// Sized for the longest reply, the seven values of "gs".
constexpr size_t kMaxValues = 7;

enum class Kind : uint8_t {
  Numbers,      // the format's values, as the row's type
  KeepType,     // one 16-bit value, the type left as it was
  Focus,        // the four lines of "gs"
  Text,         // the data line as text
  Reset,        // text unless it is the boot banner
  Learned,      // the data line reads "DONE:LA"
  None,         // no data
};

// For the rows read by format, values must equal the number of conversions in it, because
// ReadNumbers compares the two. A format may hold at most four conversions, as only four targets
// are passed. A KeepType row's type is not used.
struct ReplyRow {
  char command[3];
  Kind kind;
  int32_t type;
  const char* format;  // Numbers and KeepType
  uint8_t values;
};

// clang-format off
constexpr ReplyRow kReplies[] = {
    {"bv", Kind::Numbers, kBirgerWords, "%d", 1},
    {"lp", Kind::Numbers, kBirgerWords, "%d", 1},
    {"pl", Kind::Numbers, kBirgerWords, "%d", 1},
    {"hv", Kind::KeepType, 0, "%d", 1},
    {"pf", Kind::Numbers, kBirgerShorts, "%d", 1},
    {"sn", Kind::Numbers, kBirgerDwords, "%d", 1},
    {"da", Kind::Numbers, kBirgerDwords, "f%d,%d,f%d", 3},
    {"dz", Kind::Numbers, kBirgerDwords, "%dmm,%dmm", 2},
    {"fa", Kind::Numbers, kBirgerShorts, "DONE%d,%d", 2},
    {"mf", Kind::Numbers, kBirgerShorts, "DONE%d,%d", 2},
    {"mi", Kind::Numbers, kBirgerShorts, "DONE%d,%d", 2},
    {"mn", Kind::Numbers, kBirgerShorts, "DONE%d,%d", 2},
    {"mz", Kind::Numbers, kBirgerShorts, "DONE%d,%d", 2},
    {"ma", Kind::Numbers, kBirgerWords, "DONE%d,f%d", 2},
    {"mc", Kind::Numbers, kBirgerWords, "DONE%d,f%d", 2},
    {"mo", Kind::Numbers, kBirgerWords, "DONE%d,f%d", 2},
    {"fd", Kind::Numbers, kBirgerWords, "%dcm,%dcm", 2},
    {"id", Kind::Numbers, kBirgerWords, "%dmm,f%d", 2},
    {"pa", Kind::Numbers, kBirgerWords, "%d,f%d", 2},
    {"ls", Kind::Numbers, kBirgerWords, "@%dmm,f%d,%d,f%d", 4},
    {"lc", Kind::Numbers, kBirgerDwords, "@:%dmm,f%d,%d,f%d", 4},
    {"fp", Kind::Numbers, kBirgerLongs, "fmin:%d  fmax:%d  current:%d", 3},
    {"gs", Kind::Focus, kBirgerLongs, nullptr, 7},
    {"lv", Kind::Text, kBirgerText, nullptr, 0},
    {"vs", Kind::Text, kBirgerText, nullptr, 0},
    {"rm", Kind::Reset, kBirgerNoData, nullptr, 0},
    {"la", Kind::Learned, kBirgerNoData, nullptr, 0},
    {"de", Kind::None, kBirgerNoData, nullptr, 0}, {"ds", Kind::None, kBirgerNoData, nullptr, 0},
    {"eh", Kind::None, kBirgerNoData, nullptr, 0}, {"ex", Kind::None, kBirgerNoData, nullptr, 0},
    {"ff", Kind::None, kBirgerNoData, nullptr, 0}, {"in", Kind::None, kBirgerNoData, nullptr, 0},
    {"is", Kind::None, kBirgerNoData, nullptr, 0}, {"ll", Kind::None, kBirgerNoData, nullptr, 0},
    {"se", Kind::None, kBirgerNoData, nullptr, 0}, {"sf", Kind::None, kBirgerNoData, nullptr, 0},
    {"sg", Kind::None, kBirgerNoData, nullptr, 0}, {"sm", Kind::None, kBirgerNoData, nullptr, 0},
    {"sr", Kind::None, kBirgerNoData, nullptr, 0}, {"we", Kind::None, kBirgerNoData, nullptr, 0},
};
// clang-format on

const ReplyRow* RowOf(std::string_view echo) {
  if (echo.size() < 2) return nullptr;
  // Only the first two characters are compared, so an echo that carries arguments, such as
  // "mf100", still finds the row "mf". The comparison is case-sensitive.
  for (const ReplyRow& r : kReplies)
    if (echo.compare(0, 2, r.command) == 0) return &r;
  return nullptr;
}

// Every CR ends a line; text after the last CR is a line too.
std::vector<std::string> Lines(const char* reply) {
  // "pf\rOK\r123\r" gives the three lines "pf", "OK" and "123"; the final CR adds no empty line.
  // Two CRs in a row do give an empty one, which keeps the line positions intact.
  std::vector<std::string> lines;
  const char* p = reply;
  while (*p) {
    const char* end = std::strchr(p, '\r');
    if (!end) {
      lines.emplace_back(p);
      break;
    }
    lines.emplace_back(p, end);
    p = end + 1;
  }
  return lines;
}

// The adapter's error: its number read from numberLine, logged with shown.
uint32_t LogAdapterError(const std::string& numberLine, const std::string& shown) {
  // Stays 0 when the line does not have the form ERR and a number, so the log then shows error 0
  // together with the text. The caller gets the same code for each adapter error; the number
  // appears only in the log.
  int number = 0;
  (void)std::sscanf(numberLine.c_str(), "ERR%d", &number);
  LogF(number, "---OLK_GetBirger error %d (%s). See Birger manual for more information.\r\n", number, shown.c_str());
  return err::kWrongParameter;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The row's values from line; false unless all of them were read.
bool ReadNumbers(const ReplyRow& row, const std::string& line, int* v) {
  // Four targets are always passed, and a format with fewer conversions ignores the rest.
  // "DONE-12,1" read with "DONE%d,%d" gives -12 and 1, while "DONE5" yields one value instead of
  // two and is refused. Text after the last conversion is not checked.
  return std::sscanf(line.c_str(), row.format, &v[0], &v[1], &v[2], &v[3]) == row.values;
}
#pragma GCC diagnostic pop

// The "gs" lines from index first: focus, status byte, lens line, status word.
bool ReadFocus(const std::vector<std::string>& lines, size_t first, int* v) {
  // Echo, status and the four data lines make six. The second test keeps first + 3 within the list
  // wherever the data begins.
  if (lines.size() < 6 || first + 4 > lines.size()) return false;
  unsigned focus = 0, byte = 0, word = 0;
  // The doubled percent sign matches a literal one, so "%:01A4" gives 0x01A4, which is 420.
  if (std::sscanf(lines[first].c_str(), "%%:%04x", &focus) != 1) return false;
  if (std::sscanf(lines[first + 1].c_str(), "&:%02x", &byte) != 1) return false;
  // The lens line goes straight into places 2 to 5: "@:50mm,f28,3,f40" gives 50, 28, 3 and 40. If
  // a later line fails, these stay in the caller's local array and are not stored.
  if (std::sscanf(lines[first + 2].c_str(), "@:%dmm,f%d,%d,f%d", &v[2], &v[3], &v[4], &v[5]) != 4) return false;
  if (std::sscanf(lines[first + 3].c_str(), "#:%04x", &word) != 1) return false;
  // The hexadecimal values need unsigned targets and are placed last, so that the final order is
  // focus, status byte, four lens values, status word.
  v[0] = static_cast<int>(focus);
  v[1] = static_cast<int>(byte);
  v[6] = static_cast<int>(word);
  return true;
}

// The type selects both the array and the width. Narrow types keep only the low 16 bits: 70000 is
// stored as 4464 in a word, and -1 becomes 65535 there but stays -1 as a short.
void StoreValues(strBirgerData* data, int32_t type, const int* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (type == kBirgerWords)
      data->wData[i] = static_cast<uint16_t>(v[i]);
    else if (type == kBirgerShorts)
      data->sData[i] = static_cast<int16_t>(v[i]);
    else if (type == kBirgerDwords)
      data->dwData[i] = static_cast<uint32_t>(v[i]);
    else
      data->lData[i] = v[i];
  }
}

void StoreText(strBirgerData* data, const std::string& text) {
  // Longer text is cut so that the terminator fits.
  const size_t n = std::min(text.size(), sizeof data->szText - 1);
  std::memcpy(data->szText, text.data(), n);
  data->szText[n] = '\0';
}

void LogParsed(const std::string& echo, const strBirgerData& d) {
  if (!TheLog().IsOpen()) return;
  const char* e = echo.c_str();
  // Up to four entries are shown whatever the command returned, so a one-value reply also prints
  // three entries it did not set, and "gs" shows four of its seven. For "hv" the type is the one
  // the caller had in the structure.
  switch (d.lDataType) {
    case kBirgerText: LogF(0, "OLK_GetBirger %s %s\r\n\r\n", e, d.szText); break;
    case kBirgerWords: LogF(0, "OLK_GetBirger %s WORD %d %d %d %d\r\n\r\n", e, d.wData[0], d.wData[1], d.wData[2], d.wData[3]); break;
    case kBirgerShorts: LogF(0, "OLK_GetBirger %s SHORT %d %d %d %d\r\n\r\n", e, d.sData[0], d.sData[1], d.sData[2], d.sData[3]); break;
    case kBirgerDwords:
      LogF(0, "OLK_GetBirger %s DWORD %d %d %d %d\r\n\r\n", e, static_cast<int>(d.dwData[0]), static_cast<int>(d.dwData[1]),
           static_cast<int>(d.dwData[2]), static_cast<int>(d.dwData[3]));
      break;
    case kBirgerLongs: LogF(0, "OLK_GetBirger %s LONG %d %d %d %d\r\n\r\n", e, d.lData[0], d.lData[1], d.lData[2], d.lData[3]); break;
    default: LogF(0, "OLK_GetBirger %s -\r\n\r\n", e); break;
  }
}

// The data line's part of the reply by the command's row.
uint32_t ParseData(const ReplyRow* row, const std::vector<std::string>& lines, size_t dataIndex, const char* reply,
                   strBirgerData* data) {
  const bool hasData = dataIndex < lines.size();
  const std::string line = hasData ? lines[dataIndex] : std::string();
  // The structure is filled although the call fails, so the caller can display the text. An echo
  // of one character ends here too.
  if (!row) {
    data->lDataType = kBirgerText;
    StoreText(data, "Unknown command");
    return err::kWrongParameter;
  }
  int v[kMaxValues] = {};
  switch (row->kind) {
    case Kind::Numbers:
    case Kind::KeepType:
      if (!hasData || !ReadNumbers(*row, line, v)) return err::kWrongParameter;
      if (row->kind == Kind::KeepType) {
        // The type is left alone on purpose of the row's kind; the caller finds the value in
        // wData[0] whatever lDataType says.
        data->wData[0] = static_cast<uint16_t>(v[0]);
        return 0;
      }
      data->lDataType = row->type;
      StoreValues(data, row->type, v, row->values);
      return 0;
    case Kind::Focus:
      if (!hasData || !ReadFocus(lines, dataIndex, v)) return err::kWrongParameter;
      data->lDataType = row->type;
      StoreValues(data, row->type, v, row->values);
      return 0;
    case Kind::Text:
      if (!hasData) return err::kWrongParameter;
      data->lDataType = kBirgerText;
      StoreText(data, line);
      return 0;
    case Kind::Reset:
      data->lDataType = kBirgerNoData;
      // A missing data line is accepted here, unlike for the kinds above. When the reply begins
      // with the banner, the data line is the banner itself and the result is no data; other text
      // is handed on.
      if (hasData && line.rfind(kBanner, 0) != 0) {
        data->lDataType = kBirgerText;
        StoreText(data, line);
      }
      return 0;
    case Kind::Learned:
      data->lDataType = kBirgerNoData;
      // Without a data line the string is empty and fails this comparison as well, so a learn
      // command succeeds only with the exact confirmation.
      if (line == "DONE:LA") return 0;
      LogF(static_cast<int32_t>(err::kWrongParameter),
           "---OLK_GetBirger: Returned string does not match DONE:LA - %s\r\n", reply);
      return err::kWrongParameter;
    case Kind::None:
      data->lDataType = kBirgerNoData;
      return 0;
  }
  return err::kWrongParameter;
}

}  // namespace

uint32_t ParseBirgerReply(const char* reply, strBirgerData* data) {
  const std::vector<std::string> lines = Lines(reply);
  if (lines.size() < 2) {
    LogF(static_cast<int32_t>(err::kWrongParameter), "---OLK_GetBirger: no input telegram - %s\r\n", reply);
    return err::kWrongParameter;
  }
  // Cleared before the checks below, so after an adapter error the command reads 0 and no old text
  // remains. lDataType is not reset here.
  data->wCommand = 0;
  std::memset(data->szText, 0, sizeof data->szText);
  // After a start the adapter's banner comes first: its line stands in for
  // the data line, and echo and status follow it.
  const bool banner = lines[0].rfind(kBanner, 0) == 0;
  const size_t echoIndex = banner ? 3 : 0;
  const size_t statusIndex = echoIndex + 1;
  const std::string echo = echoIndex < lines.size() ? lines[echoIndex] : std::string();
  const std::string status = statusIndex < lines.size() ? lines[statusIndex] : std::string();
  if (echo.empty() || status.empty()) return err::kWrongParameter;
  // The error number is taken from the line after the status if there is one, otherwise from the
  // status itself; the status is the text shown in either case.
  if (status.rfind("ERR", 0) == 0)
    return LogAdapterError(statusIndex + 1 < lines.size() ? lines[statusIndex + 1] : status, status);
  if (status != "OK") return err::kWrongParameter;
  const size_t dataIndex = banner ? 0 : 2;
  // An accepted command can still fail while it runs: the status is then OK and the error stands
  // in the data line.
  if (dataIndex < lines.size() && lines[dataIndex].rfind("ERR", 0) == 0) return LogAdapterError(lines[dataIndex], lines[dataIndex]);
  // The two command letters are packed with the first in the high byte: "pf" becomes 0x7066. The
  // casts to unsigned keep a character above 127 from spreading its sign into the other byte.
  data->wCommand = static_cast<uint16_t>(static_cast<uint8_t>(echo[0]) << 8 | static_cast<uint8_t>(echo.size() > 1 ? echo[1] : 0));
  const uint32_t result = ParseData(RowOf(echo), lines, dataIndex, reply, data);
  if (result == 0) LogParsed(echo, *data);
  return result;
}

}  // namespace camsdk
