<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 2 of 4: every EnumEntry of an
     Enumeration becomes a node of its own behind the enumeration, which
     names it in a pEnumEntry. The element name is tested inside the
     template (see PreProcess_1.xsl). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()" name="copy">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="/*/*">
    <xsl:choose>
      <xsl:when test="local-name()='Enumeration'">
        <xsl:copy>
          <xsl:apply-templates select="@*|node()[not(self::*[local-name()='EnumEntry'])]"/>
          <xsl:for-each select="*[local-name()='EnumEntry']">
            <xsl:element name="pEnumEntry" namespace="{namespace-uri(..)}">
              <xsl:value-of select="@Name"/>
            </xsl:element>
          </xsl:for-each>
        </xsl:copy>
        <xsl:apply-templates select="*[local-name()='EnumEntry']"/>
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="copy"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
