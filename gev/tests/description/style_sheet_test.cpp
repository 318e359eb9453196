// The preprocessing style sheets beside the library against their plain
// forms, the ones that select elements by predicates in match patterns
// (which libxslt tests in time quadratic in a node's siblings): each sheet
// gives byte for byte what its plain form gives, on generated descriptions,
// the simulator's and one of odd forms.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include <functional>
#include <ostream>
#include <string>

#include "os/file.h"
#include "os/module.h"
#include "sim/camera.h"
#include "support/description_fixture.h"

namespace {

// Each generated, simulated or hand-written description is passed through a chain of four XSLT
// steps, and each step is run with two sheets: the PreProcess file found in the module's folder
// and the plain text held here. A case makes its XML through a function, the test parses it, and
// both sheets of a step get the same input tree. Their results are serialized and compared as
// bytes. The file's result then becomes the input of the next step, so the order of the steps is
// part of what is tested. A step that fails ends the case, as the later ones would have no agreed
// input.
constexpr const char* kHeader = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
constexpr const char* kIdentity =
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>";

// Entry n-1 pairs with PreProcess_n.xsl, so the order here must follow the file numbers. The
// patterns with predicates override the identity template by their higher default priority, but
// comment() ranks equal to node() and wins only by standing later in the sheet. In the third sheet
// an entry's own element beats the common one of the same local name: in the odd forms S1 keeps
// its AccessMode RO, while S2 receives RW. The fourth has no identity template, since it rebuilds
// elements and attributes by local name and drops attributes that have a namespace.
const std::string kPlain[4] = {
    std::string(kHeader) + kIdentity + R"xsl(<xsl:template match="comment()"/>
<xsl:template match="*[local-name()='Group']"><xsl:apply-templates select="node()"/></xsl:template>
</xsl:stylesheet>)xsl",
    std::string(kHeader) + kIdentity + R"xsl(<xsl:template match="/*/*[local-name()='Enumeration']">
  <xsl:copy>
    <xsl:apply-templates select="@*|node()[not(self::*[local-name()='EnumEntry'])]"/>
    <xsl:for-each select="*[local-name()='EnumEntry']">
      <xsl:element name="pEnumEntry" namespace="{namespace-uri(..)}"><xsl:value-of select="@Name"/></xsl:element>
    </xsl:for-each>
  </xsl:copy>
  <xsl:apply-templates select="*[local-name()='EnumEntry']"/>
</xsl:template>
</xsl:stylesheet>)xsl",
    std::string(kHeader) + kIdentity + R"xsl(<xsl:template match="/*/*[local-name()='StructReg']">
  <xsl:variable name="common" select="*[local-name()!='StructEntry']"/>
  <xsl:for-each select="*[local-name()='StructEntry']">
    <xsl:variable name="entry" select="."/>
    <xsl:element name="MaskedIntReg" namespace="{namespace-uri(..)}">
      <xsl:apply-templates select="@*|node()"/>
      <xsl:for-each select="$common">
        <xsl:if test="not($entry/*[local-name()=local-name(current())])"><xsl:apply-templates select="."/></xsl:if>
      </xsl:for-each>
    </xsl:element>
  </xsl:for-each>
</xsl:template>
</xsl:stylesheet>)xsl",
    std::string(kHeader) + R"xsl(<xsl:strip-space elements="*"/>
<xsl:template match="*"><xsl:element name="{local-name()}"><xsl:apply-templates select="@*|node()"/></xsl:element>
</xsl:template>
<xsl:template match="@*"><xsl:attribute name="{local-name()}"><xsl:value-of select="."/></xsl:attribute></xsl:template>
<xsl:template match="@*[namespace-uri()!='']"/>
<xsl:template match="text()|processing-instruction()|comment()"><xsl:copy/></xsl:template>
</xsl:stylesheet>)xsl",
};

// Groups within groups and enumerations, nodes below the root's children
// that the sheets leave alone, entries among comments and blank text,
// elements of a prefixed namespace, attributes of the XML namespace.
constexpr const char* kOddForms = R"xsl(<?xml version="1.0"?>
<!DOCTYPE RegisterDescription [<!ENTITY e "entity text">]>
<RegisterDescription xmlns="http://www.genicam.org/GenApi/Version_1_1"
    xmlns:g="http://www.genicam.org/GenApi/Version_1_1" xmlns:x="urn:x" x:a="1">
  <?pi before?>
  <Group Comment="outer"><Group Comment="inner"><Integer Name="I" xml:lang="en"><Value>1</Value></Integer></Group>
    <!-- c --><g:Enumeration Name="E"><EnumEntry Name="E1"><Value>0</Value></EnumEntry>
      <!-- between --> <Group Comment="in enum"><EnumEntry Name="E2"><![CDATA[<x>]]></EnumEntry></Group>
      <x:EnumEntry Name="E3"/><pValue>I</pValue></g:Enumeration></Group>
  <Category Name="Root"><pFeature>E</pFeature><Enumeration Name="Deep"><EnumEntry Name="D1"/></Enumeration>
    <StructReg><StructEntry Name="S0"/></StructReg></Category>
  <StructReg Comment="s"><Address>0x10</Address><AccessMode>RW</AccessMode>
    <StructEntry Name="S1" x:b="2"><AccessMode>RO</AccessMode><Bit>1</Bit></StructEntry><x:Length>4</x:Length>
    <StructEntry Name="S2"><g:Bit>2</g:Bit><ToolTip>&e; and more</ToolTip></StructEntry></StructReg>
  <StructEntry Name="Loose"/><EnumEntry Name="Loose2"/>
</RegisterDescription>
)xsl";

// The description is made by a function, so the cost of generating it or of starting a simulated
// camera falls in the test that uses it and not in static initialization.
struct SheetCase {
  const char* name;
  std::function<std::string()> xml;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// message would show the raw bytes of the struct.
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

// Returned by value, so the text outlives the temporary camera it is taken from.
std::string SimulatorDescription(sim::DescriptionKind kind) {
  sim::CameraConfig cfg;
  cfg.description = kind;
  return sim::Camera(cfg).DescriptionText();
}

// The names end up in the test names, so they must be unique and free of spaces and punctuation.
const SheetCase kSheetCases[] = {
    {"Generated", [] { return gevtest::GeneratedDescription(300); }},
    {"GeneratedInGenApiNamespace", [] { return gevtest::GeneratedDescription(300, true); }},
    {"SimulatorStandard", [] { return SimulatorDescription(sim::DescriptionKind::Standard); }},
    {"SimulatorCoverage", [] { return SimulatorDescription(sim::DescriptionKind::Coverage); }},
    {"OddForms", [] { return std::string(kOddForms); }},
};

std::string Dump(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  // The pointer stays null if libxml2 cannot serialize the document, and a string must not be
  // built from null; the result is then empty.
  std::string out = text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : "";
  xmlFree(text);
  return out;
}

// A style sheet and a document, freed with their owners.
struct Sheet {
  explicit Sheet(xsltStylesheetPtr s) : sheet(s) {}
  ~Sheet() {
    // This frees the document the sheet was parsed from as well, so that document must not also be
    // put in a Doc.
    if (sheet) xsltFreeStylesheet(sheet);
  }
  xsltStylesheetPtr sheet;
};
struct Doc {
  explicit Doc(xmlDocPtr d) : doc(d) {}
  ~Doc() {
    if (doc) xmlFreeDoc(doc);
  }
  xmlDocPtr doc;
};

class StyleSheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(StyleSheets, GiveWhatTheirPlainFormsGive) {
  static int anchor;
  const std::string folder = os::ModuleFolderOf(&anchor);
  const std::string xml = GetParam().xml();
  // XML_PARSE_NOENT replaces entity references while parsing, so &e; in the odd forms reaches the
  // sheets as the text it stands for and not as a reference node.
  Doc current(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "noname.xml", nullptr, XML_PARSE_NOENT));
  ASSERT_TRUE(current.doc);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("PreProcess_" + std::to_string(n) + ".xsl");
    const std::string path = folder + "/PreProcess_" + std::to_string(n) + ".xsl";
    const std::string& plainText = kPlain[n - 1];
    // The string from NativePath is a temporary that lives to the end of this statement, which is
    // long enough for the parse.
    Sheet shipped(xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(os::NativePath(path.c_str()).c_str())));
    // The sheet owns the document it is parsed from.
    Sheet plain(xsltParseStylesheetDoc(
        xmlReadMemory(plainText.data(), static_cast<int>(plainText.size()), "plain.xsl", nullptr, 0)));
    // A plain sheet with a syntax error ends here too: its document is null, and so is the sheet
    // made from it.
    ASSERT_TRUE(shipped.sheet && plain.sheet);
    Doc expected(xsltApplyStylesheet(plain.sheet, current.doc, nullptr));
    Doc result(xsltApplyStylesheet(shipped.sheet, current.doc, nullptr));
    ASSERT_TRUE(expected.doc && result.doc);
    ASSERT_EQ(Dump(result.doc), Dump(expected.doc));
    // Only the raw pointers change places: current now holds this step's output, and result frees
    // the old input when the pass ends.
    std::swap(current.doc, result.doc);
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, StyleSheets, ::testing::ValuesIn(kSheetCases),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return info.param.name; });

}  // namespace
