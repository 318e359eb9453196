// INI document: a whole settings file in memory as ordered, case-insensitive
// maps of sections and keys, written back in one fixed form:
//   "[" name "]\r\n", then name "=" value "\r\n" per key, both maps in order.
//
// Two variants of identical behaviour: IniDocument over byte strings and
// IniDocumentW over UTF-16 strings. Both read and write files of one byte
// per character (the wide variant widens each byte; a character above 255
// is written as '?').
//
// Lines that are neither a section nor a key of a section (comment lines
// starting with ";", "#" or "//", lines before the first section, lines
// starting with "=") are not entries, but they are kept with the entry that
// follows them and written back unchanged, so that a rewrite by one program
// does not lose what users or other programs put into the file.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gige2 {

// Orders names case-insensitively: both sides lower-cased (A-Z only), then
// compared as unsigned characters.
template <class Char>
struct IniNameLess {
  bool operator()(const std::basic_string<Char>& a, const std::basic_string<Char>& b) const;
};

template <class Char>
class BasicIniSection;
template <class Char>
class BasicIniDocument;

template <class Char>
class BasicIniKey {
 public:
  using String = std::basic_string<Char>;

  String GetName() const { return name_; }
  String GetValue() const { return value_; }
  void SetValue(const String& value) { value_ = value; }
  // False (and nothing changed) when the section already holds the new name.
  bool Rename(const String& newName);
  BasicIniSection<Char>* GetSection() const { return section_; }

 private:
  friend class BasicIniSection<Char>;
  friend class BasicIniDocument<Char>;
  BasicIniKey(BasicIniSection<Char>* section, String name) : section_(section), name_(std::move(name)) {}

  BasicIniSection<Char>* section_;
  String name_;
  String value_;
  std::vector<String> linesBefore_;  // kept non-entry lines that precede the key
};

template <class Char>
class BasicIniSection {
 public:
  using String = std::basic_string<Char>;
  using Key = BasicIniKey<Char>;
  using KeyMap = std::map<String, std::unique_ptr<Key>, IniNameLess<Char>>;

  Key* GetKey(const String& name);  // created with an empty value when missing
  Key* FindKey(const String& name) const;
  void DeleteKey(const String& name);
  void DeleteKey(Key* key);
  void Clear();

  String GetValue(const String& name) const;  // empty when missing
  void SetValue(const String& name, const String& value);

  bool Rename(const String& newName);
  String GetName() const { return name_; }
  const KeyMap& Keys() const { return keys_; }
  BasicIniDocument<Char>* GetDocument() const { return document_; }

 private:
  friend class BasicIniKey<Char>;
  friend class BasicIniDocument<Char>;
  BasicIniSection(BasicIniDocument<Char>* document, String name)
      : document_(document), name_(std::move(name)) {}

  BasicIniDocument<Char>* document_;
  String name_;
  KeyMap keys_;
  std::vector<String> linesBefore_;  // kept non-entry lines before the section line
};

template <class Char>
class BasicIniDocument {
 public:
  using String = std::basic_string<Char>;
  using Section = BasicIniSection<Char>;
  using Key = BasicIniKey<Char>;
  using SectionMap = std::map<String, std::unique_ptr<Section>, IniNameLess<Char>>;

  BasicIniDocument() = default;
  BasicIniDocument(const BasicIniDocument&) = delete;
  BasicIniDocument& operator=(const BasicIniDocument&) = delete;

  // False when the file cannot be opened (the document is unchanged); else
  // reads it, replacing the contents unless keep.
  bool Load(const std::string& path, bool keep = false);
  // Writes the document to a temporary file beside path and puts it in the
  // place of path in one step, so that readers see the old or the new file,
  // never a part. False when that fails (path is then unchanged).
  bool Save(const std::string& path) const;

  // Parse and output of the file form (bytes, no line-end translation).
  void Read(std::istream& in, bool keep = false);
  void Write(std::ostream& out) const;
  std::string ToText() const;

  void Clear();
  Section* GetSection(const String& name);  // created empty when missing
  Section* FindSection(const String& name) const;
  void DeleteSection(const String& name);
  void DeleteSection(Section* section);
  bool RenameSection(const String& oldName, const String& newName);

  String GetValue(const String& section, const String& key) const;  // empty when missing
  void SetValue(const String& section, const String& key, const String& value);
  bool RenameKey(const String& section, const String& oldName, const String& newName);

  const SectionMap& Sections() const { return sections_; }

 private:
  friend class BasicIniSection<Char>;
  SectionMap sections_;
  std::vector<String> head_;  // kept lines before the first section
  std::vector<String> tail_;  // kept lines after the last entry
};

template <class Char>
std::istream& operator>>(std::istream& in, BasicIniDocument<Char>& doc);
template <class Char>
std::ostream& operator<<(std::ostream& out, const BasicIniDocument<Char>& doc);

using IniDocument = BasicIniDocument<char>;
using IniSection = BasicIniSection<char>;
using IniKey = BasicIniKey<char>;

using IniDocumentW = BasicIniDocument<char16_t>;
using IniSectionW = BasicIniSection<char16_t>;
using IniKeyW = BasicIniKey<char16_t>;

// Path conversion for the wide variant's callers (UTF-16 to UTF-8).
std::string IniPathFromWide(const std::u16string& path);

extern template class BasicIniKey<char>;
extern template class BasicIniSection<char>;
extern template class BasicIniDocument<char>;
extern template class BasicIniKey<char16_t>;
extern template class BasicIniSection<char16_t>;
extern template class BasicIniDocument<char16_t>;

}  // namespace gige2
