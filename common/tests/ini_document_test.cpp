// INI document class: parse rules, written form, editing and files, for the
// narrow and the wide variant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_document.h"

namespace {

using gige2::BasicIniDocument;

// Widens each char separately, which is correct for ASCII only; the parse cases stay within that
// range.
template <class Char>
std::basic_string<Char> W(const std::string& s) {
  return std::basic_string<Char>(s.begin(), s.end());
}

// OLK_SYSTEM_ROOT must be set, since a path cannot be built from a null pointer. Only the ini
// folder is created, not a subfolder named inside name, and an empty name yields the folder
// itself.
std::string Scratch(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(std::getenv("OLK_SYSTEM_ROOT")) / "ini";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// Binary mode keeps CR and LF as stored. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Lookup {
  const char* section;
  const char* key;
  // An empty string here means the key exists with an empty value, which is different from
  // nullopt.
  std::optional<std::string> value;  // nullopt: no such key
};

struct ParseCase {
  const char* what;
  std::string input;
  std::string written;  // the document written back
  std::vector<Lookup> lookups;
};

// One table of ASCII text serves both character types; CheckParseCases widens names and values as
// needed.
const std::vector<ParseCase>& ParseCases() {
  static const std::vector<ParseCase> cases = {
      {"repeated section merges, blanks of values kept",
       "[CamSync]\r\nMultiCameraSync=1\r\n[camsync]\r\nx= 2 \r\n",
       "[CamSync]\r\nMultiCameraSync=1\r\nx= 2 \r\n",
       {{"camsync", "MULTICAMERASYNC", "1"}, {"CAMSYNC", "x", " 2 "}}},
      {"key before any section is no entry (kept as text)",
       "logging=0x3\n[S]\nk=v\n",
       "logging=0x3\r\n[S]\r\nk=v\r\n",
       {{"", "logging", std::nullopt}, {"S", "logging", std::nullopt}, {"S", "k", "v"}}},
      {"value is everything after the first equals sign",
       "[S]\na=b=c\n", "[S]\r\na=b=c\r\n", {{"S", "a", "b=c"}}},
      {"section line with blanks around, blank lines dropped",
       "  \n  [Net]  \n\t\n  \n", "[Net]\r\n", {{"net", "x", std::nullopt}}},
      {"unclosed bracket is a key line",
       "[S]\n[Net\n", "[S]\r\n[Net=[Net\r\n", {{"S", "[Net", "[Net"}}},
      {"line without equals sign names key and value",
       "[S]\nFlag\n", "[S]\r\nFlag=Flag\r\n", {{"S", "flag", "Flag"}}},
      {"line starting with equals sign is no entry (kept as text)",
       "[S]\n=x\nk=1\n", "[S]\r\n=x\r\nk=1\r\n", {{"S", "", std::nullopt}, {"S", "k", "1"}}},
      {"names trimmed, values not",
       "[ S \t]\n\t k \t= v \t\n", "[S]\r\nk= v \t\r\n", {{"s", "K", " v \t"}}},
      {"repeated key keeps first case and last value; CR runs cut",
       "[S]\r\nKey=1\r\nKEY=2\r\r\n", "[S]\r\nKey=2\r\n", {{"S", "key", "2"}}},
      {"comment lines stay before the entry they precede",
       "; top\n[b]\n# for b2\nb2=1\nb1=2\n// last\n[a]\nx=1\n; end\n",
       "; top\r\n// last\r\n[a]\r\nx=1\r\n[b]\r\nb1=2\r\n# for b2\r\nb2=1\r\n; end\r\n",
       {{"b", "# for b2", std::nullopt}, {"b", "b2", "1"}}},
      {"sections and keys in case-insensitive order",
       "[b]\nKey2=2\nkey1=1\n[A]\nAb=1\nA_b=2\n",
       "[A]\r\nA_b=2\r\nAb=1\r\n[b]\r\nkey1=1\r\nKey2=2\r\n", {}},
      {"last line without line end", "[S]\nk=v", "[S]\r\nk=v\r\n", {{"S", "k", "v"}}},
  };
  return cases;
}

template <class Char>
void CheckParseCases() {
  for (const auto& c : ParseCases()) {
    SCOPED_TRACE(c.what);
    BasicIniDocument<Char> doc;
    std::istringstream in(c.input);
    in >> doc;
    // ToText is compared with a narrow string for the wide document too, so both variants must
    // produce the same written text.
    EXPECT_EQ(doc.ToText(), c.written);
    for (const auto& l : c.lookups) {
      auto* section = doc.FindSection(W<Char>(l.section));
      auto* key = section ? section->FindKey(W<Char>(l.key)) : nullptr;
      if (l.value) {
        // A failed ASSERT leaves the whole function, so the remaining cases are skipped; it is
        // needed because key is dereferenced next.
        ASSERT_NE(key, nullptr) << l.section << "/" << l.key;
        EXPECT_EQ(key->GetValue(), W<Char>(*l.value));
        EXPECT_EQ(doc.GetValue(W<Char>(l.section), W<Char>(l.key)), W<Char>(*l.value));
      } else {
        EXPECT_EQ(key, nullptr) << l.section << "/" << l.key;
        // GetValue returns empty text for a missing key, so only the FindKey check above can tell
        // missing from empty.
        EXPECT_EQ(doc.GetValue(W<Char>(l.section), W<Char>(l.key)), W<Char>(""));
      }
    }
    // What is written reads back to the same document.
    BasicIniDocument<Char> again;
    // The first pass used the stream operator and this one calls Read, so both ways in are
    // exercised.
    std::istringstream in2(c.written);
    again.Read(in2);
    EXPECT_EQ(again.ToText(), c.written);
  }
}

TEST(IniDocument, ParseRulesNarrow) { CheckParseCases<char>(); }
TEST(IniDocument, ParseRulesWide) { CheckParseCases<char16_t>(); }

TEST(IniDocument, SavesTheFixedFormByteForByte) {
  gige2::IniDocument doc;
  // Keys and sections are set out of order on purpose: the expected bytes have key1 before Key2
  // and [A] before [b].
  doc.SetValue("b", "Key2", "x y");
  doc.SetValue("b", "key1", "");
  // The blanks around the section name are trimmed. The next call then finds the same entry
  // despite its different case, so one line z=2 is expected.
  doc.SetValue(" A ", "z", "1");
  doc.SetValue("a", "Z", "2");  // same section and key, first case kept
  // A section without keys must still be written as its bracket line.
  doc.GetSection("Empty");
  std::string path = Scratch("fixed.ini");
  ASSERT_TRUE(doc.Save(path));
  EXPECT_EQ(FileBytes(path), "[A]\r\nz=2\r\n[b]\r\nkey1=\r\nKey2=x y\r\n[Empty]\r\n");
  // Nothing but the file is left in the folder (no temporary file).
  int entries = 0;
  // Counts the whole scratch folder, so it holds only while no other test has left a file there,
  // and it has to run before wide.ini is saved.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(Scratch(""))) ++entries;
  EXPECT_EQ(entries, 1);

  gige2::IniDocumentW wide;
  // The file holds one byte per character: U+00E9 becomes the byte E9, while U+4E2D does not fit
  // and becomes a question mark. Reading back therefore restores the first character but not the
  // second.
  wide.SetValue(u"S", u"k", u"a\u00e9\u4e2d");
  std::string wpath = Scratch("wide.ini");
  ASSERT_TRUE(wide.Save(wpath));
  EXPECT_EQ(FileBytes(wpath), "[S]\r\nk=a\xe9?\r\n");
  gige2::IniDocumentW back;
  ASSERT_TRUE(back.Load(gige2::IniPathFromWide(std::u16string(wpath.begin(), wpath.end()))));
  EXPECT_EQ(back.GetValue(u"s", u"K"), u"a\u00e9?");
}

TEST(IniDocument, SaveFailureLeavesNoFile) {
  gige2::IniDocument doc;
  doc.SetValue("S", "k", "v");
  // Save does not create missing folders, so the subfolder must still be absent afterwards.
  EXPECT_FALSE(doc.Save(Scratch("missing-folder/x.ini")));
  EXPECT_FALSE(std::filesystem::exists(Scratch("missing-folder")));
}

TEST(IniDocument, LoadMissingKeepsAndLoadKeepMerges) {
  std::string path = Scratch("merge.ini");
  {
    // The inner scope closes the stream, so the text is on disk before the document loads it.
    std::ofstream out(path, std::ios::binary);
    out << "[S]\nk=new\n[T]\nt=1\n";
  }
  gige2::IniDocument doc;
  // The lower-case section name shows who came first: a merge keeps [s], while a replacing load
  // brings in [S] from the file.
  doc.SetValue("s", "old", "1");
  doc.SetValue("s", "k", "old");
  // A failed load must leave the existing entries as they were.
  EXPECT_FALSE(doc.Load(Scratch("none.ini")));
  EXPECT_EQ(doc.ToText(), "[s]\r\nk=old\r\nold=1\r\n");
  // With true the file is merged in: k takes the file's value, old survives and [T] is added. The
  // later load without the flag drops old.
  ASSERT_TRUE(doc.Load(path, true));
  EXPECT_EQ(doc.ToText(), "[s]\r\nk=new\r\nold=1\r\n[T]\r\nt=1\r\n");
  ASSERT_TRUE(doc.Load(path));
  EXPECT_EQ(doc.ToText(), "[S]\r\nk=new\r\n[T]\r\nt=1\r\n");
}

TEST(IniDocument, RenameRefusesExistingNames) {
  gige2::IniDocument doc;
  doc.SetValue("Net", "Delay", "5");
  doc.SetValue("Net", "Size", "6");
  doc.SetValue("Other", "x", "1");
  EXPECT_FALSE(doc.RenameKey("net", "Delay", "DELAY"));  // the name exists (itself)
  // The new name is trimmed and compared without regard to case, so it collides with Size.
  EXPECT_FALSE(doc.RenameKey("net", "Delay", " size "));
  EXPECT_FALSE(doc.RenameKey("net", "missing", "y"));
  EXPECT_FALSE(doc.RenameKey("missing", "Delay", "y"));
  EXPECT_TRUE(doc.RenameKey("net", "Delay", " Alpha "));
  EXPECT_FALSE(doc.RenameSection("NET", "other"));
  EXPECT_FALSE(doc.RenameSection("missing", "new"));
  // The section moves as well as changing its name: Net would sort before Other, Zeta comes after
  // it.
  EXPECT_TRUE(doc.RenameSection("NET", "Zeta"));
  EXPECT_EQ(doc.ToText(), "[Other]\r\nx=1\r\n[Zeta]\r\nAlpha=5\r\nSize=6\r\n");
  EXPECT_EQ(doc.GetValue("zeta", "alpha"), "5");
}

TEST(IniDocument, DeleteAndClear) {
  gige2::IniDocument doc;
  std::istringstream in("; c\n[A]\n; about k\nk=1\nm=2\n[B]\nb=1\n");
  doc.Read(in);
  // This pointer is used again after section B is deleted, so deleting one section must not
  // invalidate another.
  auto* a = doc.FindSection("a");
  ASSERT_NE(a, nullptr);
  a->DeleteKey(" K ");  // its comment goes with it
  a->DeleteKey("missing");
  // The comment above [A] belongs to the section and stays, unlike the one above the deleted key.
  EXPECT_EQ(doc.ToText(), "; c\r\n[A]\r\nm=2\r\n[B]\r\nb=1\r\n");
  gige2::IniDocument other;
  auto* foreign = other.GetSection("B");
  // The section is matched by identity, not by name: foreign is also called B, yet this document's
  // B must remain.
  doc.DeleteSection(foreign);  // not this document's section
  EXPECT_NE(doc.FindSection("B"), nullptr);
  doc.DeleteSection(doc.FindSection("b"));
  // Clearing a section removes its keys but keeps its bracket line and the comment before it.
  a->Clear();
  EXPECT_EQ(doc.ToText(), "; c\r\n[A]\r\n");
  doc.DeleteSection("A");
  doc.Clear();
  EXPECT_EQ(doc.ToText(), "");
}

}  // namespace
