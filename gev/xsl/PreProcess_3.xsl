<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 3 of 4: every StructEntry of a StructReg
     becomes a MaskedIntReg of its own, with the register's elements that the
     entry does not give itself. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="/*/*[local-name()='StructReg']">
    <xsl:variable name="common" select="*[local-name()!='StructEntry']"/>
    <xsl:for-each select="*[local-name()='StructEntry']">
      <xsl:variable name="entry" select="."/>
      <xsl:element name="MaskedIntReg" namespace="{namespace-uri(..)}">
        <xsl:apply-templates select="@*|node()"/>
        <xsl:for-each select="$common">
          <xsl:if test="not($entry/*[local-name()=local-name(current())])">
            <xsl:apply-templates select="."/>
          </xsl:if>
        </xsl:for-each>
      </xsl:element>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
