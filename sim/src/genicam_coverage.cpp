// The coverage description: every GenApi node type and node element that the
// library's feature tree reads, wired to the camera's scratch registers.
#include "genicam_writer.h"

namespace sim {

namespace {
// Gives a scratch register's address as text, ready to be spliced between the raw string pieces
// below. Offsets are in bytes from the scratch base, and nothing checks them for overlap, so a new
// register needs a range that no other uses: the 8-byte one at 0x08, for example, reaches up to
// 0x10, and the 16-byte string at 0x100 up to 0x110.
std::string At(uint32_t offset) { return Hex(reg::kScratchBase + offset); }
}  // namespace

// The configuration is unnamed because no node here depends on it. Several features deliberately
// rest on the same register, so a write through one shows up in the others. CovIntReg lies behind
// CovInteger, CovIndexed, CovIndexedDefault, CovSwissInt and CovSelectedA; CovEnumReg lies behind
// CovEnum, CovBoolean and CovSelector. Writing CovInteger also writes CovCopy through pValueCopy,
// and CovSelectedB shows that copy. CovInc has three uses: the step of CovInteger, the factor K in
// CovIntConverter and the value that CovCommandPointed sends, so changing its 1 changes all of
// them.
void CoverageNodes(const CameraConfig&, Writer& w) {
  // Three features hang directly from Root beside the category, so a reader of the tree must cope
  // with both kinds of child at the top level.
  w.Category("Root", {"CovCategory", "CovString", "CovCommand", "CovRegister"});
  // Only nodes meant to be seen as features are listed. Helpers such as CovMin, CovIndex, CovBase
  // and CovConvReg appear in no category and are reached only through the nodes that name them.
  // The last braces carry the category's descriptive text and its Expert visibility, with the
  // remaining slots left empty.
  w.Category("CovCategory",
             {"CovInteger", "CovIndexed", "CovIndexedDefault", "CovIntReg", "CovIntReg64", "CovPointedReg",
              "CovOffsetReg", "CovMaskedLittle", "CovMaskedBig", "CovSwissInt", "CovSwissFloat", "CovIntConverter",
              "CovConverterFloat", "CovFloat", "CovFloatIndexed", "CovFloatReg", "CovStringReg", "CovEnum",
              "CovBoolean", "CovCommandPointed", "CovSelector", "CovSelectedA", "CovSelectedB"},
             {"Coverage of the node types", "Coverage", "Expert", "", "", "", ""});
  // CovIndex is 1, so CovIndexed follows CovIntReg, CovIndexedDefault falls back to its default as
  // it only has an entry for 3, and CovFloatIndexed gives 2.5. Indexed addresses add index times
  // offset: CovPointedReg lands at 0x10 + 1*4 = 0x14, CovOffsetReg at 0x20 + 1*8 = 0x28. The
  // masked pair reads one word in both byte orders: bytes 11 22 33 44 give 0x33 little-endian and
  // 0x22 big-endian, where bit 0 is the top bit. Setting CovIntConverter to 10 stores 5, and
  // reading gives 5*2*1 = 10 again.
  w.Raw(R"(  <Integer Name="CovInteger">
    <ToolTip>An integer over a register with every optional element</ToolTip>
    <DisplayName>Coverage integer</DisplayName>
    <Visibility>Guru</Visibility>
    <pIsImplemented>CovImplemented</pIsImplemented>
    <pIsAvailable>CovImplemented</pIsAvailable>
    <pIsLocked>CovLocked</pIsLocked>
    <ImposedAccessMode>RW</ImposedAccessMode>
    <pInvalidator>CovIntReg</pInvalidator>
    <pValue>CovIntReg</pValue>
    <pValueCopy>CovCopy</pValueCopy>
    <pMin>CovMin</pMin>
    <pMax>CovMax</pMax>
    <pInc>CovInc</pInc>
    <Unit>counts</Unit>
    <Representation>Linear</Representation>
  </Integer>
  <Integer Name="CovIndexed">
    <pIndex>CovIndex</pIndex>
    <ValueIndexed Index="0">10</ValueIndexed>
    <pValueIndexed Index="1">CovIntReg</pValueIndexed>
    <ValueDefault>5</ValueDefault>
    <Min>0</Min>
    <Max>100</Max>
  </Integer>
  <Integer Name="CovIndexedDefault">
    <pIndex>CovIndex</pIndex>
    <ValueIndexed Index="3">30</ValueIndexed>
    <pValueDefault>CovIntReg</pValueDefault>
  </Integer>
  <Integer Name="CovMin"><Value>-100</Value></Integer>
  <Integer Name="CovMax"><Value>0x7FFF</Value></Integer>
  <Integer Name="CovInc"><Value>1</Value></Integer>
  <Integer Name="CovIndex"><Value>1</Value><Representation>PureNumber</Representation></Integer>
  <Integer Name="CovLocked"><Value>0</Value><Representation>Boolean</Representation></Integer>
  <Integer Name="CovOffset"><Value>8</Value></Integer>
  <Integer Name="CovLength"><Value>16</Value></Integer>
  <Boolean Name="CovImplemented"><Value>true</Value></Boolean>
  <IntReg Name="CovIntReg">
    <Address>)" + At(0x00) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable>
    <Sign>Signed</Sign>
    <Endianess>BigEndian</Endianess>
    <Representation>HexNumber</Representation>
  </IntReg>
  <IntReg Name="CovCopy">
    <Address>)" + At(0x04) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="CovIntReg64">
    <Address>)" + At(0x08) + R"(</Address>
    <Length>8</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>WriteAround</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="CovPointedReg">
    <pAddress>CovBase</pAddress>
    <pIndex Offset="4">CovIndex</pIndex>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="CovBase"><Value>)" + At(0x10) + R"(</Value></Integer>
  <IntReg Name="CovOffsetReg">
    <Address>)" + At(0x20) + R"(</Address>
    <pIndex pOffset="CovOffset">CovIndex</pIndex>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <MaskedIntReg Name="CovMaskedLittle">
    <Address>)" + At(0x30) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <LSB>16</LSB>
    <MSB>23</MSB>
    <Endianess>LittleEndian</Endianess>
  </MaskedIntReg>
  <MaskedIntReg Name="CovMaskedBig">
    <Address>)" + At(0x30) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <LSB>15</LSB>
    <MSB>8</MSB>
    <Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <IntSwissKnife Name="CovSwissInt">
    <pVariable Name="A">CovIntReg</pVariable>
    <Formula>A*2</Formula>
    <Unit>counts</Unit>
    <Representation>Linear</Representation>
  </IntSwissKnife>
  <SwissKnife Name="CovSwissFloat">
    <pVariable Name="X">CovFloatReg</pVariable>
    <Formula>X/2</Formula>
    <Unit>ms</Unit>
    <Representation>Logarithmic</Representation>
    <DisplayNotation>Fixed</DisplayNotation>
    <DisplayPrecision>3</DisplayPrecision>
  </SwissKnife>
  <IntConverter Name="CovIntConverter">
    <pVariable Name="K">CovInc</pVariable>
    <FormulaTo>FROM/2</FormulaTo>
    <FormulaFrom>TO*2*K</FormulaFrom>
    <pValue>CovConvReg</pValue>
    <Slope>Increasing</Slope>
  </IntConverter>
  <Converter Name="CovConverterFloat">
    <FormulaTo>FROM*10</FormulaTo>
    <FormulaFrom>TO/10</FormulaFrom>
    <pValue>CovConvReg2</pValue>
    <Unit>V</Unit>
    <DisplayNotation>Automatic</DisplayNotation>
    <Slope>Decreasing</Slope>
  </Converter>
  <IntReg Name="CovConvReg">
    <Address>)" + At(0x40) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="CovConvReg2">
    <Address>)" + At(0x44) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Float Name="CovFloat">
    <pValue>CovConverterFloat</pValue>
    <Min>-1000.0</Min>
    <Max>1000.0</Max>
    <Inc>0.5</Inc>
    <Unit>V</Unit>
    <Representation>Linear</Representation>
    <DisplayNotation>Scientific</DisplayNotation>
    <DisplayPrecision>4</DisplayPrecision>
  </Float>
  <Float Name="CovFloatIndexed">
    <pIndex>CovIndex</pIndex>
    <ValueIndexed Index="1">2.5</ValueIndexed>
    <ValueDefault>1.5</ValueDefault>
  </Float>
  <FloatReg Name="CovFloatReg">
    <Address>)" + At(0x50) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Endianess>BigEndian</Endianess>
    <Unit>ms</Unit>
  </FloatReg>
  <StringReg Name="CovStringReg">
    <Address>)" + At(0x100) + R"(</Address>
    <pLength>CovLength</pLength>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <String Name="CovString">
    <Value>coverage text</Value>
  </String>
  <Enumeration Name="CovEnum">
    <DisplayName>Coverage enumeration</DisplayName>
    <EnumEntry Name="CovEnum_Off">
      <DisplayName>Off</DisplayName>
      <Value>0</Value>
      <Symbolic>Off</Symbolic>
    </EnumEntry>
    <EnumEntry Name="CovEnum_On">
      <Value>1</Value>
      <Symbolic>On</Symbolic>
    </EnumEntry>
    <EnumEntry Name="CovEnum_Auto">
      <Value>2</Value>
    </EnumEntry>
    <pValue>CovEnumReg</pValue>
  </Enumeration>
  <IntReg Name="CovEnumReg">
    <Address>)" + At(0x60) + R"(</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Boolean Name="CovBoolean">
    <pValue>CovEnumReg</pValue>
    <OnValue>1</OnValue>
    <OffValue>0</OffValue>
  </Boolean>
  <Command Name="CovCommand">
    <pValue>CovCommandReg</pValue>
    <CommandValue>0x1</CommandValue>
  </Command>
  <Command Name="CovCommandPointed">
    <pValue>CovCommandReg</pValue>
    <pCommandValue>CovInc</pCommandValue>
  </Command>
  <IntReg Name="CovCommandReg">
    <Address>)" + At(0x64) + R"(</Address>
    <Length>4</Length>
    <AccessMode>WO</AccessMode>
    <pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="CovSelector">
    <pValue>CovEnumReg</pValue>
    <Min>0</Min>
    <Max>2</Max>
    <pSelected>CovSelectedA</pSelected>
    <pSelected>CovSelectedB</pSelected>
  </Integer>
  <Integer Name="CovSelectedA"><ImposedAccessMode>RO</ImposedAccessMode><pValue>CovIntReg</pValue></Integer>
  <Integer Name="CovSelectedB"><pValue>CovCopy</pValue></Integer>
  <Register Name="CovRegister">
    <Address>)" + At(0x200) + R"(</Address>
    <Length>16</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </Register>
)");
  // Every register above names Device as its pPort, yet no node in that text defines a port. This
  // call adds it, and without it those references would lead nowhere.
  w.Port();
}

}  // namespace sim
