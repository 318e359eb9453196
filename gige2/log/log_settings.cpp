// The log settings in the parameter file: searched in the raw text, wherever
// they stand, so that a Gen1 "logging=" line counts as well.
#include <cstring>
#include <string>

#include "common/param_file.h"
#include "log/gen2_log.h"
#include "log/log_state.h"

namespace gige2 {

namespace {

// Cuts every line at "//" (a line starting with it disappears).
std::string WithoutComments(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    size_t cut = text.find("//", pos);
    if (cut != std::string::npos && cut < end) {
      if (cut > pos && text[cut - 1] != '\n') out.append(text, pos, cut - pos).append("\r\n");
    } else {
      out.append(text, pos, end - pos);
    }
    pos = end;
  }
  return out + "\n";
}

uint32_t Hex(const char* p) {
  uint64_t v = 0;
  for (;; ++p) {
    int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

int32_t Decimal(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (negative) v = -v;
  return static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
}

// KEY=0X... as hexadecimal, else KEY=... as signed decimal; true when found.
bool Value(const std::string& upper, const char* key, uint32_t* value) {
  std::string k(key);
  size_t at = upper.find(k + "=0X");
  if (at != std::string::npos) {
    *value = Hex(upper.c_str() + at + k.size() + 3);
    return true;
  }
  at = upper.find(k + "=");
  if (at == std::string::npos) return false;
  *value = static_cast<uint32_t>(Decimal(upper.c_str() + at + k.size() + 1));
  return true;
}

}  // namespace

void ParseLogParams(const std::string& fileText, LogSettings* s) {
  std::string text = WithoutComments(fileText);
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  uint32_t v;
  if (Value(upper, "LOGGING", &v)) s->bits = v;
  if (Value(upper, "LOGTHREAD", &v)) s->threadEnable = static_cast<int32_t>(v);
  if (Value(upper, "FLUSHLINES", &v)) s->flushLines = static_cast<int32_t>(v);
  if (Value(upper, "LOGFILELEN", &v)) s->fileLen = static_cast<int32_t>(v);

  // The folder as written (file systems may tell case apart), blanks around
  // it removed; one that does not fit the shared path field is not taken.
  size_t at = upper.find("LOGFILEPATH=");
  if (at != std::string::npos) {
    size_t b = at + std::strlen("LOGFILEPATH=");
    size_t e = text.find_first_of("\r\n", b);
    if (e == std::string::npos) e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (e - b < kLogPathSize) s->folder = text.substr(b, e - b);
  }
}

uint32_t get_logparam(const char* path) {
  std::string text;
  ParamTextRead r = path ? ReadParamFileText(path, &text) : ParamTextRead::OpenFailed;
  if (r != ParamTextRead::Ok) {
    log_print(kLogSelf, 1, r == ParamTextRead::OpenFailed ? "get_logparam() open file %s failed"
                                                          : "get_logparam() read file %s failed",
              path ? path : "");
    return 0xA0000004;
  }
  LogSettings s = CurrentSettings();
  ParseLogParams(text, &s);
  ApplySettings(s);
  return 0;
}

}  // namespace gige2
