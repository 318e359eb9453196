// INI document class, both variants (see ini_document.h).
#include "common/ini_document.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>
#include <type_traits>

#include "os/file.h"
#include "os/file_replace.h"

namespace gige2 {

namespace {

// Folds ASCII A to Z only and does not depend on the locale, so a byte such as 0xC4 is never
// matched with its lower-case partner 0xE4.
template <class Char>
Char Lower(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

template <class Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}

// Names given to any operation lose leading and trailing blanks and tabs.
template <class Char>
std::basic_string<Char> Trim(const std::basic_string<Char>& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  // A name made only of blanks stops with b equal to e and gives an empty string; the second
  // loop's test against b keeps e from passing it.
  return s.substr(b, e - b);
}

// The file holds one byte per character.
template <class Char>
std::basic_string<Char> Widen(const std::string& bytes) {
  std::basic_string<Char> out;
  out.reserve(bytes.size());
  // Going through unsigned char keeps byte 0xE4 as 0x00E4 in a char16_t string; a signed char
  // would be sign-extended to 0xFFE4.
  for (unsigned char c : bytes) out.push_back(static_cast<Char>(c));
  return out;
}

template <class Char>
void PutNarrow(std::string& out, const std::basic_string<Char>& s) {
  for (Char c : s) {
    auto u = static_cast<std::make_unsigned_t<Char>>(c);
    out.push_back(u <= 0xFF ? static_cast<char>(u) : '?');
  }
}

// Lines that are kept as text but are no entry.
template <class Char>
bool IsCommentLine(const std::basic_string<Char>& line) {
  if (line[0] == Char(';') || line[0] == Char('#')) return true;
  return line.size() >= 2 && line[0] == Char('/') && line[1] == Char('/');
}

// The section map and the key maps are handled alike: lookups by trimmed
// name; deletion of an object only when it is the one stored under its name;
// renaming refuses any name present (the entry's own included).
template <class Map, class Name>
auto* FindIn(const Map& map, const Name& name) {
  auto it = map.find(Trim(name));
  return it == map.end() ? nullptr : it->second.get();
}

// Runs make only on a miss, with the trimmed name, so the map key and the name given to the new
// object agree. An entry already present keeps the spelling it was created with.
template <class Map, class Make>
auto* GetIn(Map& map, const typename Map::key_type& name, Make make) {
  auto n = Trim(name);
  auto it = map.find(n);
  if (it == map.end()) it = map.emplace(n, make(n)).first;
  return it->second.get();
}

template <class Map, class Object>
void DeleteIn(Map& map, Object* object, const typename Map::key_type& storedName) {
  auto it = map.find(storedName);
  // Comparing the pointers protects an entry of the same name when the caller passes an object
  // belonging to another section or document. storedName is normally a member of the object being
  // erased, so it must not be used after the erase.
  if (object && it != map.end() && it->second.get() == object) map.erase(it);
}

template <class Map>
bool RenameIn(Map& map, typename Map::key_type& storedName, const typename Map::key_type& newName) {
  auto name = Trim(newName);
  if (map.count(name)) return false;
  // Extracting the node moves the entry to its new place without destroying the object, so
  // pointers to it stay valid. The old name is needed for this step and may be overwritten only
  // afterwards; map key and stored name must change together, because deletion by pointer looks
  // the object up by its stored name.
  auto node = map.extract(storedName);
  node.key() = name;
  storedName = name;
  map.insert(std::move(node));
  return true;
}

}  // namespace

// Orders names without regard to ASCII case: "Abc" and "aBC" are equivalent, as neither is less.
// When one name is the start of the other, the shorter comes first, so "Key" precedes "key1".
template <class Char>
bool IniNameLess<Char>::operator()(const std::basic_string<Char>& a,
                                    const std::basic_string<Char>& b) const {
  using U = std::make_unsigned_t<Char>;
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // The unsigned comparison places bytes from 0x80 up after the ASCII letters, whether or not
    // plain char is signed.
    U x = static_cast<U>(Lower(a[i])), y = static_cast<U>(Lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---- key

template <class Char>
bool BasicIniKey<Char>::Rename(const String& newName) {
  return RenameIn(section_->keys_, name_, newName);
}

// ---- section

template <class Char>
BasicIniKey<Char>* BasicIniSection<Char>::GetKey(const String& name) {
  // The new key receives this section as its back pointer, which Rename later uses to reach the
  // map that holds it.
  return GetIn(keys_, name, [this](const String& n) { return std::unique_ptr<Key>(new Key(this, n)); });
}

template <class Char>
BasicIniKey<Char>* BasicIniSection<Char>::FindKey(const String& name) const {
  return FindIn(keys_, name);
}

template <class Char>
void BasicIniSection<Char>::DeleteKey(const String& name) {
  keys_.erase(Trim(name));
}

template <class Char>
void BasicIniSection<Char>::DeleteKey(Key* key) {
  // The test is needed here although DeleteIn checks too, because key->name_ is read before
  // DeleteIn is entered.
  if (key) DeleteIn(keys_, key, key->name_);
}

template <class Char>
void BasicIniSection<Char>::Clear() {
  keys_.clear();
}

template <class Char>
std::basic_string<Char> BasicIniSection<Char>::GetValue(const String& name) const {
  Key* key = FindKey(name);
  // A missing key and a key with an empty value give the same result; FindKey tells them apart.
  return key ? key->value_ : String();
}

template <class Char>
void BasicIniSection<Char>::SetValue(const String& name, const String& value) {
  GetKey(name)->value_ = value;
}

template <class Char>
bool BasicIniSection<Char>::Rename(const String& newName) {
  return RenameIn(document_->sections_, name_, newName);
}

// ---- document

template <class Char>
void BasicIniDocument<Char>::Clear() {
  sections_.clear();
  head_.clear();
  tail_.clear();
}

template <class Char>
BasicIniSection<Char>* BasicIniDocument<Char>::GetSection(const String& name) {
  return GetIn(sections_, name,
               [this](const String& n) { return std::unique_ptr<Section>(new Section(this, n)); });
}

template <class Char>
BasicIniSection<Char>* BasicIniDocument<Char>::FindSection(const String& name) const {
  return FindIn(sections_, name);
}

template <class Char>
void BasicIniDocument<Char>::DeleteSection(const String& name) {
  sections_.erase(Trim(name));
}

template <class Char>
void BasicIniDocument<Char>::DeleteSection(Section* section) {
  if (section) DeleteIn(sections_, section, section->name_);
}

template <class Char>
bool BasicIniDocument<Char>::RenameSection(const String& oldName, const String& newName) {
  Section* section = FindSection(oldName);
  return section && section->Rename(newName);
}

template <class Char>
std::basic_string<Char> BasicIniDocument<Char>::GetValue(const String& section,
                                                         const String& key) const {
  Section* s = FindSection(section);
  return s ? s->GetValue(key) : String();
}

template <class Char>
void BasicIniDocument<Char>::SetValue(const String& section, const String& key,
                                      const String& value) {
  GetSection(section)->SetValue(key, value);
}

template <class Char>
bool BasicIniDocument<Char>::RenameKey(const String& section, const String& oldName,
                                       const String& newName) {
  Section* s = FindSection(section);
  Key* k = s ? s->FindKey(oldName) : nullptr;
  return k && k->Rename(newName);
}

// Parses line by line. Repeated sections merge, and a repeated key takes the last value. With keep
// set, the text is merged in the same way into what the document already holds.
template <class Char>
void BasicIniDocument<Char>::Read(std::istream& in, bool keep) {
  if (!keep) Clear();
  Section* current = nullptr;
  std::vector<String> pending;  // kept lines waiting for the entry they precede
  std::string bytes;
  while (std::getline(in, bytes, '\n')) {
    String raw = Widen<Char>(bytes);
    // Dropping the trailing CR keeps CRLF files stable, since ToText adds its own line ends. The
    // rest of raw stays untouched, so kept lines retain their indentation.
    size_t end = raw.size();
    while (end > 0 && (raw[end - 1] == Char('\r') || raw[end - 1] == Char('\n'))) --end;
    raw.resize(end);
    size_t begin = 0;
    while (begin < raw.size() && IsBlank(raw[begin])) ++begin;
    // From here on the line has at least one character, which the tests of line[0] rely on.
    if (begin == raw.size()) continue;  // blank lines are not kept
    String line = raw.substr(begin);

    if (line[0] == Char('[')) {
      size_t last = line.size();
      while (last > 0 && (IsBlank(line[last - 1]) || line[last - 1] == Char('\r'))) --last;
      // A closing bracket here means last is at least 2, so last - 2 cannot wrap: "[ab] " gives
      // last = 4 and the name "ab". A line without the closing bracket falls through and is
      // treated like any other line.
      if (line[last - 1] == Char(']')) {
        current = GetSection(line.substr(1, last - 2));
        auto& before = current->linesBefore_;
        before.insert(before.end(), pending.begin(), pending.end());
        pending.clear();
        continue;
      }
    }
    // Before the first section header everything goes to head_, even "a=b", as there is no section
    // to own it. Later, comments and lines without a name wait in pending for the next key or
    // section.
    if (line[0] == Char('=') || IsCommentLine(line) || !current) {
      (current ? pending : head_).push_back(raw);
      continue;
    }
    size_t eq = line.find(Char('='));
    Key* key;
    // Without '=' the whole line serves as both name and value, so "abc" is written back as
    // "abc=abc".
    if (eq == String::npos) {
      key = current->GetKey(line);
      key->value_ = line;
    } else {
      key = current->GetKey(line.substr(0, eq));
      // Only the first '=' separates: "a = b=c" gives the name "a", trimmed by GetKey, and the
      // value " b=c" with its blank kept.
      key->value_ = line.substr(eq + 1);
    }
    key->linesBefore_.insert(key->linesBefore_.end(), pending.begin(), pending.end());
    pending.clear();
  }
  // Lines still waiting at the end precede no entry, so they are kept for the end of the document.
  tail_.insert(tail_.end(), pending.begin(), pending.end());
}

// Sections and keys come out in the order of their maps, not that of the file read, each with its
// kept lines directly above it.
template <class Char>
std::string BasicIniDocument<Char>::ToText() const {
  std::string out;
  auto line = [&out](const String& s) {
    PutNarrow(out, s);
    out += "\r\n";
  };
  for (const auto& h : head_) line(h);
  for (const auto& [sname, section] : sections_) {
    for (const auto& l : section->linesBefore_) line(l);
    out += '[';
    PutNarrow(out, section->name_);
    out += "]\r\n";
    for (const auto& [kname, key] : section->keys_) {
      for (const auto& l : key->linesBefore_) line(l);
      PutNarrow(out, key->name_);
      out += '=';
      PutNarrow(out, key->value_);
      out += "\r\n";
    }
  }
  for (const auto& t : tail_) line(t);
  return out;
}

template <class Char>
void BasicIniDocument<Char>::Write(std::ostream& out) const {
  std::string text = ToText();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class Char>
bool BasicIniDocument<Char>::Load(const std::string& path, bool keep) {
  // Opened without locking others out.
  os::UniqueHandle f(os::CreateFile(path.c_str(), os::kGenericRead,
                                    os::kFileShareRead | os::kFileShareWrite | os::kFileShareDelete,
                                    os::kOpenExisting, os::kFileAttributeNormal));
  // A failed open leaves the document unchanged even without keep, because clearing happens only
  // in Read.
  if (!f) return false;
  std::string text;
  char buf[16384];
  uint32_t got = 0;
  // A read error keeps what was read up to it.
  while (os::ReadFile(f.get(), buf, sizeof buf, &got) && got > 0) text.append(buf, got);
  f.reset();
  std::istringstream in(text);
  Read(in, keep);
  return true;
}

template <class Char>
bool BasicIniDocument<Char>::Save(const std::string& path) const {
  std::string text = ToText();
  return os::ReplaceFileContents(os::NativePath(path.c_str()).c_str(), text.data(), text.size());
}

template <class Char>
std::istream& operator>>(std::istream& in, BasicIniDocument<Char>& doc) {
  doc.Read(in, false);
  return in;
}

template <class Char>
std::ostream& operator<<(std::ostream& out, const BasicIniDocument<Char>& doc) {
  doc.Write(out);
  return out;
}

// Converts UTF-16 to UTF-8, one code point per pass.
std::string IniPathFromWide(const std::u16string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    uint32_t c = path[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
        path[i + 1] < 0xE000) {
      // Joins a high and a low surrogate, and ++i consumes the second unit: D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // unpaired surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: 0xE4 gives C3 A4, the upper bits in the first byte and the low six in the
      // second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The template bodies live in this source file, so other sources can link only against the
// character types instantiated here. Another type needs its own set of lines, including the two
// stream operators, which are not class members.
template struct IniNameLess<char>;
template struct IniNameLess<char16_t>;
template class BasicIniKey<char>;
template class BasicIniSection<char>;
template class BasicIniDocument<char>;
template class BasicIniKey<char16_t>;
template class BasicIniSection<char16_t>;
template class BasicIniDocument<char16_t>;
template std::istream& operator>>(std::istream&, BasicIniDocument<char>&);
template std::istream& operator>>(std::istream&, BasicIniDocument<char16_t>&);
template std::ostream& operator<<(std::ostream&, const BasicIniDocument<char>&);
template std::ostream& operator<<(std::ostream&, const BasicIniDocument<char16_t>&);

}  // namespace gige2
