<?xml version="1.0" encoding="utf-8"?>
<!-- Description preprocessing, step 3 of 4: every StructEntry of a StructReg
     becomes a MaskedIntReg of its own, with the register's elements that the
     entry does not give itself. The element name is tested inside the
     template (see PreProcess_1.xsl). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()" name="copy">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="/*/*">
    <xsl:choose>
      <xsl:when test="local-name()='StructReg'">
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
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="copy"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
